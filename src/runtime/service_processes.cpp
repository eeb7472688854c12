// Placeholder until the service processes are built: installs nothing, so
// the keys that start a service answer with the "not available" message.
#include "runtime/service_processes.h"

namespace vorn {

void install_service_processes() {}

}  // namespace vorn
