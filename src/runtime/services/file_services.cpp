/*
 * Creates, scratches and locates files described in the dictionary. Each service takes a file
 * identification and two log files, starts the first-level log record, and builds the native
 * description from the dictionary before it touches the file. Create and scratch also require a
 * SYSDIR entry. Failures of the file operations are logged as a status and the service returns 0.
 * File calls that write into a descriptor mostly work on a copy, so the built description can be
 * used again.
 */
#include "runtime/services/file_services.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/message_log.h"
#include "files/front/file_close.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/call_arguments.h"

namespace vorn {

using namespace services;

namespace {

constexpr const char* kModule = "RT";
constexpr uint32_t kSysdirOpen = fm_option::kSystemOwn;
constexpr uint32_t kScratchWhole = 0x10000;
constexpr uint16_t kCloseKeep = 0x400;
constexpr uint16_t kStructRecordLength = 1016;
constexpr size_t kPathMax = 256;

using Identity = std::span<const uint8_t, kFdbIdentitySize>;

// The identity's fields.
std::string_view at(Identity id, size_t offset, size_t length) {
  return {reinterpret_cast<const char*>(id.data()) + offset, length};
}
std::string_view owner(Identity id) { return at(id, 4, 3); }
bool design_file(Identity id) { return owner(id) == "0AD"; }
// A design file, owned by "0AD", carries the application and version it describes at offsets 20
// and 23. Other files use their owner at offset 4 and their version at offset 7.
std::string_view effective_appl(Identity id) { return design_file(id) ? at(id, 20, 3) : owner(id); }
std::string_view effective_ver(Identity id) { return design_file(id) ? at(id, 23, 2) : at(id, 7, 2); }
std::string_view file_name(Identity id) { return at(id, 9, 8); }
std::string_view database(Identity id) { return at(id, 17, 3); }

// The arguments every file service starts from: the identification and the
// two levels of the log.
struct FileCall {
  Identity id;
  arb* msg1;
  arb* msg2;
};
std::optional<FileCall> file_call(std::span<const CallArg> args) {
  // The count is checked here because the two log arguments are indexed directly below.
  if (!has_arg(args, 0, kFdbIdentitySize) || args.size() < 3) return std::nullopt;
  arb* msg1 = arg_file(args[1]);
  arb* msg2 = arg_file(args[2]);
  if (!msg1 || !msg2) return std::nullopt;
  return FileCall{Identity(args[0].address, kFdbIdentitySize), msg1, msg2};
}

// The first-level record of the call, written before anything is logged.
bool start_log(const FileCall& c) {
  uint8_t key[kDbMsgKeyLength];
  // The key is application, version and file name, 13 bytes in all. A design file is therefore
  // logged under its target application, not under "0AD".
  std::memcpy(key, effective_appl(c.id).data(), 3);
  std::memcpy(key + 3, effective_ver(c.id).data(), 2);
  std::memcpy(key + 5, file_name(c.id).data(), 8);
  return start_log_entry(c.msg1, key, database(c.id).data(), kModule);
}

void log_status(const FileCall& c, uint32_t status) { db_put_msg(status, c.id, c.msg1, c.msg2); }

// The file's SYSDIR entry: its size hint, or nothing (the reason logged)
// when it has none.
std::optional<uint32_t> sysdir_hint(const FileCall& c) {
  SysFileDesc sysdir;
  fd_sysdir(sysdir.fd, KeyArray(sysdir.keys), SegArray(sysdir.segs));
  if (!fm_open(sysdir.fd, ctl.sys_level, kSysdirOpen, 15, 15) || !sysdir.fd.arb) {
    err_report(sysdir.fd.status, "Bad SYSDIR Open ", kModule, __LINE__);
    return std::nullopt;
  }
  // A design file's entry is under its target; a data file's under its
  // owner without a version, except the system application "0LA"'s.
  uint8_t key[16];
  std::memcpy(key, database(c.id).data(), 3);
  std::memcpy(key + 3, effective_appl(c.id).data(), 3);
  // The 16-byte key is database (3), application (3), version (2) and name (8). A data file of
  // owner "ABC" with version "01" is looked up with two blanks as its version, while one of "0LA"
  // keeps "01".
  std::memcpy(key + 6, design_file(c.id) || owner(c.id) == "0LA" ? effective_ver(c.id).data() : "  ", 2);
  std::memcpy(key + 8, file_name(c.id).data(), 8);
  std::array<uint8_t, kSysdir.size> entry{};
  const bool found = read_by_key(sysdir.fd.arb, 0, key, sizeof key, entry.data(), kSysdir.size);
  // Taken before the close, which may change or release the access block.
  const uint32_t status = sysdir.fd.arb->status;
  fm_close_or_report(sysdir.fd.arb, 0, kModule, __LINE__);
  if (!found) {
    // A failed read that left status 0 is logged as key not found, so the log always gets a
    // reason.
    log_status(c, status ? status : kFmKeyNotFound);
    return std::nullopt;
  }
  return get_u32(entry.data(), kSysdir.field("size_hint").offset);
}

// The file's stored structure (its STRUCT file) removed, so that a file
// whose structure changed can be created anew.
bool scratch_structure(const fdb& fd, uint32_t& status) {
  // Works on a copy turned into a description of the STRUCT file. The data file's keys, access
  // block and status are cleared from it, and the caller's description stays intact for the create
  // that follows.
  fdb st = fd;  // its identity and its structure stamp
  st.dir_kind = kDirStruct;
  st.keys = nullptr;
  st.key_count = 0;
  st.rec_len = kStructRecordLength;
  st.var_len = 0;
  st.kind = kDiskFile;
  st.org = kOrgPlain;
  st.options = 0;
  st.arb = nullptr;
  st.status = 0;
  const bool ok = fm_scratch(st, kScratchWhole);
  status = st.status;
  return ok;
}

}  // namespace

uint32_t RT_CREATE(pcb*, std::span<const CallArg> args) {
  const auto c = file_call(args);
  if (!c || !has_arg(args, 3)) return 0;
  const bool restructure = args[3].address[0] == '1';
  if (!start_log(*c)) return 0;
  NativeDescription d;
  if (!bld_native_fdb(&d, c->id, kFromDictionary, c->msg1, c->msg2)) return 0;
  // Looked up before anything is opened or removed: a file without a SYSDIR entry is refused while
  // its data is still untouched.
  const auto hint = sysdir_hint(*c);
  if (!hint) return 0;
  // The probe is a copy, so the outcome of the open is left in probe.status and d.fd stays clean
  // for later use.
  fdb probe = d.fd;
  if (fm_open(probe, ctl.family_level, 0, 1, 15) && probe.arb) {
    // The file is there: its records stay. It is not created again.
    if (!fm_close(probe.arb, kCloseKeep)) err_report(probe.arb->status, "Reorg File Close Failed", kModule, __LINE__);
    log_status(*c, kMsgFileExists);
    return 0;
  }
  // The old structure is removed only if the caller passed '1' and the probe failed with a
  // structure mismatch. Any other failed open, such as that of an absent file, goes straight on to
  // the create.
  if (restructure && probe.status == kFmStructure) {
    uint32_t status = 0;
    if (!scratch_structure(d.fd, status)) {
      log_status(*c, status);
      return 0;
    }
  }
  fdb create = d.fd;
  if (!fm_create(create, ctl.family_level, *hint, 0, 0, 0)) {
    log_status(*c, create.status);
    return 0;
  }
  // The create may hand back an open file; this service only creates, so it is closed again.
  if (create.arb) fm_close_or_report(create.arb, 0, kModule, __LINE__);
  return 1;
}

uint32_t RT_SCRATCH(pcb*, std::span<const CallArg> args) {
  const auto c = file_call(args);
  if (!c || !start_log(*c)) return 0;
  NativeDescription d;
  if (!bld_native_fdb(&d, c->id, kFromDictionary, c->msg1, c->msg2)) return 0;
  // The size hint itself is not needed here; the lookup serves to refuse a file that SYSDIR does
  // not know.
  if (!sysdir_hint(*c)) return 0;
  if (!fm_scratch(d.fd, kScratchWhole)) {
    log_status(*c, d.fd.status);
    return 0;
  }
  return 1;
}

uint32_t RT_GET_PATH(pcb*, std::span<const CallArg> args) {
  const auto c = file_call(args);
  if (!c || !has_arg(args, 3) || !start_log(*c)) return 0;
  NativeDescription d;
  if (!bld_native_fdb(&d, c->id, kFromDictionary, c->msg1, c->msg2)) return 0;
  fdb fd = d.fd;
  if (!fm_open(fd, ctl.family_level, 0, 1, 15) || !fd.arb) {
    log_status(*c, fd.status);
    return 0;
  }
  txt_desc path;
  const bool found = fm_get_path(fd.arb, &path);
  if (found) {
    const CallArg& out = args[3];
    // The copy is bounded by the path, by 256 and by the caller's field. A 40-byte path in an
    // 80-byte field leaves 40 trailing blanks; a 300-byte path in that field is cut to 80. In a
    // field longer than 256, the bytes past 256 are not touched.
    const size_t n = std::min<size_t>({path.len, kPathMax, out.length});
    std::memset(out.address, ' ', std::min<size_t>(out.length, kPathMax));
    std::memcpy(out.address, path.text, n);
  } else {
    log_status(*c, fd.arb->status);
  }
  // Reached whether or not the path was found, and only after the failure status has been read
  // from the access block.
  fm_close_or_report(fd.arb, kCloseKeep, kModule, __LINE__);
  return found ? 1 : 0;
}

}  // namespace vorn
