#pragma once

namespace vorn {

// Fills the core's hooks with the real subsystems; called first in main.
void wire_engine();

}  // namespace vorn
