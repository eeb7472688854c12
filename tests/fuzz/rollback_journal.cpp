// A rollback journal ("%s.jnl") as a dead writer may have left it, beside a
// data and an index file: the open puts it back (recovery), then the files
// are scanned in key order and verified.
#include <string>
#include <vector>

#include "files/utilities/record_analyser.h"
#include "files/record_file/record_file.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr int kMaxSteps = 512;  // records a scan reads at most

void scan_each_index(brf_access* a) {
  std::vector<uint8_t> buffer(70000);
  for (int index = 0; index < 3 && brf_slct_key(a, index) == kBrfOk; ++index) {
    uint32_t length = 0;
    uint16_t st = brf_read_first(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
    for (int i = 0; st == kBrfOk && i < kMaxSteps; ++i)
      st = brf_read_next(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const std::string_view dat = in.take(in.u32() % 65536);
  const std::string_view key = in.take(in.u32() % 65536);
  const std::string_view journal = in.rest();

  fuzz::clear_scratch_dir();
  const std::string path = fuzz::scratch_dir() + "/J";
  fuzz::write_file(path + ".dat", dat);
  fuzz::write_file(path + ".key", key);
  fuzz::write_file(path + ".jnl", journal);
  brf_init();
  uint16_t st = 0;
  if (brf_file* file = brf_open(&st, path.c_str(), 0, 0)) {
    if (brf_access* a = brfaccess(&st, file, 0)) {
      scan_each_index(a);
      brf_free_access(a);
    }
    (void)brf_close(file);  // the target looks for crashes; a close that fails is no finding
  }
  brf_anal(path.c_str(), AnalyseMode::verify);
  return 0;
}
