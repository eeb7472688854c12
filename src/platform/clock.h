// The clock: local time now and waiting.
#pragma once

#include <ctime>

namespace vorn {

// The current local time, with the nanoseconds of its second.
void local_time_now(std::tm* local, long* nanoseconds);

// Waits the given number of seconds, on through interruptions.
void sleep_seconds(unsigned seconds);

// Gives the processor to whoever else is ready to run, for a moment.
void yield_processor();

}  // namespace vorn
