// The clock: local time now and waiting.
#pragma once

#include <cstdint>
#include <ctime>

namespace vorn {

// The current local time, with the nanoseconds of its second.
void local_time_now(std::tm* local, long* nanoseconds);

// The tick of the clock the kernel stamps files' times with (the coarse
// real-time clock, read without a system call): two stamps within one tick
// give a file the same time.
int64_t file_time_tick();

// Waits the given number of seconds, on through interruptions.
void sleep_seconds(unsigned seconds);

// Gives the processor to whoever else is ready to run, for a moment.
void yield_processor();

// One step of a wait that watches memory another process will change: the
// processor is told so (it then spends less on the loop and hands its
// resources to the other hardware thread of its core). About 20 ns.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace vorn
