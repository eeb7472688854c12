/*
 * Fills the shared table statement_edit_commands with the editing functions, through which the
 * command loop reaches them; a repeated call just writes the same entries again.
 */
#include "editors/statement/edit_commands.h"

#include "editors/statement/external_copy.h"
#include "editors/statement/range_commands.h"
#include "editors/statement/search_replace.h"
#include "editors/statement/statement_editor.h"
#include "editors/statement/typing_modes.h"

namespace vorn {

void install_statement_edit_commands() {
  StatementEditCommands& c = statement_edit_commands;
  c.change = se_edit_loop;
  c.range_start = se_range_start;
  c.range_step = se_range_step;
  c.insert = se_insert_loop;
  c.respecify = se_respecify;
  c.search = se_search_command;
  c.replace = se_replace_command;
  c.xcopy = se_external_copy;
  c.pick = se_xcopy_pick;
}

}  // namespace vorn
