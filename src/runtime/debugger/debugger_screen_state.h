// The screen half of a process's debugger block (dbg_blk::screen): two
// surfaces with four windows spanning the screen's width, the statement
// line table of the group shown, the page and the field window's state.
//
//   window     first row          rows
//   header     1                  1               inverse over its width
//   statement  2                  screen rows - 9 one line per statement; the page size
//   field      screen rows - 7    3               heading, two field lines
//   option     screen rows - 4    2               the option texts, or an error's text
//
// A 24-row screen so has 15 statement lines, the field window on rows 17-19
// and the option window on rows 20-21 of the surface (the window manager's
// status rows lie below it).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversions/conversion_block.h"
#include "editors/statement_record.h"
#include "runtime/debugger/field_places.h"
#include "runtime/debugger/debugger_block.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

constexpr int32_t kDbgLineWidth = 80;     // a statement's display text
constexpr int32_t kDbgRowsBesidePage = 9; // rows of the screen that are not statement lines
constexpr int32_t kDbgFieldLines = 2;
constexpr int32_t kDbgValueColumn = 33;  // of a field line's value cell

// Line flags of a statement line.
namespace dbg_line {
constexpr uint32_t kCurrent = 0x40;
constexpr uint32_t kBreakpoint = 0x200;
constexpr uint32_t kCurrentInErrorMode = 0x240;
}  // namespace dbg_line

// Attributes of the screen's parts.
namespace dbg_attr {
constexpr uint32_t kHeader = 0x80;        // inverse
constexpr uint32_t kHeading = 0x100;      // the field window's heading
constexpr uint32_t kFieldCell = 0x200A;   // the cells of a field line
constexpr uint32_t kEnterable = 0x000F;   // a cell that takes entry (input and cursor bits)
constexpr uint32_t kErrorText = 0x240;    // the error's text in the option window
}  // namespace dbg_attr

// One statement of the group shown: its trap entry (file-order index), its
// display text (blank until built) and line flags.
struct DbgLine {
  int32_t trap = -1;
  std::string text;
  uint32_t flags = 0;
};

// One line of the field window: the field and its value as shown. The
// cells are the enterable items' values while Inquire or editing is on.
struct DbgFieldLine {
  std::array<char, 3> application{' ', ' ', ' '};
  std::array<char, 22> name{};
  std::array<char, 3> occurrence_text{' ', ' ', ' '};
  std::array<char, kDbgLineWidth> value{};
  uint32_t occurrence = 0;
  uint16_t display_size = 0;        // of its value's conversion
  std::optional<FieldPlace> place;  // where its value lies; none: "?" shown
  bool shown = false;       // a field is on the line
  bool found = false;       // its value was found and converted
  bool editable = false;    // its value cell took entry in the last show

  DbgFieldLine() {
    name.fill(' ');
    value.fill(' ');
  }
};

struct DbgScreen {
  srf* surfaces[2] = {nullptr, nullptr};  // the windows are attached to the second
  wnd* header = nullptr;
  wnd* statements = nullptr;
  wnd* fields = nullptr;
  wnd* options = nullptr;
  int32_t columns = 0;
  int32_t page_rows = 0;

  // The group shown: its TOC record's trap indexes and its statements.
  int32_t group_first = -1, group_last = -1;
  std::vector<DbgLine> lines;
  // The group's STMT records by statement number, read when it is taken.
  std::map<uint32_t, dstmt> records;
  bool records_read = false;
  size_t page_first = 0;  // the line shown on the first row
  size_t current = 0;     // the line of the current statement

  // The header texts.
  std::string process_name;   // 30
  std::string type_text;      // 6, of which 3 are shown
  std::string header_line;
  std::string condition_flags = "     ";  // kept as they were while in error mode

  std::array<DbgFieldLine, kDbgFieldLines> field_lines{};
  // 1 from Inquire (267) to the next show; editing from the show after
  // Inquire or "show fields" to the one after it.
  uint8_t inquiry = 0;
  bool editing = false;
};

// Makes the screen of a new debugger block: the surfaces and the windows.
// False (reported, module "DBG") when one cannot be made; what was made is
// then released.
bool dbg_build_screen(pcb* process, dbg_blk& blk);
// Releases the screen: windows detached, surfaces destroyed, each failure
// reported and passed over.
void dbg_release_screen(dbg_blk& blk);

}  // namespace vorn
