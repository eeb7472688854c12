#include "runtime/report/output/report_work_files.h"

#include "core/error_report.h"
#include "core/file_description.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr uint8_t kFullAccess = 15, kFullShare = 15;
// The create: owner level in the first word, kept open, no directory entry
// and no structure checks: a work file of the run.
constexpr uint32_t kWorkFileCreate =
    fm_option::kOwnerLevel | fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory;

bool close_removing(arb*& access, const char* failure) {
  if (!access) return true;
  arb* old = access;
  access = nullptr;
  // Every stream: a standard process that read the file keeps its stream
  // open on the family level between the groups it prints, which would
  // keep the file (and its old records) alive for the next create.
  if (fm_close(old, arb_mode::kRemoveFile | arb_mode::kCloseAll) || old->status == kFmNoStream) return true;
  err_report(old->status, failure, kModule, __LINE__);
  return false;
}

}  // namespace

bool recreate_report_file(arb*& access, std::string_view name, uint16_t record_length, uint32_t level,
                          uint32_t size_hint, const char* failure, uint8_t organisation) {
  if (!close_removing(access, failure)) return false;
  fdb fd;
  fd_init(fd, kMemoryFile, record_length, 0, nullptr, 0);
  fd.org = organisation;
  fd_name_user(fd, "0LA", "00", name, level);
  fd.options = fm_option::kOwnerLevel;
  if (!fm_create(fd, level, size_hint, kWorkFileCreate, kFullAccess, kFullShare)) {
    err_report(fd.status, failure, kModule, __LINE__);
    return false;
  }
  access = fd.arb;
  return true;
}

void remove_report_file(arb*& access) { close_removing(access, "report work file close failed"); }

}  // namespace vorn
