// The internal functions of other parts of the engine that ILF code reaches
// by CALL: the mask translations of the conversion layer and the start-up
// arguments. ii_init installs them into their rows of the internal-function
// table; each is called through an adapter that checks the fields the
// caller passed, so that it never reads or writes past them.
#pragma once

namespace vorn {

void ii_install_engine_functions();

}  // namespace vorn
