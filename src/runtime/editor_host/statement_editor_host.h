// The statement editor's connection to the run time (see the .cpp).
#pragma once

namespace vorn {

// Fills the editor's seams and installs SE_EDIT among the internal
// functions.
void wire_statement_editor();

}  // namespace vorn
