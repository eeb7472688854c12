// The statements of one event point in the design file: opening it (STMT
// of the edited application, or the memory file "MSTMT" in memory mode),
// loading them into the editor's list and saving the list back.
//
// Save builds every record first (token constants back to numbers), and
// only then replaces the event point's records; a statement the edit did
// not touch is written from the bytes it was loaded with, renumbered. A
// failure before the delete leaves the file as it was; a failed write
// keeps the list so that the user can save again.
#pragma once

#include <cstdint>

#include "editors/statement/editor_state.h"

namespace vorn {

// Opens the statement file (0 or the low byte of the file-manager status)
// and the dictionary files: set-up statuses 6 and 7 when the ELEMENT file of
// the edited application or of "0LA" cannot be opened, 8 and 9 when its
// TOKEN file fails for another reason than not being there.
uint8_t se_open_files(StatementEditor& e);
void se_close_files(StatementEditor& e);

// `se_load_stmts`: reads the event point into the list (the stamp line set
// aside, token constants as texts) and places the target statement of the
// se_parm under the cursor.
bool se_load_stmts(StatementEditor& e);

// `save`: writes the list back in place of the event point's records, with
// a stamp line first when the event point had none when loaded. False when
// a record could not be built or written (reported); the list stays.
bool se_save_stmts(StatementEditor& e);

}  // namespace vorn
