// Closing a file, or detaching a scoped access, for a caller that has
// nothing to undo when it fails.
#pragma once

#include <cstdint>

namespace vorn {

struct arb;

// fm_close, with a failure reported (sys_err with the caller's module and
// line: the access block may be gone by then) and the result returned.
bool fm_close_or_report(arb* access, uint16_t mode, const char* module, int line);
// fm_detach, reported the same way.
bool fm_detach_or_report(arb* access, const char* module, int line);

}  // namespace vorn
