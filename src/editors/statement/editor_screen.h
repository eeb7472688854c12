// The statement editor's screen: a surface of the screen less the three
// rows the calling process keeps, with the title line on row 1, the
// statement region below it (one statement a row, "[END]" after the last)
// and two prompt lines at the bottom.
#pragma once

#include <cstdint>
#include <string>

#include "editors/statement/editor_state.h"

namespace vorn {

// The normal prompt lines.
extern const char* const kSePromptLines[2];

// Creates the surfaces and the title, statement and prompt windows at the
// current level; 0, or the set-up status 1 (surface) or 2 (window).
uint8_t se_open_screen(StatementEditor& e);
// Destroys the windows and surfaces the editor made.
void se_close_screen(StatementEditor& e);

// Writes the title line (attribute 128).
bool se_draw_title(StatementEditor& e);
// Puts two prompt lines up with an attribute (256 normal, 128 a status).
bool se_set_prompts(StatementEditor& e, const std::string& first, const std::string& second, uint32_t attribute);
bool se_normal_prompts(StatementEditor& e);

// `asm_scr`: redraws the statement region from the first statement shown,
// with the audit text of the view at the right end of each line in the two
// audit views. In CHANGE mode the conditions and fields of every shown
// line are input fields, while a line is inserted those of that line only;
// a marked range is drawn bright (`hilight_range`).
bool asm_scr(StatementEditor& e);

// The line a statement shows on a region row (audit text included); row
// from 1 for the line being typed, whose new fields take their insert
// defaults, else 0.
std::string asm_stmt(StatementEditor& e, dstmt& stmt, int row = 0);

// The statements of a marked range are drawn bright (a range step, or a
// pick that has its first statement).
bool se_range_drawn(const StatementEditor& e);

// The text a statement row (from 0) shows now, as typed.
std::string se_row_text(const StatementEditor& e, int index);

// One show of the editor's screen; the option code, and the cursor kept in
// the view (`se_get_cursor`). show_only: display without waiting.
uint32_t se_show(StatementEditor& e, arb* message_file, bool show_only = false);

}  // namespace vorn
