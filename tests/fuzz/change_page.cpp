// A change page ("%s.lck") as another copy, a crash or anything else may
// have left it beside a native file: the file is opened on it, changed and
// read, and its sizes asked for under change numbers of the input's.
#include <string>
#include <vector>

#include "files/record_file/change_page.h"
#include "files/record_file/record_file.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint64_t number = (static_cast<uint64_t>(in.u32()) << 32) | in.u32();
  const std::string_view page_bytes = in.rest();

  fuzz::clear_scratch_dir();
  const std::string path = fuzz::scratch_dir() + "/P";
  fuzz::write_file(path + ".lck", page_bytes);
  (void)change_page_names_index((path + ".lck").c_str());  // any answer; a crash is the finding
  if (ChangePage* page = change_page_open((path + ".lck").c_str(), 0666)) {
    ChangeSizes sizes;
    change_page_sizes(page, number, &sizes);
    change_page_close(page);
  }
  fuzz::write_file(path + ".lck", page_bytes);
  brf_init();
  uint16_t st = 0;
  if (brf_file* file = brf_open(&st, path.c_str(), kBrfCreate | kBrfNoIndexFile, 0)) {
    if (brf_access* a = brfaccess(&st, file, 0)) {
      const std::string record = "a record of the fuzzer's";
      // The target looks for crashes: what the add and the read answer is no finding.
      (void)brf_add(a, reinterpret_cast<const uint8_t*>(record.data()), static_cast<uint32_t>(record.size()));
      std::vector<uint8_t> buffer(256);
      uint32_t length = 0;
      (void)brf_read_first(a, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
      brf_free_access(a);
    }
    (void)brf_close(file);  // the target looks for crashes; a close that fails is no finding
  }
  return 0;
}
