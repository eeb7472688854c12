// PORT files as an import reads them: the header, a travelling structure
// (skipped, or reloaded as the STRUCT file when the file is re-created), and
// data texts joined from their pieces and converted field by field into
// native records. The file imported is the ELEMENT design file of "TST",
// whose fixed map has a column of every kind an ELEMENT record holds.
// Any bytes give an import or a refusal, never a crash.
//
// The input: its first byte picks the import mode (0, 1, 2); the rest,
// split at each newline, are the PORT file's records (empty lines left out).
#include <array>
#include <cstring>
#include <string_view>

#include "core/control_block.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "dictionary/port/fixed_maps.h"
#include "dictionary/port/port_file.h"
#include "dictionary/port/portable_translation.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr size_t kMaxRecords = 200;

std::array<uint8_t, kFdbIdentitySize> element_identity() {
  std::array<uint8_t, kFdbIdentitySize> id;
  std::memset(id.data(), ' ', id.size());
  std::memset(id.data(), 0, 4);
  std::memcpy(id.data() + 4, "0AD00ELEMENT ", 13);
  std::memcpy(id.data() + 20, "TST01", 5);
  id[25] = kDirData;
  return id;
}

// The design file to import into, empty.
bool create_element_file() {
  SysFileDesc d;
  if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), "TST", "01")) return false;
  if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory, 15,
                 15) ||
      !d.fd.arb)
    return false;
  (void)fm_close(d.fd.arb, 0);  // the target looks for crashes; a close that fails is no finding
  return true;
}

bool write_port_file(std::string_view input) {
  uint32_t status = 0;
  arb* port = mu_create_port(element_identity(), &status);
  if (!port) return false;
  size_t records = 0;
  while (!input.empty() && records++ < kMaxRecords) {
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string_view record = input.substr(0, std::min<size_t>(end, kPortPiece));
    // A PORT file holds no empty record (a write of length 0 asks the file
    // manager for another thing).
    if (!record.empty() &&
        !write_from(port, reinterpret_cast<const uint8_t*>(record.data()), static_cast<uint16_t>(record.size())))
      break;
    input.remove_prefix(std::min(end + 1, input.size()));
  }
  (void)fm_close(port, 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::start_file_manager(true);
  fuzz::clear_scratch_dir();
  if (!create_element_file()) return 0;
  if (!write_port_file(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))) return 0;
  std::array<uint8_t, kPortRequestSize> request{};
  const auto id = element_identity();
  std::memcpy(request.data(), id.data(), 26);
  request[kRequestDirection] = '1';
  request[kRequestMode] = static_cast<uint8_t>('0' + data[0] % 3);
  MU_XLATE(nullptr, request, nullptr, nullptr);
  return 0;
}
