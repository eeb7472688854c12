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
#include <vector>

#include "editors/editor_block.h"
#include "editors/statement_dictionary.h"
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

// The same with token constants shown as their texts: the statement is
// translated on a copy through the dictionary (se_xlate_token, direction 1)
// first. The compiler's statement list shows statements so.
std::string se_stmt_text(const dstmt& stmt, bool bold, StatementDictionary& dict);

// One characteristic of a statement line: display column (1-based),
// length and attribute word.
struct line_chr {
  int column;
  int length;
  uint32_t attribute;
  bool operator==(const line_chr&) const = default;
};

// Attribute words of the line's parts.
namespace line_attr {
constexpr uint32_t kConditions = 8206;       // 9230 with the upper/lower toggle on
constexpr uint32_t kText = 8202;             // keyword and fields; 9226 with the toggle on
constexpr uint32_t kToggle = 1024;           // what the toggle adds
constexpr uint32_t kEditedConditions = 4161; // ORed in while a statement is changed or its operands entered
constexpr uint32_t kEdited = 4165;           // ORed in on the part being entered
constexpr uint32_t kRange = 64;              // ORed in while a marked range is drawn
}  // namespace line_attr

// The characteristics of one statement line, in the order the editor
// writes them into its characteristic work file: conditions, the
// protected column 6, keyword, the protected column 15, one per shown
// field, then one protected run per stretch of columns 16-79 no field
// covers. Comment lines (verbs 0 and 1) and LABEL show no conditions: the
// protected run covers columns 1-6. The toggle counts inverted for the
// verbs whose text is free (0, 1, 14, 34, 45, 83).
std::vector<line_chr> asm_stmt_chr(const se_blk& blk, const dstmt& stmt);

// The display text one layout entry gives for an operand area (shown
// length characters; empty for a field that is not shown).
std::string se_field_text(const layout_entry& e, const uint8_t* operands);

}  // namespace vorn
