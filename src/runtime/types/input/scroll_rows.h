// The steps the scrolling frame's routines share (scroll_rows.cpp,
// scroll_options.cpp): the window of the scroll block, reading a row's
// record again by its position, reading the next PCF record as a new row,
// and showing a row by running the scrolling frame in row-fill mode.
//
// The window shows the rows as consecutive regions: region 1 shows the
// first shown row, and the current row is shown in region `row_number`.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// The read modes of the scrolling frame: a record by its position, and the
// next record skipping one held elsewhere.
constexpr uint16_t kReadByPosition = 0x0001;
constexpr uint16_t kReadNextSkipHeld = 0x2000;

// The window of the scrolling frame; null when it has none yet.
wnd* scroll_window(ProcessControl& p);

// What reading a row's record again found.
enum class RowRecord : uint8_t { found, held, gone, failed };
// Reads the record of a row by its position into the record area; a
// failure other than a missing or held record is reported.
RowRecord read_row(ProcessControl& p, const RowEntry& row);
// Reads the next PCF record and appends it as a row (which becomes
// current); false at the end of the file (or after a reported failure).
bool read_next_row(ProcessControl& p);

// Shows the record in the record area as one row in region `region`
// (0: after the last region), running the scrolling frame in row-fill
// mode; the mode is put back afterwards.
void show_row(ProcessControl& p, uint16_t region);

// Deletes the regions from..to of the window (to 0: from only); false after
// a reported failure.
bool delete_regions(ProcessControl& p, uint16_t from, uint16_t to, const char* failure);
// True when no further region fits the window.
bool window_full(const wnd* w);

// Shows the rows after the last shown one, and further records read as
// rows, until the window is full or the file ends (end flag). The current
// row and its row number stay.
void fill_remaining(ProcessControl& p);

// Traces the start of a scrolling step (message) and its end.
class ScrollTrace {
 public:
  ScrollTrace(const ProcessControl& p, uint32_t message);
  ~ScrollTrace();
  ScrollTrace(const ScrollTrace&) = delete;
  ScrollTrace& operator=(const ScrollTrace&) = delete;

 private:
  const ProcessControl& p_;
  uint32_t depth_;
};

}  // namespace vorn
