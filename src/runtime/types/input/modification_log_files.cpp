// The files of the modification log: the STDMLOG work file an Input
// process writes its log into, the ELEMENT file the log reads the fields'
// display forms from, and the print of the log when the process ends.
#include <cstring>

#include "compiler/loader/compiled_process.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/process_types.h"
#include "runtime/types/input/modification_log.h"
#include "runtime/types/input/modification_log_record.h"

namespace vorn {


namespace {

constexpr const char* kModule = "IP";
constexpr uint8_t kReadOnly = 1, kFullAccess = 15, kFullShare = 15;
// The create: owner level in the first word, kept open, no directory
// entry and no structure checks (a work file of the run).
constexpr uint32_t kStdmlogCreate =
    fm_option::kOwnerLevel | fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory;
constexpr uint32_t kStdmlogSizeHint = 0;

}  // namespace

bool fd_stdmlog(fdb& fd, uint32_t first_word) {
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kMlogRec.size), 0, nullptr, 0);
  fd_name_user(fd, "0LA", "00", "STDMLOG", first_word);
  fd.options = fm_option::kOwnerLevel;
  return true;
}

bool ip_open_stdmlog(ProcessControl& p) {
  if (p.mod_log) {
    arb* old = p.mod_log;
    p.mod_log = nullptr;
    if (!fm_close(old, arb_mode::kRemoveFile))
      err_report(old->status, "runtime STDMLOG file close failed", kModule, __LINE__);
  }
  fdb fd;
  fd_stdmlog(fd, ctl.family_level);
  if (!fm_create(fd, ctl.family_level, kStdmlogSizeHint, kStdmlogCreate, kFullAccess, kFullShare)) {
    err_report(fd.status, "runtime STDMLOG file create failed", kModule, __LINE__);
    return false;
  }
  p.mod_log = fd.arb;
  return true;
}

bool ip_open_delem(ProcessControl& p) {
  if (p.elements) return true;
  const CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  arb* caps = em ? em->sub(SubFile::AP) : nullptr;
  const std::string_view appl = em ? em->text("primary_appl") : std::string_view("   ");
  std::array<uint8_t, kCap.size> cap{};
  if (!caps || !read_by_key(caps, 0, reinterpret_cast<const uint8_t*>(appl.data()), 3, cap.data(), kCap.size)) {
    if (caps) err_report(caps->status, "can't locate pcf cap", kModule, __LINE__);
    else sys_err(kModule, __LINE__, "can't locate pcf cap - the process has no compiled application records");
    return false;
  }
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + kCap.field("version").offset, 2);
  SysFileDesc d;
  if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver) ||
      !fm_open(d.fd, ctl.family_level, 0, kReadOnly, kFullShare)) {
    err_report(d.fd.status, "can't open pcf delem file", kModule, __LINE__);
    return false;
  }
  p.elements = d.fd.arb;
  return true;
}

namespace {

// Whether the log holds a line; it is left positioned at its first.
bool positioned_at_first_line(arb* log) {
  MlogImage line{};
  uint16_t length = 0;
  const bool has_line = start_at(log, 0, nullptr, 0) && read_next_into(log, line.data(), line.size(), &length);
  if (!has_line) {
    if (log->status != kFmNotFound) err_report(log->status, "runtime STDMLOG read failed", kModule, __LINE__);
    return false;
  }
  if (start_at(log, 0, nullptr, 0)) return true;
  err_report(log->status, "runtime STDMLOG start failed", kModule, __LINE__);
  return false;
}

}  // namespace

void ip_log_mod(ProcessControl& p) {
  // Only the process that owns its log prints it; a SUBPROCESS that logs
  // into its parent's leaves it to the parent.
  if (p.log_owner != &p || !p.mod_log || !positioned_at_first_line(p.mod_log)) return;
  if (process_types[kProcOutput].print_log(p) == result::kAbort) level_jump(result::kAbort);
}

}  // namespace vorn
