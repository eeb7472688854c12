/*
 * Keeps a private copy of a chosen scan record in a process-wide map and publishes it through a
 * handle in the first record of the process's PIF scan file. Keeping a record replaces the one
 * that word named before, and fetching or dropping starts from the same word. The drop therefore
 * has to run while the PIF scan file is still open.
 */
#include "runtime/scan/scan_chosen_record.h"

#include <map>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/object_handles.h"
#include "files/front/record_access.h"
#include "interpreter/file_management.h"
#include "runtime/process/process_control.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RTSCAN";
constexpr size_t kScanWord = kPifScan.field("scan_word").offset;

// The chosen records by handle; the handle belongs to the process's pool
// level, so a record its level no longer names is dropped on the next
// keep.
std::map<uint32_t, std::unique_ptr<std::vector<uint8_t>>>& records() {
  static std::map<uint32_t, std::unique_ptr<std::vector<uint8_t>>> kept;
  return kept;
}

// Comparing the pointers, not just testing for null, also drops an entry whose handle now names
// another object.
void sweep() {
  auto& kept = records();
  for (auto it = kept.begin(); it != kept.end();) {
    if (oh_get<std::vector<uint8_t>>(it->first, HandleKind::scan_record) == it->second.get()) ++it;
    else it = kept.erase(it);
  }
}

// The first record of the PIF scan file, held when hold is set.
bool first_pif_record(arb* pif, uint8_t* out, bool hold) {
  uint16_t length = 0;
  return start_at(pif, 0, nullptr, 0) && read_next_into(pif, out, kPifScan.size, &length, hold ? arb_mode::kHold : 0);
}

// Only a handle found in the map is released, so a word of 0 or a foreign handle changes nothing.
void forget(uint32_t handle) {
  if (records().erase(handle)) oh_release(handle);
}

}  // namespace

bool scan_keep_chosen_record(pcb* process, std::span<const uint8_t> record) {
  if (!process || !process->scan_file) return false;
  sweep();
  uint8_t first[kPifScan.size];
  if (!first_pif_record(process->scan_file, first, true)) {
    err_report(process->scan_file->status, "Bad scan read ", kModule, __LINE__);
    return false;
  }
  // The previous record goes before its handle is overwritten, as nothing else in the file names
  // it.
  forget(get_u32(first, kScanWord));
  const ProcessControl* owner = as_process(process);
  const uint32_t level = owner && owner->pool_level ? owner->pool_level : ctl.cur_level;
  auto kept = std::make_unique<std::vector<uint8_t>>(record.begin(), record.end());
  const uint32_t handle = oh_register(HandleKind::scan_record, kept.get(), level);
  // Moving the unique_ptr leaves the vector where it is, so the address just registered stays
  // valid. If registration fails, the copy is freed on return and the word becomes 0.
  if (handle) records()[handle] = std::move(kept);
  put_u32(first, kScanWord, handle);
  if (!rewrite_from(process->scan_file, first, kPifScan.size)) {
    err_report(process->scan_file->status, "Bad scan rewrite ", kModule, __LINE__);
    forget(handle);
    return false;
  }
  return handle != 0;
}

uint8_t* scan_chosen_record(pcb* process) {
  if (!process || !process->scan_file) return nullptr;
  uint8_t first[kPifScan.size];
  if (!first_pif_record(process->scan_file, first, false)) return nullptr;
  auto* kept = oh_get<std::vector<uint8_t>>(get_u32(first, kScanWord), HandleKind::scan_record);
  // The pointer is borrowed from the map and ends with the next keep or drop for this process.
  return kept && !kept->empty() ? kept->data() : nullptr;
}

void scan_drop_chosen_record(pcb* process) {
  if (!process || !process->scan_file) return;
  uint8_t first[kPifScan.size];
  if (first_pif_record(process->scan_file, first, false)) forget(get_u32(first, kScanWord));
}

}  // namespace vorn
