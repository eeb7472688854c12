// The statement editor's editing layer, installed into the command loop's
// table (statement_edit_commands): CHANGE and insert (typing_modes.h), the
// range commands (range_commands.h), search and replace
// (search_replace.h) and the external copy (external_copy.h).
#pragma once

namespace vorn {

void install_statement_edit_commands();

}  // namespace vorn
