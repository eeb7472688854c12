// The open-element file and the ELEMENT files a Query process keeps open
// for its selection editing.
#include "runtime/types/query/open_elements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/object_handles.h"
#include "core/system_files.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"
#include "runtime/types/query/query_files.h"
#include "runtime/process/runtime_start.h"

namespace vorn {

namespace {

constexpr const char* kModule = "QP";
constexpr uint32_t kOpenSizeHint = 10, kOpenCreate = 2;
constexpr uint8_t kFullAccess = 15, kReadOnly = 1;
// Heads the list of wanted applications, and its leading '0' makes open_one use version "00" for
// it.
constexpr std::string_view kSystemApplication = "0LA";

using OpenRecord = std::array<uint8_t, open_element_record::kSize>;

// Kept by handle and with the run of the runtime that made it, as the
// pending-query file is: a file of an earlier run is never touched again.
struct OpenFile {
  uint32_t start = 0;
  uint32_t file = 0;
};

OpenFile& open_file_state() {
  static OpenFile f;
  return f;
}

// The segments and the key are static because the descriptor is given pointers to them and is used
// after this function has returned. Process and application fill record bytes 0 to 6, so the first
// 4 key bytes alone select a process.
void describe_open_file(fdb& fd) {
  static std::array<key_seg, 2> segs{};
  static kdb key{};
  kd_set_seg(segs[0], 1, open_element_record::kProcess, 4, kSegBinary, '+');
  kd_set_seg(segs[1], 2, open_element_record::kApplication, 3, kSegChars, '+');
  kd_init(key, 0, '+', 0, segs.data(), static_cast<uint8_t>(segs.size()));
  fd_init(fd, kMemoryFile, open_element_record::kSize, 0, &key, 1);
  fd_name_work(fd, "QP", "OP", kDirData);
}

// Null for a file of an earlier run, whose handle is then not even looked up, and for a handle
// that no longer resolves. Look-ups and clean-up call this directly, so they do not create a file
// only to find it empty.
arb* existing_open_file() {
  const OpenFile& f = open_file_state();
  return f.start == pi_start_count() ? oh_get<arb>(f.file, HandleKind::access_block) : nullptr;
}

// The file, made on first need.
arb* open_element_file() {
  if (!existing_open_file()) qp_create_open();
  return existing_open_file();
}

// Fills the key fields and leaves the access handle 0. A short application is padded with blanks
// to the key's 3 bytes ("A" becomes "A  ") and a longer one is cut.
OpenRecord record_key(const ProcessControl& p, std::string_view application) {
  OpenRecord r{};
  put_u32(r.data(), open_element_record::kProcess, p.handle);
  std::memset(r.data() + open_element_record::kApplication, ' ', 3);
  std::memcpy(r.data() + open_element_record::kApplication, application.data(), std::min<size_t>(3, application.size()));
  return r;
}

// The records of the process, in key order.
std::vector<OpenRecord> records_of(arb* file, const ProcessControl& p) {
  std::vector<OpenRecord> out;
  OpenRecord r = record_key(p, "   ");
  uint16_t length = 0;
  if (start_at(file, 0, r.data(), 4)) {
    while (read_next_into(file, r.data(), open_element_record::kSize, &length)) {
      // The first record of another process ends the list; the read succeeded, so there is no
      // status to check.
      if (get_u32(r.data(), open_element_record::kProcess) != p.handle) return out;
      out.push_back(r);
    }
  }
  // Reached when the start or a read finds nothing more. An absent record is the normal end here,
  // and other statuses are reported while the records read so far are still returned.
  if (!fm_absent(file->status)) err_report(file->status, "can't read open_proto", kModule, __LINE__);
  return out;
}

// Deletes the record of the key the image holds; false (reported) when it
// cannot.
bool delete_record(arb* file, OpenRecord r) {
  // fm_del is given no key, so the record must first be read, and held, through the same access
  // block.
  if (read_by_record_key(file, 0, r.data(), open_element_record::kSize, arb_mode::kHold)) {
    file->mode = 0;
    if (fm_del(file)) return true;
  }
  err_report(file->status, "can't delete open_proto", kModule, __LINE__);
  return false;
}

// Null once the stored handle no longer resolves, which is how the callers tell a record that has
// outlived its ELEMENT file.
arb* access_of(const OpenRecord& r) {
  return oh_get<arb>(get_u32(r.data(), open_element_record::kAccess), HandleKind::access_block);
}

std::string default_application(const ProcessControl& p) {
  if (!p.em || !p.em->control) return "   ";
  return std::string(reinterpret_cast<const char*>(p.em->control) + kEmControl.field("primary_appl").offset, 3);
}

// The applications qp_open_proto opens, each once, in order.
std::vector<std::string> wanted_applications(const ProcessControl& p) {
  std::vector<std::string> wanted{std::string(kSystemApplication)};
  arb* qslct = query_files_of(p).qslct;
  const QueryKey key = query_key(p.app(), p.proc_name());
  const auto add = [&](const std::vector<uint8_t>& line) {
    // A line with an application on its right side compares two fields, not a field with a
    // constant, and adds nothing.
    if (line[qslct_record::kRightAppl] != ' ' && line[qslct_record::kRightAppl] != 0) return;
    std::string application(reinterpret_cast<const char*>(line.data()) + qslct_record::kLeftAppl, 3);
    if (application == "   " || application[0] == 0) application = default_application(p);
    // With left sides "ABC", blank and "XYZ" and a primary application of "ABC", the list becomes
    // "0LA", "ABC", "XYZ": the blank line turns into "ABC", which is already there.
    if (std::find(wanted.begin(), wanted.end(), application) == wanted.end()) wanted.push_back(application);
  };
  if (qslct && !each_query_record(qslct, key, qslct_record::kSize, add))
    err_report(qslct->status, "can't read QSLCT", kModule, __LINE__);
  return wanted;
}

// Opens the application's ELEMENT file for p and records it.
void open_one(ProcessControl& p, arb* file, const std::string& application) {
  OpenRecord r = record_key(p, application);
  OpenRecord found = r;
  if (read_by_record_key(file, 0, found.data(), open_element_record::kSize)) {
    // A record whose file is still open is kept, so calling qp_open_proto again for the process
    // opens nothing twice.
    if (access_of(found)) return;
    // Its file went with a level the process left: open it again.
    if (!delete_record(file, found)) return;
  }
  const std::string_view version = application[0] == '0' ? std::string_view("00") : p.ver();
  SysFileDesc d;
  if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), application, version) ||
      !fm_open(d.fd, p.pool_level, 0, kReadOnly, kFullAccess) || !d.fd.arb)
    return;
  // The record holds a handle and not a pointer, so a file closed with its pool level is later
  // seen as null by access_of.
  put_u32(r.data(), open_element_record::kAccess, oh_register(HandleKind::access_block, d.fd.arb, p.pool_level));
  if (get_u32(r.data(), open_element_record::kAccess) && write_from(file, r.data(), open_element_record::kSize)) return;
  err_report(file->status, "can't write open_proto", kModule, __LINE__);
  // Without a record qp_clr_file could not find this file, so both the handle and the open file
  // are given up at once.
  oh_release(get_u32(r.data(), open_element_record::kAccess));
  fm_close_or_report(d.fd.arb, 0, kModule, __LINE__);
}

}  // namespace

bool qp_create_open() {
  // The pending-query file is made again on its own first need; the
  // element files this run has open stay recorded.
  if (existing_open_file()) return true;
  OpenFile& f = open_file_state();
  f = OpenFile{};
  fdb fd;
  describe_open_file(fd);
  // Created at the system level and kept open, since the one file serves the records of all query
  // processes and must not go with any one of their levels.
  if (!fm_create(fd, ctl.sys_level, kOpenSizeHint, kOpenCreate | fm_option::kKeepOpen, kFullAccess, 0)) {
    err_report(fd.status, "can't create open", kModule, __LINE__);
    return false;
  }
  f.start = pi_start_count();
  f.file = oh_register(HandleKind::access_block, fd.arb, ctl.sys_level);
  return f.file != 0;
}

void qp_end_open() {
  arb* file = existing_open_file();
  if (file && !fm_close(file, arb_mode::kRemoveFile))
    err_report(file->status, "can't close open file", kModule, __LINE__);
  // A handle number from an earlier run is not released, as it means nothing in this one.
  if (open_file_state().start == pi_start_count()) oh_release(open_file_state().file);
  open_file_state() = OpenFile{};
}

void qp_open_proto(ProcessControl& p) {
  arb* file = open_element_file();
  if (!file) return;
  for (const std::string& application : wanted_applications(p)) open_one(p, file, application);
}

void qp_clr_file(ProcessControl& p) {
  arb* file = existing_open_file();
  if (!file) return;
  for (OpenRecord& r : records_of(file, p)) {
    // The file is closed while its handle still resolves, and the handle released after. A record
    // whose file has already gone skips the close but is deleted all the same.
    if (arb* elements = access_of(r)) fm_close_or_report(elements, 0, kModule, __LINE__);
    oh_release(get_u32(r.data(), open_element_record::kAccess));
    (void)delete_record(file, r);
  }
}

arb* query_element_file(const ProcessControl& query, std::string_view application) {
  arb* file = existing_open_file();
  if (!file) return nullptr;
  OpenRecord r = record_key(query, application);
  if (!read_by_record_key(file, 0, r.data(), open_element_record::kSize)) return nullptr;
  return access_of(r);
}

std::vector<std::string> query_element_applications(const ProcessControl& query) {
  std::vector<std::string> out;
  arb* file = existing_open_file();
  if (!file) return out;
  // Records with a stale handle are passed over, so the names listed are those for which
  // query_element_file finds an open file.
  for (const OpenRecord& r : records_of(file, query))
    if (access_of(r)) out.emplace_back(reinterpret_cast<const char*>(r.data()) + open_element_record::kApplication, 3);
  return out;
}

}  // namespace vorn
