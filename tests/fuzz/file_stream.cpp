// Stream files as fm_load_file reads them back into a native data file:
// records of any length (escape and end records among them, or missing),
// taken from the input as a 1-byte length and its bytes.
#include <string>
#include <vector>

#include "core/control_block.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_operations.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr uint16_t kLongest = 256;

// A variable-length file of application TST without keys, outside the
// dictionary.
void describe(fdb& fd, const char* name, uint8_t kind) {
  fd_init(fd, kind, kLongest, 1, nullptr, 0);
  fd.org = kOrgPlain;
  fd_name_db(fd, "   ", "TST", "00", name, kDirData);
  fd.options = fm_option::kSystemOwn | fm_option::kKeepOpen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::Input in(data, size);
  fdb stream_fd;
  describe(stream_fd, "STREAM", kMemoryFile);
  if (!fm_create(stream_fd, ctl.sys_level, 0, stream_fd.options, 15, 15)) return 0;
  arb* stream = stream_fd.arb;
  std::vector<uint8_t> record(kLongest);
  while (in.left() > 0) {
    const std::string_view bytes = in.take(in.byte());
    if (bytes.empty()) continue;
    record.assign(bytes.begin(), bytes.end());
    stream->record = record.data();
    stream->buffer_size = stream->record_length = static_cast<uint16_t>(record.size());
    stream->mode = 0;
    fm_write(stream);
  }
  stream->key_number = 0;
  stream->mode = arb_mode::kFirst;
  fm_start(stream);

  fdb loaded;
  describe(loaded, "LOADED", kDiskFile);
  if (fm_load_file(loaded, stream, ctl.sys_level)) {
    std::vector<uint8_t> buffer(kLongest);
    arb* made = loaded.arb;
    made->record = buffer.data();
    made->buffer_size = kLongest;
    made->mode = 0;
    while (fm_rdnxt(made)) made->mode = 0;
    (void)fm_close(made, arb_mode::kRemoveFile);  // the target looks for crashes; a close that fails is no finding
  }
  (void)fm_close(stream, arb_mode::kRemoveFile);  // the target looks for crashes; a close that fails is no finding
  fuzz::clear_scratch_dir();
  return 0;
}
