// The design and work files a scan's set-up reads and makes.
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/scan/scan_setup_work.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

// Wraps the file manager's open, read, rewrite and create calls for the set-up steps, so that
// failures are mostly reported here and callers need only test for null or false. ELEMENT and work
// files come back as open blocks the caller must close; the ENTRY record is read held and then
// rewritten whole.
constexpr uint8_t kReadOnly = 1, kFullAccess = 15, kFullShare = 15;

}  // namespace

const uint8_t* ScanSetup::current_record() const {
  // Null until start_runtime has moved the file's block into rt; the list then starts from an
  // all-zero key buffer.
  return rt && rt->file && rt->file->record ? rt->file->record : nullptr;
}

arb* scan_open_elements(std::string_view appl, std::string_view ver) {
  SysFileDesc d;
  if (fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver) &&
      fm_open(d.fd, ctl.family_level, 0, kReadOnly, kFullShare))
    return d.fd.arb;
  fm_dump_fi(false, d.fd, "Bad ELEMENT file open ");
  return nullptr;
}

void scan_close(arb* file, const char* failure_text) {
  // A null file is ignored, and a failed close is reported but not returned.
  if (file && !fm_close(file, 0)) err_report(file->status, failure_text, kScanModule, __LINE__);
}

bool scan_read_element(arb* elements, std::string_view file_name, uint32_t elem_no, ElementRecord& out) {
  // out is both key and destination: the two key fields are set in a blank record, which the read
  // then fills. file_name must hold 8 characters.
  out.fill(' ');
  std::memcpy(out.data() + kElement.field("file_name").offset, file_name.data(), 8);
  put_u32(out.data(), kElement.field("elem_no").offset, elem_no);
  return read_by_record_key(elements, 2, out.data(), static_cast<uint16_t>(out.size()));
}

bool scan_read_entry(arb* entry, uint8_t* out, const char* failure_text) {
  uint16_t length = 0;
  std::memset(out, 0, kEntryRecord.size);
  if (start_at(entry, 0, nullptr, 0) &&
      read_next_into(entry, out, static_cast<uint16_t>(kEntryRecord.size), &length, arb_mode::kHold)) {
    // The hold stays on for scan_rewrite_entry, which writes the full 940 bytes.
    if (length >= kEntryRecord.size) return true;
    // A record too short for the choice lists would be rewritten longer
    // than it is: refused as a failed read.
    release_held(entry);
  }
  err_report(entry->status, failure_text, kScanModule, __LINE__);
  return false;
}

bool scan_rewrite_entry(arb* entry, const uint8_t* record) {
  if (rewrite_from(entry, record, static_cast<uint16_t>(kEntryRecord.size))) return true;
  err_report(entry->status, "Bad entry write ", kScanModule, __LINE__);
  return false;
}

bool scan_read_control(arb* control, uint16_t offset, uint8_t* out) {
  uint8_t key[2];
  // The key is the offset in little-endian order: 300 becomes 2C 01. A failed read is not reported
  // here.
  put_u16(key, 0, offset);
  return read_by_key(control, 0, key, sizeof key, out, static_cast<uint16_t>(kScanControl.size));
}

arb* scan_create_work_file(fdb& fd, const char* failure_text) {
  // scan_undo, not scan_close, removes the file, by closing it with kRemoveFile.
  if (fm_create(fd, ctl.family_level, 0, fm_option::kKeepOpen, kFullAccess, kFullShare)) return fd.arb;
  err_report(fd.status, failure_text, kScanModule, __LINE__);
  return nullptr;
}

}  // namespace vorn
