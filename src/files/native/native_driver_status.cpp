// The native driver's start-up, its vector, the map from record-file
// statuses to file-manager statuses with the out-of-space report and the
// fatal end of too many open files, and the
// statistics file.
//
// Statistics file (VORN_UNIXIO_STATS names it; created at start-up): when a
// physical file's entry is freed, one line
//   "%08d %08d %08d %08d %08d %08d %-80.80s\n"
// with its opens, reads, read-nexts, starts, writes, rewrites and path. With
// VORN_UNIXIO_PROCS set (any value), a line "Currently executing: <process
// name, 30 wide>" comes first whenever the current process changed since
// the last such line. At program exit a line "*" (with process lines on)
// and the lines of the entries still open end the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "core/exit_codes.h"
#include "core/process_request.h"
#include "files/native/native_driver_internal.h"
#include "files/status/file_status.h"
#include "platform/environment.h"

namespace vorn {

fms_vector u_vector;
NativeStatusWindow native_status_window;

namespace {

FILE* stats_file = nullptr;
bool process_lines = false;
char last_process[30] = {};
bool exit_handler_set = false;

void write_process_line() {
  if (!process_lines) return;
  const char* name = reinterpret_cast<const char*>(cur_proc) + kInvocReq.field("name").offset;
  if (std::memcmp(name, last_process, sizeof last_process) == 0) return;
  std::memcpy(last_process, name, sizeof last_process);
  std::fprintf(stats_file, "Currently executing: %-*.*s\n", 30, 30, last_process);
}

void write_remaining_statistics() {
  if (!stats_file) return;
  if (process_lines) std::fputs("*\n", stats_file);
  for (const u_pfile* entry : native_entries()) write_statistics(entry);
  std::fclose(stats_file);
  stats_file = nullptr;
}

void start_statistics() {
  if (stats_file) std::fclose(stats_file);
  stats_file = nullptr;
  std::memset(last_process, 0, sizeof last_process);
  const char* name = env_value(EnvVar::unixio_stats);
  process_lines = env_value(EnvVar::unixio_procs) != nullptr;
  if (!name || !*name) return;
  stats_file = std::fopen(name, "we");
  if (!stats_file) {
    sys_err(kUnixio, __LINE__, "u_init() - can't create statistics file %s", name);
    return;
  }
  if (!exit_handler_set) {
    std::atexit(write_remaining_statistics);
    exit_handler_set = true;
  }
}

// A write the file system had no room for. The change was put back whole
// (the rollback journal), so the data stay as they were: the caller gets
// the failed write and the process goes on.
void report_out_of_space(const arb* access) {
  const u_pfile* entry = access ? entry_of_arb(access) : nullptr;
  sys_err(kUnixio, __LINE__, "OUT OF SPACE while writing %s", entry ? entry->path : "<unknown>");
}

[[noreturn]] void out_of_files() {
  sys_err(kUnixio, __LINE__, "TOO MANY OPEN FILES, exiting");
  exit_with_code(-1);
}

uint32_t fm_status_of(uint16_t brf_status) {
  switch (brf_status) {
    case kBrfOk: return 0;
    case kBrfNotInUse: return kFmNotInUse;
    case kBrfExists: return kFmAlreadyCreated;
    case kBrfNoFile: return kFmFileNotFound;
    case kBrfWriteFailed: return kFmWriteFailed;
    case kBrfDenied: return kFmNoSpaceOrDenied;
    case kBrfSeekFailed:
    case kBrfNoMemory: return kFmOtherError;
    case kBrfUnavailable:
    case kBrfLockFailed: return kFmEndOfData;
    case kBrfEnd: return kFmNotFound;
    // A damaged record or index page is an error (its system-error line
    // names the file and the place), never the end of the file.
    case kBrfDamaged: return kFmOtherError;
    case kBrfNotFound:
    case kBrfDeleted: return kFmKeyNotFound;
    case kBrfDuplicate: return kFmDuplicateKey;
    case kBrfBadIndex: return kFmBadFormat;
    case kBrfHoldsLock: return kFmHeldTwice;
    case kBrfNewIndex:
    case kBrfNoIndex: return kFmNoSuchKey;
    case kBrfNoSpace: return kFmWriteFailed;
    default: return kFmOtherError;
  }
}

}  // namespace

uint32_t u_map_status(arb* access, uint16_t brf_status) {
  const uint32_t status = fm_status_of(brf_status);
  if (access) access->status = status;
  if (brf_status == kBrfNoSpace) report_out_of_space(access);
  if (brf_status == kBrfTooManyFiles) out_of_files();
  return status;
}

void write_statistics(const u_pfile* entry) {
  if (!stats_file) return;
  write_process_line();
  std::fprintf(stats_file, "%08d %08d %08d %08d %08d %08d %-80.80s\n", entry->opens, entry->reads, entry->rdnxts,
               entry->starts, entry->writes, entry->rewrites, entry->path);
  std::fflush(stats_file);
}

bool u_init() {
  // A start afresh (a child process starting the file manager again) forgets
  // the entries it inherited: their files belong to the other process.
  native_entries().clear();
  start_keeping_files();
  start_statistics();
  forget_current_file_met();
  u_vector = fms_vector{};
  u_vector.fms_bind = u_bind;
  u_vector.fms_alloc_fi = u_find_pfile;
  u_vector.fms_attach = u_new_strm;
  u_vector.fms_create = u_create;
  u_vector.fms_close = u_close;
  u_vector.fms_del = u_delete;
  u_vector.fms_detach = u_free_strm;
  u_vector.fms_unbind = u_unbind;
  u_vector.fms_free_id = u_free_pfile;
  u_vector.fms_exists = u_exists;
  u_vector.fms_get_path = u_get_path;
  u_vector.fms_open = u_open;
  u_vector.fms_rdnxt = u_rdnxt;
  u_vector.fms_read = u_read;
  u_vector.fms_release = u_release;
  u_vector.fms_copy_path = u_copy_path;
  u_vector.fms_rename = u_rename;
  u_vector.fms_rewrite = u_rewrite;
  u_vector.fms_scratch = u_scratch;
  u_vector.fms_start = u_start;
  u_vector.fms_write = u_write;
  brf_init();
  return true;
}

}  // namespace vorn
