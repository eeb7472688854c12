// Seed sources: the text vornseed reads, parsed and built into records
// against the layout tables and the files' own rules (the check run's memory
// sink); statements written as display lines are read and checked against
// the dictionary records of the same input, their constants converted.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  const std::string path = fuzz::scratch_dir() + "/source.txt";
  fuzz::write_file(path, {reinterpret_cast<const char*>(data), size});
  seed::MemorySink sink;
  seed::seed_sources({path}, sink);
  return 0;
}
