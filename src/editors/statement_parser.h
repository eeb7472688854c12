// Reading a display line back into a statement: `se_degen_stmt` and its
// helpers.
//
// Wrong user input never raises an error: the line is refused with the
// display column of the cursor position (1 for the conditions, 7 for the
// keyword, else 16 + the field's layout column) and, where the fault is in
// a field operand, the column of its application id. A name the
// dictionary does not hold as application or file gives a warning column
// instead, with the line accepted.
//
// A field whose text is left as the statement showed it keeps its stored
// bytes: an appearance above 999, a code the parser would not take, a token
// number whose token is gone survive a change of another field of the
// line, and a line read back unchanged is the statement it was.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editors/editor_block.h"
#include "editors/statement_layouts.h"
#include "editors/statement_record.h"

namespace vorn {

// State of a layout entry while a line is parsed.
enum field_state : uint8_t { kFieldInvalid = 0, kFieldValid = 1, kFieldBlank = 2 };

// What the parser collected for the dictionary checks.
struct parse_facts {
  std::span<const layout_entry> group;
  std::vector<field_state> states;  // per entry of the group
  bool operator_flag = false;       // "P" or "M" in an operator field
  bool area_field = false;          // the area reads "FIELD"
  uint16_t area = 0;                // the area code, 0 when none
  int warning_col = -1;             // layout column, -1 none
  int warning_entry = -1;           // the entry the warning is about
};

// Parses blk.line into stmt (conditions, verb and operand area). On false
// *error_col is the display column of the fault and *appl_col that of the
// application id of the operand in error (0 when none). On true
// *error_col is 16 + the warning column when a warning is pending, else
// left alone. A null error_col asks for the parse alone: false only for a
// bad condition column or an unknown keyword. Runs `validate` when the
// block has a dictionary and the line is no comment.
bool se_degen_stmt(se_blk& blk, dstmt& stmt, int* error_col, int* appl_col);

// Reads three display characters as an appearance or number of a field
// type (4, 5, 13, 16, 17). False for text that is no such number.
bool se_parse_num3(const char text[3], num3& out, uint16_t type);

// Whether the pattern of filled and blank parts of the first field operand
// (and for the attribute verbs its "(AT APPEARANCE #" number) is allowed for
// the verb; else false with the layout column of the offending part.
bool se_chk_opnd(const dstmt& stmt, std::span<const field_state> states, int& column);

}  // namespace vorn
