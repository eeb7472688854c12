// The portable translation as ILF code reaches it: MU_INIT and MU_XLATE
// among the internal functions, and the statement operand maps of the PORT
// translation taken from the statement editor's operand layouts.
#pragma once

namespace vorn {

// Registers MU_INIT and MU_XLATE for CALL and installs the operand maps.
void register_port_functions();

// Installs only the operand maps (the tests of the translation call it).
void install_port_statement_maps();

}  // namespace vorn
