/*
 * Folds a 64-bit code into a status of 0 to 255 and ends the program with it.
 */
#include "core/exit_codes.h"

#include <cstdio>
#include <cstdlib>

namespace vorn {

int exit_status_for(int64_t code) {
  if (code >= 0 && code <= 255) return static_cast<int>(code);
  std::fprintf(stderr, "exit code %lld\n", static_cast<long long>(code));
  // The remainder keeps the sign, hence the added 256: 200020 gives 84, -1 gives 255, and 512
  // gives 0, which becomes 255.
  const int status = static_cast<int>(((code % 256) + 256) % 256);
  return status == 0 ? 255 : status;
}

void exit_with_code(int64_t code) {
  const int status = exit_status_for(code);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace vorn
