// What the statement editor's typing modes (CHANGE, insert, the mending of
// a replacement) share: reading a typed line back into its statement with
// the warning confirmed by a second ENTER or the force option, the error
// column shown highlighted until the next key, the one-row pop-up line over
// the first statement row, and the line's renumbering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/statement/editor_state.h"
#include "terminal/window_manager/characteristics.h"

namespace vorn {

// Attribute bits added to the column a parse refused, and to the
// application id of the operand in error.
constexpr uint32_t kErrorColumnBits = 0x324F;
constexpr uint32_t kApplColumnBits = 0x304F;

// The option that ENTERs with the force flag.
constexpr uint32_t kForceOption = 88;
constexpr uint32_t kUpperLowerOption = 6;
constexpr uint32_t kErrorsOption = 12;

struct LineResult {
  bool parsed = false;    // the parser read the line
  bool accepted = false;  // ... and it counts: no warning left to confirm, or forced
  int error_col = 0;      // the column to put the cursor on when not accepted
  int appl_col = 0;       // the application id of the operand in error, 0 none
};

// Reads text (a display line) back into stmt. A warning not yet shown for
// this very statement is shown in the pop-up line with the bell and the
// line does not count yet; a second ENTER on the same statement accepts
// it. The force flag accepts a line whose keyword and conditions read,
// whatever the dictionary said, and is used up. A line the parser refused
// leaves stmt as it was.
LineResult se_take_line(StatementEditor& e, dstmt& stmt, const std::string& text);

// Characteristics shown highlighted until the next key: each mark keeps
// the plain record to write back.
using ColumnMarks = std::vector<Chr>;
void se_mark_column(StatementEditor& e, int index, const dstmt& stmt, int column, uint32_t bits, ColumnMarks& marks);
void se_unmark(StatementEditor& e, ColumnMarks& marks);
// Rebuilds one row's characteristics in the current mode (the toggle
// flipped), leaving its text as typed.
void se_redraw_row_chr(StatementEditor& e, int index, const dstmt& stmt);

// Writes text into a row at a column (as if typed there).
void se_put_row_text(StatementEditor& e, int index, int column, const std::string& text);

// The one-row pop-up line over the first statement row: a warning, the
// field help, the search line. A second call replaces the first.
bool se_show_popup(StatementEditor& e, const std::string& text, uint32_t attribute);
void se_hide_popup(StatementEditor& e);

// The list entries numbered by position, 1, 2, 3 ...
void se_renumber(StatementEditor& e);

// The window starts earlier when it would show fewer statements than its
// rows while earlier ones exist.
void se_refill_window(StatementEditor& e);

}  // namespace vorn
