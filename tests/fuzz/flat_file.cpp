// Flat files: lines loaded into a new data file (-i) and the data file
// unloaded into lines again (-e).
#include <cstdio>
#include <string>

#include "files/descriptors/descriptor_cache.h"
#include "files/utilities/flat_file.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::clear_scratch_dir();
  const std::string path = fuzz::scratch_dir() + "/FLAT";
  fuzz::write_file(path, {reinterpret_cast<const char*>(data), size});
  if (brf_load(path.c_str())) brf_unload(path.c_str());
  fd_cache_shutdown();
  return 0;
}
