/*
 * Turns short lists of key offsets into a memory file's key description, creates the file, and
 * later closes and removes it through the arb that creation returned.
 */
#include "terminal/window_manager/work_files.h"

#include <vector>

#include "core/error_report.h"
#include "core/file_description.h"
#include "files/front/file_manager.h"

namespace vorn {

arb* wm_create_work_file(std::string_view name, uint16_t record_length, std::initializer_list<WorkKey> keys,
                         uint32_t level) {
  std::vector<key_seg> segs;
  // Sized in full before the loop below, since kd_init is handed pointers into segs and a later
  // resize could move them.
  for (const WorkKey& key : keys) segs.resize(segs.size() + key.offsets.size());
  std::vector<kdb> kdbs(keys.size());
  size_t seg = 0;
  uint8_t key_number = 0;
  for (const WorkKey& key : keys) {
    const size_t first = seg;
    for (uint16_t offset : key.offsets) {
      // Segment numbers restart at 1 in each key: offsets {0, 4} and {8} give segments 1, 2 and
      // then 1.
      kd_set_seg(segs[seg], static_cast<uint16_t>(seg - first + 1), offset, 4, kSegBinary, key.order);
      ++seg;
    }
    kd_init(kdbs[key_number], static_cast<uint8_t>(key_number + 1), key.order, key.duplicates ? kKeyDup : 0,
            &segs[first], static_cast<uint8_t>(key.offsets.size()));
    ++key_number;
  }
  fdb fd;
  fd_init(fd, kMemoryFile, record_length, 0, kdbs.data(), key_number);
  fd_name_db(fd, " WM", "0WM", "00", name, kDirData);
  fd.first_word = level;
  constexpr uint32_t kCreateOptions = fm_option::kOwnerLevel | fm_option::kKeepOpen | fm_option::kNoStructChecks;
  if (!fm_create(fd, level, 20, kCreateOptions, 15, 15)) {
    sys_err("WM2", __LINE__, "wm_create_work_file() - create %.*s (status %u)", static_cast<int>(name.size()),
            name.data(), fd.status);
    return nullptr;
  }
  return fd.arb;
}

void wm_scratch_work_file(arb* file) {
  // A null file is skipped; a failed close is reported, but the caller gets no result.
  if (file && !fm_close(file, arb_mode::kRemoveFile))
    sys_err("WM2", __LINE__, "wm_scratch_work_file() - close with scratch");
}

}  // namespace vorn
