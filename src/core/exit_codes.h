// Exit statuses. Linux passes 0-255: a larger code (200020, the window
// manager's six-digit codes) or a negative one is printed on standard error as
// "exit code N" and the status is N modulo 256, or 255 where that is 0.
#pragma once

#include <cstdint>

namespace vorn {

int exit_status_for(int64_t code);

// Ends the program with exit_status_for(code).
[[noreturn]] void exit_with_code(int64_t code);

}  // namespace vorn
