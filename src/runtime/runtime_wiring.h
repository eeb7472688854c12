// The process runtime's wiring: its rooms' routines into the tables that
// call them, and the services it takes from its surroundings.
#pragma once

#include "runtime/process/runtime_environment.h"

namespace vorn {

void wire_runtime(const RuntimeServices& services);

}  // namespace vorn
