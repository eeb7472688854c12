// `se_blk`: the block of one statement-editor instance, as far as the
// display lines and the parser use it.
//
// Callers outside the editor (the compiler's statement list and error
// records, the debugger, the seed tool) fill only the line width, the BOLD
// flag and, to parse, the edited application and a dictionary. The screen
// parts of the editor (windows, work files, side buffers, the statement
// list) join this block with the editor's screen and command loop.
#pragma once

#include <cstdint>

namespace vorn {

class StatementDictionary;

// Selection modes of the editor.
namespace sel_mode {
constexpr uint16_t kNone = 0;
constexpr uint16_t kChange = 1;       // a statement is being changed
constexpr uint16_t kInsertKeyword = 2;
constexpr uint16_t kInsertOperands = 4;  // insert defaults are laid into new fields
constexpr uint16_t kRangeDraw = 8;
}  // namespace sel_mode

constexpr int kMaxLineWidth = 256;

struct se_blk {
  char line[kMaxLineWidth] = {};  // the display line
  uint16_t line_width = 80;       // the screen width in the editor, 80 elsewhere
  bool bold = false;              // an OUTPUT process: BRIGHT and DIM read BOLD and NO BOLD
  uint16_t sel_mode = sel_mode::kNone;
  bool upper_lower = false;       // the upper/lower toggle
  char appl[3] = {' ', ' ', ' '}; // the edited application and version
  char ver[2] = {' ', ' '};
  StatementDictionary* dict = nullptr;  // for the dictionary checks; none: no checks
  // Out of the parser.
  bool warning_pending = false;   // a warning column was reported with an accepted line
  bool file_warning = false;      // ... and it is the file-name field's ("File not found")
  bool redisplay = false;         // an application id was moved to "0LA": show the line again

  // The line width as used: 80 to kMaxLineWidth.
  int width() const { return line_width < 80 ? 80 : (line_width > kMaxLineWidth ? kMaxLineWidth : line_width); }
};

}  // namespace vorn
