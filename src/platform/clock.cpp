/*
 * Reads the wall clock for local time and file ticks, and waits or yields.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace vorn {

void local_time_now(std::tm* local, long* nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  *local = std::tm{};
  localtime_r(&ts.tv_sec, local);
  if (nanoseconds) *nanoseconds = ts.tv_nsec;
}

int64_t file_time_tick() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_seconds(unsigned seconds) {
  timespec left{static_cast<time_t>(seconds), 0};
  // An interrupted nanosleep writes the time still left back into its own argument, so each retry
  // sleeps only the remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void yield_processor() { sched_yield(); }

}  // namespace vorn
