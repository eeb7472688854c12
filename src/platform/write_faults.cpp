#include "platform/write_faults.h"

#include <unistd.h>

#include <cstdlib>

namespace vorn {

namespace {

uint64_t fail_at = 0;  // 0: never
uint64_t counted = 0;

}  // namespace

void write_fault_point() {
  ++counted;
  if (fail_at != 0 && counted == fail_at) _exit(kWriteFaultExit);
}

void write_faults_reset() {
  const char* text = std::getenv("VORN_FAIL_AT_WRITE");
  fail_at = text ? std::strtoull(text, nullptr, 10) : 0;
  counted = 0;
}

uint64_t writes_counted() { return counted; }

}  // namespace vorn
