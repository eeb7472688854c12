// The ENTRY, HELP and HELPOPT work files: memory files of "0LA" "00" made
// at the system level (size hint 1, kept open, access and share 15), which
// live for the whole session. ENTRY and HELP hold one record each at
// record address 1, replaced on every use; HELPOPT is emptied before
// every use.
#include "runtime/frames/service_work_files.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/frames/service_processes.h"
#include "runtime/frames/service_records.h"

namespace vorn {

namespace {

constexpr const char* kModule = "FP.C";
constexpr uint32_t kSizeHint = 1;
constexpr uint8_t kFullAccess = 15, kFullShare = 15;

// Indexed by the WorkFile value, so the array's size has to follow that enum; a null entry means
// the file is not made.
struct WorkFiles {
  std::array<arb*, 3> files{};
};
WorkFiles& work_files() {
  static WorkFiles w;
  return w;
}

// What differs between the files in otherwise shared code: the texts for failure reports and the
// record length, which also sizes the read buffer.
struct FileTexts {
  const char* create;
  const char* add;
  const char* update;
  const char* read;
  uint16_t record_length;
};
FileTexts texts(WorkFile file) {
  switch (file) {
    case WorkFile::entry:
      return {"can't create ENTRY file", "can't add ENTRY", "can't upd ENTRY", "can't read ENTRY",
              static_cast<uint16_t>(kEntryRecord.size)};
    case WorkFile::help:
      return {"can't create HELP file", "can't add HELP", "can't upd HELP", "can't read HELP",
              static_cast<uint16_t>(kHelpRecord.size)};
    // HELPOPT leaves the switch for the return below, which also gives the function a result for a
    // value outside the enum.
    case WorkFile::helpopt: break;
  }
  return {"can't create HELPOPT file", "write help", "write help", "can't read HELPOPT",
          static_cast<uint16_t>(kHelpOptRecord.size)};
}

arb*& slot(WorkFile file) { return work_files().files[static_cast<size_t>(file)]; }

bool create(WorkFile file, void (*describe)(fdb&)) {
  fdb fd;
  describe(fd);
  // Cleared before the attempt, so that a failed create leaves null and check_made refuses later
  // calls.
  slot(file) = nullptr;
  if (!fm_create(fd, ctl.sys_level, kSizeHint, fm_option::kKeepOpen, kFullAccess, kFullShare)) {
    err_report(fd.status, texts(file).create, kModule, __LINE__);
    return false;
  }
  slot(file) = fd.arb;
  return true;
}

// Reads record 1 into out with the mode bits given; the access block's
// fields are put back after the call. A memory file without keys finds a
// record by its record address through a key-equal read (a read by
// address names a remembered position).
bool read_first(arb* a, uint8_t* out, uint16_t size, uint16_t mode) {
  // The access block is shared by all calls on the file, so its own buffer, size and mode are
  // saved before out is lent to it for one read.
  uint8_t* const record = a->record;
  const uint16_t buffer_size = a->buffer_size, saved_mode = a->mode;
  a->record = out;
  a->buffer_size = size;
  a->record_address = 1;
  a->mode = static_cast<uint16_t>(arb_mode::kKeyEqual | mode);
  const bool read = fm_read(a);
  // The status is left as fm_read set it, because the callers look at it to tell a missing record
  // from a real failure.
  a->record = record;
  a->buffer_size = buffer_size;
  a->mode = saved_mode;
  return read;
}

// Guards every later use of the slot: without a file there is no access block to take a status
// from, so this case goes through sys_err instead of err_report.
bool check_made(WorkFile file) {
  if (slot(file)) return true;
  sys_err(kModule, __LINE__, "%s - the work file was not made", texts(file).read);
  return false;
}

}  // namespace

namespace {

// Static, like the key below, so that the addresses handed on by fd_helpopt stay valid after it
// returns.
key_seg& helpopt_segment() {
  static key_seg seg;
  return seg;
}
kdb& helpopt_key() {
  static kdb key;
  return key;
}

}  // namespace

void fd_entry(fdb& fd) {
  // No key is given, which is why the single record is found by its record address in read_first.
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kEntryRecord.size), 0, nullptr, 0);
  fd_name_ap(fd, "00", "ENTRY", kDirData);
}

void fd_help(fdb& fd) {
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kHelpRecord.size), 0, nullptr, 0);
  fd_name_ap(fd, "00", "HELP", kDirData);
}

void fd_helpopt(fdb& fd) {
  // Built from the inside out: the segment, then the key that refers to it, then the file that
  // refers to the key.
  kd_set_seg(helpopt_segment(), 1, 0, 1, kSegBinary, '+');
  kd_init(helpopt_key(), 0, '+', 0, &helpopt_segment(), 1);
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kHelpOptRecord.size), 0, &helpopt_key(), 1);
  fd_name_ap(fd, "00", "HELPOPT", kDirData);
}

bool create_service_work_files() {
  bool made = create(WorkFile::entry, fd_entry);
  if (made) {
    // The blank record lets ENTRY be read before anything was written to it. HELP gets no such
    // record, so it has to be written before its first read.
    std::array<uint8_t, kEntryRecord.size> blank;
    blank.fill(' ');
    made = write_single_record(WorkFile::entry, blank.data());
  }
  // create stands before the && so that it runs even when an earlier file failed; the other way
  // round, the short circuit would skip the remaining files. The result is still false after any
  // failure.
  made = create(WorkFile::help, fd_help) && made;
  return create(WorkFile::helpopt, fd_helpopt) && made;
}

arb* service_work_file(WorkFile file) { return slot(file); }

// Looks for record 1 first and picks rewrite or write by what it finds. The record passed in must
// hold the file's full record length, since that many bytes are written.
bool write_single_record(WorkFile file, const uint8_t* record) {
  if (!check_made(file)) return false;
  arb* a = slot(file);
  const FileTexts t = texts(file);
  // The old contents are thrown away; the read serves to learn whether the record exists and to
  // hold it for the rewrite.
  std::vector<uint8_t> old(t.record_length);
  const bool existed = read_first(a, old.data(), t.record_length, arb_mode::kHold);
  // The two not-found statuses are normal on the first write and lead to an add. Any other status
  // stops here, since it does not tell whether the record is there.
  if (!existed && a->status != kFmNotFound && a->status != kFmKeyNotFound) {
    err_report(a->status, t.update, kModule, __LINE__);
    return false;
  }
  if (existed ? rewrite_from(a, record, t.record_length) : write_from(a, record, t.record_length)) return true;
  err_report(a->status, existed ? t.update : t.add, kModule, __LINE__);
  return false;
}

bool read_single_record(WorkFile file, uint8_t* record) {
  if (!check_made(file)) return false;
  arb* a = slot(file);
  const FileTexts t = texts(file);
  // Mode 0 adds no hold, as nothing is rewritten after this read.
  if (read_first(a, record, t.record_length, 0)) return true;
  err_report(a->status, t.read, kModule, __LINE__);
  return false;
}

bool empty_helpopt() {
  if (!check_made(WorkFile::helpopt)) return false;
  arb* a = slot(WorkFile::helpopt);
  if (fm_del_all(a)) return true;
  err_report(a->status, "empty helpopt", kModule, __LINE__);
  return false;
}

// Adds without looking for an existing record, so lines build up over several calls until
// empty_helpopt is called.
bool write_helpopt(const uint8_t* record) {
  if (!check_made(WorkFile::helpopt)) return false;
  arb* a = slot(WorkFile::helpopt);
  if (write_from(a, record, static_cast<uint16_t>(kHelpOptRecord.size))) return true;
  err_report(a->status, "write help", kModule, __LINE__);
  return false;
}

}  // namespace vorn
