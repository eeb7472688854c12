// The clock: local time now and waiting.
#pragma once

#include <ctime>

namespace vorn {

// The current local time, with the nanoseconds of its second.
void local_time_now(std::tm* local, long* nanoseconds);

// Waits the given number of seconds, on through interruptions.
void sleep_seconds(unsigned seconds);

}  // namespace vorn
