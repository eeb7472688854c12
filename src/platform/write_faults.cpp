#include "platform/write_faults.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace vorn {

namespace {

uint64_t fail_at = 0;  // 0: never
uint64_t stop_at = 0;  // 0: never
uint64_t counted = 0;

uint64_t setting(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::strtoull(text, nullptr, 10) : 0;
}

}  // namespace

void write_fault_point() {
  ++counted;
  if (fail_at != 0 && counted == fail_at) _exit(kWriteFaultExit);
  if (stop_at != 0 && counted == stop_at) raise(SIGSTOP);
}

void write_faults_reset() {
  fail_at = setting("VORN_FAIL_AT_WRITE");
  stop_at = setting("VORN_STOP_AT_WRITE");
  counted = 0;
}

uint64_t writes_counted() { return counted; }

}  // namespace vorn
