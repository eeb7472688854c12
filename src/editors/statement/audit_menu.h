// VIEW AUDIT INFO (option 98): a small menu over the statements that
// chooses which stamps the statement lines show at their right end, the
// additions (selection mode 512) or the last changes (1024).
#pragma once

#include "editors/statement/editor_state.h"

namespace vorn {

// Builds the menu window (kept detached until shown); false when it cannot.
bool se_audit_menu_init(StatementEditor& e);
// Shows the menu and sets the selection mode by the option chosen (1 the
// additions, 2 the changes, anything else none), then redraws.
bool se_audit_menu_show(StatementEditor& e);
// Removes the menu window.
void se_audit_menu_clr(StatementEditor& e);

// The run stamp and the date writer of the edited application.
void se_audit_init(StatementEditor& e);

}  // namespace vorn
