// `vorn_help`: HELP in the typing modes. On a part of a statement line
// that has a help text of its own (the condition columns, the keyword, a
// field by its type) that text shows in a one-row line over the
// statements until the next key; elsewhere the editor's help process runs.
#pragma once

#include <cstdint>

#include "editors/statement/editor_state.h"

namespace vorn {

// The message of the part under the cursor: detail 1 in CHANGE mode and
// in the operands of an insert, 0 in its keyword; 0 for none.
uint32_t se_help_message(const StatementEditor& e, int detail);

// The help of the part under the cursor (above), or the help process.
// The cursor stays where it was.
uint32_t vorn_help(StatementEditor& e, int detail);

}  // namespace vorn
