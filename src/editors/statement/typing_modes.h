// The two commands that let the designer type statements: CHANGE, which
// makes the conditions and fields of every shown statement editable and
// reads them back on ENTER, and ADD, which opens new lines below one
// another, first for the keyword and then for the operands.
//
// Both keep the user on a line the parser refuses, with the cursor on the
// column it names, until the line reads, option 88 forces it or CANCEL
// gives up (CHANGE puts the shown statements back as they were; insert
// removes the new one). A warning shows once; a second ENTER on the same
// statement accepts it. CHANGE stamps the statements it changed, insert
// the statements it added (statement_audit.h).
#pragma once

#include "editors/statement/editor_state.h"

namespace vorn {

// `se_edit_loop`: the CHANGE command. True.
bool se_edit_loop(StatementEditor& e);

// `insert`: one new line at the cursor row. False when the insert mode
// ends (CANCEL, or ENTER on a blank keyword), true when a statement was
// added.
bool se_insert_one(StatementEditor& e);

// The ADD command: new lines one after another until the insert mode
// ends, the window moving five statements on when the cursor passes its
// last row. True.
bool se_insert_loop(StatementEditor& e);

}  // namespace vorn
