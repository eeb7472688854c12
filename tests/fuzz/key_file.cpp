// The headless backend's key file: any text is read or refused with the
// line that failed, never more.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "terminal/screen/key_file.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TermInput> inputs;
  std::string error;
  parse_key_file({reinterpret_cast<const char*>(data), size}, &inputs, &error);
  return 0;
}
