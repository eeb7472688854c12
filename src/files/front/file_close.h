// Closing a file for a caller that has nothing to undo when the close fails.
#pragma once

#include <cstdint>

namespace vorn {

struct arb;

// fm_close, with a failure reported (sys_err with the caller's module and
// line: the access block may be gone by then) and the result returned.
bool fm_close_or_report(arb* access, uint16_t mode, const char* module, int line);

}  // namespace vorn
