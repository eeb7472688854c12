// Native data and index files (".dat", ".key") as they come from disk: the
// analyser's verify, analyse and repair, the unload, the open with its
// header checks and the old-format conversion, a scan in file order and in
// the order of each index (on past damaged records), an add, a rewrite and
// a delete.
#include <cstdio>
#include <string>
#include <vector>

#include "files/descriptors/descriptor_cache.h"
#include "files/utilities/flat_file.h"
#include "files/utilities/record_analyser.h"
#include "files/record_file/record_file.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr int kMaxSteps = 512;  // records a scan reads at most

// A scan goes on past damaged records, as the unload and the file
// manager's read-next do.
void scan(brf_access* a, std::vector<uint8_t>& buffer) {
  uint32_t length = 0;
  uint16_t st = brf_read_first(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
  for (int i = 0; (st == kBrfOk || st == kBrfDamaged) && i < kMaxSteps; ++i)
    st = brf_read_next(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
}

// Open, scan, add, rewrite and delete through the record-file layer.
void use_files(const std::string& path, int flags, uint32_t record_length, std::string_view record) {
  uint16_t st = 0;
  brf_file* file = brf_open(&st, path.c_str(), flags, record_length);
  if (!file) return;
  brf_access* a = brfaccess(&st, file, 0);
  if (a) {
    std::vector<uint8_t> buffer(70000);
    if (brf_convert(a) == kBrfOk) {
      scan(a, buffer);
      for (int index = 0; index < 3 && brf_slct_key(a, index) == kBrfOk; ++index) scan(a, buffer);
      brf_slct_key(a, -1);
      std::vector<uint8_t> rec(record.begin(), record.end());
      uint32_t length = 0;
      if (!rec.empty() && brf_add(a, rec.data(), static_cast<uint32_t>(rec.size())) == kBrfOk &&
          brf_read(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length) == kBrfOk) {
        // A rewrite and a delete take the record as read, as the driver's do;
        // what they answer is no finding (the target looks for crashes).
        buffer[0] ^= 1;
        (void)brf_rewrite(a, buffer.data(), length);
        if (brf_read(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length) == kBrfOk)
          (void)brf_delete(a, buffer.data());
      }
      scan(a, buffer);
    }
    brf_free_access(a);
  }
  (void)brf_close(file);  // the target looks for crashes; a close that fails is no finding
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The analyser's command loop reads standard input: it finds its end.
  std::freopen("/dev/null", "r", stdin);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint8_t flags = in.byte();
  const uint32_t record_length = flags & 2 ? in.u16() : 0;
  const std::string_view record = in.take(in.byte());
  const std::string_view dat = in.take(in.u32() % 65536);
  const std::string_view key = in.rest();

  fuzz::clear_scratch_dir();
  const std::string path = fuzz::scratch_dir() + "/F";
  fuzz::write_file(path + ".dat", dat);
  if (flags & 1) fuzz::write_file(path + ".key", key);
  brf_init();
  brf_anal(path.c_str(), AnalyseMode::verify);
  if (flags & 4) brf_anal(path.c_str(), AnalyseMode::analyse);
  // The unload and the repair, which go on past damaged records (the
  // repair makes the data file again from the records it can read).
  if (flags & 8) brf_unload(path.c_str());
  if (flags & 16) brf_anal(path.c_str(), AnalyseMode::repair);
  use_files(path, flags & 1 ? 0 : kBrfNoIndexFile, record_length, record);
  fd_cache_shutdown();
  return 0;
}
