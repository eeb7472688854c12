// A statement as its 80-column display line, the form in which the
// statement editor shows it, the compiler lists it and reports errors in
// it, and the debugger shows it.
//
//   columns 1-5    the condition characters
//   columns 7-14   the verb keyword
//   columns 16-79  the operand area: the verb's tail text, overwritten by
//                  the fields of its layout (a field with layout column c
//                  starts at column 16 + c)
//
// Three-character numbers (appearances, row and column numbers, loop
// labels and numbers) show a value 0-999 as three digits, -99 to -1 as "-"
// and two digits, other values as "???"; the two characters of a code
// followed by a blank; "ALL" for every occurrence; blanks for none.
#pragma once

#include <cstdint>
#include <string>

#include "editors/editor_block.h"
#include "editors/statement_layouts.h"
#include "editors/statement_record.h"

namespace vorn {

// Builds the display line of a statement in blk.line, blank-filled over the
// block's width. Row 0 asks for the text only (the callers outside the
// editor); from 1 up it is the statement's row in the editor's region. With
// no_keyword set the keyword and the tail are left out. A verb code of 92
// or more becomes LABEL in the statement, except on a comment line, which
// keeps it and shows its operand area as text. True.
bool se_gen_stmt(se_blk& blk, dstmt& stmt, int row, bool no_keyword);

// The three characters of an appearance or number.
void se_fmt_num3(char out[3], num3 v);

// The 80-column text of a statement, for the compiler's statement list,
// its compile-error records and the debugger: se_gen_stmt at row 0 on a
// block of width 80. bold: the statement belongs to an OUTPUT process.
// Token constants show as they are held: call se_xlate_token (direction 1)
// on a copy first to show token texts instead of numbers.
std::string se_stmt_text(const dstmt& stmt, bool bold);

// The display text one layout entry gives for an operand area (shown
// length characters; empty for a field that is not shown).
std::string se_field_text(const layout_entry& e, const uint8_t* operands);

}  // namespace vorn
