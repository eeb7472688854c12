/*
 * Keeps one process-wide count of writes and checks it against two limits read from the
 * environment, at which the process exits or stops itself.
 */
#include "platform/write_faults.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/environment.h"

namespace vorn {

namespace {

uint64_t fail_at = 0;  // 0: never
uint64_t stop_at = 0;  // 0: never
uint64_t counted = 0;

uint64_t setting(EnvVar variable) {
  const char* text = env_value(variable);
  return text ? std::strtoull(text, nullptr, 10) : 0;
}

}  // namespace

void write_fault_point() {
  // Counted before the comparisons, so a limit of 1 acts ahead of the first write.
  ++counted;
  if (fail_at != 0 && counted == fail_at) _exit(kWriteFaultExit);
  if (stop_at != 0 && counted == stop_at) raise(SIGSTOP);
}

void write_faults_reset() {
  fail_at = setting(EnvVar::fail_at_write);
  stop_at = setting(EnvVar::stop_at_write);
  counted = 0;
}

uint64_t writes_counted() { return counted; }

}  // namespace vorn
