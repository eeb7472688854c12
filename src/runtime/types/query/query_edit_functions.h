// The routines "QSLCT EDIT", "QSORT EDIT" and "QSLCT EXPRESSION" call by
// name from their Pre-PCF Update code, each with the record about to be
// written and a text field for the reason it is refused:
//   QP_CHK_SLCT (QSLCT record, message)   a selection line
//   QP_CHK_SORT (QSORT record, message)   a sort field
//   QP_CHK_EXPR (QPARM record, message)   the user's selection expression
// Each completes and checks the record (query_edit_checks.h) for the query
// whose editing runs it: the nearest Query process among the caller's
// ancestors. True lets the record be written; false leaves the reason in
// the message field and the record unwritten.
#pragma once

namespace vorn {

// Puts the three routines into the CALL table. The guard of the selection
// lines' delete (selection_line_guard.h) is a step of the Query type.
void register_query_edit_functions();

}  // namespace vorn
