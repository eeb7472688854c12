// The dictionary checks of a parsed statement line (`validate`) and the
// look-up of the system fields of "0LA".
//
// Elements are looked up by name in the operand's application and, when
// not found there, among the fields of "0LA"; a field found only there
// takes "0LA" as its application (shown "---"). File verbs read the FILE
// design record of the file named and check the KEY IS field by the file's
// kind; COPY needs a Subroutine of that name in the library application;
// the first and second operands must have data types the verb can use,
// and a constant must be a token of the first operand's token group or
// a valid value of its element.
#pragma once

#include <string_view>

#include "editors/editor_block.h"
#include "editors/statement_parser.h"

namespace vorn {

// Runs the checks on a statement se_degen_stmt has just read. False with
// the layout column of the field in error and, for a field operand, that
// of its application id (-1 when none); sets facts.warning_col for an
// application or file the dictionary does not hold, and blk.redisplay when
// it moved an application id to "0LA".
bool validate(se_blk& blk, dstmt& stmt, parse_facts& facts, int& error_col, int& appl_col);

// True when the application id is "0LA" and the name is one of its
// elements.
bool se_find_0la_fld(const se_blk& blk, std::string_view appl, std::string_view name);

}  // namespace vorn
