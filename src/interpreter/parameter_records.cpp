/*
 * Keeps the queue of parameter records in a memory file that belongs to one process. pif_file_of
 * creates the file on first use and remembers it in the process; pif_records and pif_delete_all
 * only use a file that is already there and treat its absence as an empty queue.
 */
#include "interpreter/parameter_records.h"

#include <array>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

arb* pif_file_of(pcb* process) {
  if (!process) return nullptr;
  if (process->pif_file) return process->pif_file;
  key_seg seg;
  kdb key;
  // The key is the 4-byte sequence number at offset 0, so reading in key order returns the records
  // as they were numbered.
  kd_set_seg(seg, 1, 0, 4, kSegBinary, '+');
  kd_init(key, 0, '+', 0, &seg, 1);
  fdb fd;
  fd_init(fd, kMemoryFile, kPifRecord.size, 0, &key, 1);
  fd_name_work(fd, "PI", "PI", kDirData);
  constexpr uint32_t kOptions = fm_option::kKeepOpen | fm_option::kSystemOwn;
  if (!fm_create(fd, ctl.family_level, 10, kOptions, 15, 15) || !fd.arb) {
    err_report(fd.status, "pif file create failed", "II", __LINE__);
    return nullptr;
  }
  // Stored only after success, so a failed create is tried again on the next call.
  process->pif_file = fd.arb;
  return fd.arb;
}

bool pif_records(pcb* process, std::vector<std::array<uint8_t, 32>>& out) {
  // Cleared before anything can fail, so the caller never sees records of an earlier call.
  out.clear();
  arb* file = process ? process->pif_file : nullptr;
  if (!file) return true;
  if (!start_at(file, 0, nullptr, 0)) {
    // An empty file cannot be started on: that is no fault.
    if (file->status == 0 || file->status == kFmNotFound) return true;
    err_report(file->status, "Bad PIF start ", "II", __LINE__);
    return false;
  }
  std::array<uint8_t, 32> record{};
  uint16_t length = 0;
  while (read_next_into(file, record.data(), record.size(), &length)) out.push_back(record);
  return true;
}

void pif_delete_all(pcb* process) {
  // The file itself stays with the process; once it is empty, the next PASS numbers its record 2
  // again.
  arb* file = process ? process->pif_file : nullptr;
  if (file && !fm_del_all(file)) err_report(file->status, "Bad pif del all", "IICTL", __LINE__);
}

}  // namespace vorn
