// The scrolling frame of ROW LIST: filling its window of five rows from
// ROWS, the scroll options 320-325, rows whose record another user deleted
// or holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/front/file_manager.h"
#include "runtime/frames/current_image.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/files/primary_records.h"
#include "runtime/scrolling_fixture.h"
#include "support/fork_child.h"

namespace vorn::test {
namespace {

using Codes = std::vector<std::string>;

// "0001".."0005" from first to last.
Codes codes(int first, int last) {
  Codes c;
  for (int n = first; n <= last; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", n);
    c.emplace_back(code);
  }
  return c;
}

class ScrollRows : public ScrollingTest {};

// The first fill shows as many records as the window holds, from the
// first; the first row is current and its record is in the record area.
TEST_F(ScrollRows, TheFirstFillShowsAWindowOfRecordsFromTheFirst) {
  make_rows(50);
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kInquire);
    fill_wnd(p);
    EXPECT_EQ(shown(p), codes(1, 5));
    EXPECT_EQ(current_code(p), "0001");
    EXPECT_EQ(record_code(p), "0001");
    EXPECT_EQ(p.tables.scroll.rows.size(), 5u) << "no record read past the window";
    EXPECT_EQ(p.tables.scroll.end_flag, 0);
    EXPECT_EQ(current_mode(p), input_mode::kInquire) << "the fill's row-fill mode put back";
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// While the scrolling frame runs, its image's window is the frame's scroll
// window: the items of a row are shown, looked up and placed in it. The
// window has the frame's size (5 rows of 40 columns), each region the
// image's (one row).
TEST_F(ScrollRows, TheScrollingFramesImageIsShownInTheScrollWindow) {
  make_rows(3);
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kInquire);
    fill_wnd(p);
    const uint32_t frame = p.tables.scroll.frame;
    ASSERT_NE(p.tables.frames[frame].window, nullptr);
    const wm_attach_block& a = p.tables.frames[frame].window->attach;
    EXPECT_EQ(a.rows, 5);
    EXPECT_EQ(a.columns, 40);
    EXPECT_EQ(a.region_rows, 1);
    EXPECT_EQ(a.region_columns, 40);
    p.frame.frame = frame;
    p.frame.image = 1;
    EXPECT_EQ(fp_rec_ptr(p, false), &p.tables.frames[frame].window);
    EXPECT_EQ(fp_frame_window(&p), p.tables.frames[frame].window);
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// Each scroll option after the moves before it, followed by the next
// pass's fill: the rows shown and the current row. (Option 0: the next row,
// as the Input run moves after a record.)
TEST_F(ScrollRows, TheScrollOptionsMoveTheWindowAndTheCurrentRow) {
  make_rows(50);
  struct Step {
    uint16_t option;
    Codes shown;
    std::string current;
    uint16_t row;
  };
  const std::vector<Step> steps = {
      {323, codes(6, 10), "0006", 1},   // SCROLL NEXT: the row after the last shown, at the top
      {323, codes(11, 15), "0011", 1},  // and again
      {322, codes(6, 10), "0010", 5},   // SCROLL PREV: a window back, the row before the first current at the bottom
      {325, codes(5, 9), "0005", 1},    // SCROLL DOWN with rows above the window: the row before it, at the top
      {325, codes(4, 8), "0004", 1},
      {320, codes(1, 5), "0001", 1},    // SCROLL 1ST
      {324, codes(2, 6), "0002", 1},    // SCROLL UP on the first region: the next row becomes current there
      {325, codes(1, 5), "0001", 1},    // SCROLL DOWN on the top: the row before, a window from it
      {321, codes(11, 15), "0015", 5},  // SCROLL LAST: the last row read, at the bottom
      {324, codes(12, 16), "0015", 4},  // SCROLL UP: a record read further; the current row one region up
      {325, codes(11, 15), "0011", 1},
      {320, codes(1, 5), "0001", 1},
      {0, codes(1, 5), "0002", 2},      // (the next row, as after a record)
      {0, codes(1, 5), "0003", 3},
      {325, codes(1, 5), "0002", 2},    // SCROLL DOWN with the list's first row shown: one row up
  };
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kInquire);
    fill_wnd(p);
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.option) + " to " + step.current);
      if (step.option == 0) {
        EXPECT_TRUE(ip_next_row(p, 0x2000));
      } else {
        scroll(p, step.option);
      }
      EXPECT_EQ(shown(p), step.shown);
      EXPECT_EQ(current_code(p), step.current);
      EXPECT_EQ(p.tables.scroll.row_number, step.row);
      EXPECT_EQ(record_code(p), step.current) << "the current row's record is not the one in the record area";
      EXPECT_EQ(current_mode(p), input_mode::kInquire);
    }
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// Moving down row by row past the window's last region, as the user does
// with the next-record key, pass after pass (each shown, the cursor on the
// current row): the window moves up one row each time, every row once. The
// show scrolls a window whose current row lies past its last region by
// dropping regions from the front; the row numbers must follow, or the row
// left is shown again in a region of its own.
TEST_F(ScrollRows, MovingDownPastTheWindowsEndMovesItOneRowAtATime) {
  make_rows(8);
  struct Step {
    uint16_t option;  // 0: the next record
    Codes visible;
    std::string current;
    uint16_t row;
  };
  const std::vector<Step> steps = {
      {0, codes(1, 5), "0002", 2},   {0, codes(1, 5), "0003", 3},   {0, codes(1, 5), "0004", 4},
      {0, codes(1, 5), "0005", 5},   {0, codes(2, 6), "0006", 5},   {0, codes(3, 7), "0007", 5},
      {0, codes(4, 8), "0008", 5},
      {325, codes(3, 7), "0003", 1},  // SCROLL DOWN: back a row, and again
      {325, codes(2, 6), "0002", 1},
      {321, codes(4, 8), "0008", 5},  // SCROLL LAST, then SCROLL UP at the end of the file
      {324, codes(4, 8), "0008", 5},
  };
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kInquire);
    show_pass(p);
    ASSERT_EQ(visible(p), codes(1, 5));
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.option) + " to " + step.current);
      if (step.option == 0) {
        next_record(p);
      } else {
        scroll_option(p, step.option);
      }
      show_pass(p);
      EXPECT_EQ(visible(p), step.visible);
      EXPECT_EQ(shown(p), step.visible) << "no region past the window";
      EXPECT_EQ(current_code(p), step.current);
      EXPECT_EQ(p.tables.scroll.row_number, step.row);
      EXPECT_EQ(record_code(p), step.current);
    }
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// The fill-rows option shows every record at the start, more than the
// window holds, and makes the last current: the window shows the last
// rows, and SCROLL DOWN moves it back a row from there.
TEST_F(ScrollRows, AllRowsFilledAtTheStartShowTheLastWindowAndScrollBackFromIt) {
  make_rows(8);
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kInquire);
    ip_fill_rows(p);
    show_pass(p);
    EXPECT_EQ(visible(p), codes(4, 8));
    EXPECT_EQ(shown(p), codes(4, 8)) << "no region past the window";
    EXPECT_EQ(current_code(p), "0008");
    EXPECT_EQ(p.tables.scroll.row_number, 5);
    scroll_option(p, 325);
    show_pass(p);
    EXPECT_EQ(visible(p), codes(3, 7));
    EXPECT_EQ(current_code(p), "0003");
    EXPECT_EQ(record_code(p), "0003");
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// Fewer records than the window holds: the fill reaches the end of the
// file, and SCROLL LAST shows them all from the first.
TEST_F(ScrollRows, ScrollLastWithFewerRowsThanTheWindowShowsAllFromTheFirst) {
  make_rows(3);
  run_list([&](ProcessControl& p) {
    fill_wnd(p);
    EXPECT_EQ(shown(p), codes(1, 3));
    EXPECT_EQ(p.tables.scroll.end_flag, 1);
    scroll(p, 321);
    EXPECT_EQ(shown(p), codes(1, 3));
    EXPECT_EQ(current_code(p), "0003");
    EXPECT_EQ(p.tables.scroll.row_number, 3);
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// SCROLL UP when no record follows the last one shown: the window, the
// current row and the mode stay; the end flag is set.
TEST_F(ScrollRows, ScrollUpAtTheEndOfTheFileLeavesTheWindowAndSetsTheEndFlag) {
  make_rows(5);
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kCurrentChange);
    fill_wnd(p);
    ASSERT_EQ(p.tables.scroll.end_flag, 0) << "the window was full: the end shows only when reading on";
    scroll(p, 324);
    EXPECT_EQ(p.tables.scroll.end_flag, 1);
    EXPECT_EQ(shown(p), codes(1, 5));
    EXPECT_EQ(current_code(p), "0001");
    EXPECT_EQ(p.tables.scroll.row_number, 1);
    EXPECT_EQ(current_mode(p), input_mode::kCurrentChange);
    EXPECT_EQ(record_code(p), "0001");
    scroll(p, 324);
    EXPECT_EQ(shown(p), codes(1, 5));
    EXPECT_EQ(current_code(p), "0001");
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// Another user deletes the record of the next row: moving onto it removes
// the row, and the row after it becomes current in its place.
TEST_F(ScrollRows, ARowWhoseRecordWasDeletedElsewhereGoesWhenTheUserMovesOntoIt) {
  make_rows(50);
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kInquire);
    fill_wnd(p);
    delete_elsewhere(p, "0002");
    EXPECT_EQ(shown(p), codes(1, 5)) << "the row goes only when the user moves onto it";
    EXPECT_TRUE(ip_next_row(p, 0x2000));
    EXPECT_EQ(shown(p), (Codes{"0001", "0003", "0004", "0005"}));
    EXPECT_EQ(current_code(p), "0003");
    EXPECT_EQ(p.tables.scroll.row_number, 2);
    EXPECT_EQ(record_code(p), "0003");
    EXPECT_EQ(p.tables.scroll.rows.size(), 4u);
    fill_wnd(p);
    EXPECT_EQ(shown(p), (Codes{"0001", "0003", "0004", "0005", "0006"}));
    EXPECT_EQ(current_code(p), "0003");
  });
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// Another running copy of the engine holds the record of the next row:
// moving onto it keeps the row, flagged, with its record shown, and the
// process inquires.
TEST_F(ScrollRows, AHeldRowSetsTheRowFlagAndInquireMode) {
  make_rows(50);
  Channel held, done;
  bool sent = false;
  const int child = in_second_copy([&](ProcessControl& p) {
    std::memcpy(p.pcf_access->record, "0002", 4);
    set_current_mode(p, input_mode::kCurrentChange);
    sent = true;
    held.send(pi_read(p, arb_mode::kKeyEqual) ? 'h' : 'x');
    done.receive();
  }, [&] {
    if (!sent) held.send('x');  // the copy did not get as far as the hold
  });
  ASSERT_EQ(held.receive(), 'h');
  run_list([&](ProcessControl& p) {
    set_current_mode(p, input_mode::kCurrentChange);
    fill_wnd(p);
    ASSERT_EQ(p.tables.scroll.row_flag, 0);
    EXPECT_TRUE(ip_next_row(p, 0x2000));
    EXPECT_EQ(current_code(p), "0002");
    EXPECT_EQ(record_code(p), "0002") << "the held record is shown all the same";
    EXPECT_EQ(p.tables.scroll.row_flag, 1);
    EXPECT_EQ(current_mode(p), input_mode::kInquire);
    set_current_mode(p, input_mode::kCurrentChange);
    fill_wnd(p);
    EXPECT_EQ(shown(p), codes(1, 5));
    EXPECT_EQ(p.tables.scroll.row_flag, 1);
    EXPECT_EQ(current_mode(p), input_mode::kInquire);
  });
  done.send('d');
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

}  // namespace
}  // namespace vorn::test
