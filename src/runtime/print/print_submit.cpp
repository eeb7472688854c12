// Ending a print file: deleted when it is not to be printed, else its job
// file is written beside it and the print script is started for it.
#include <cstring>
#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_records.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "platform/process_spawn.h"
#include "runtime/print/job_file.h"
#include "runtime/print/print_control.h"
#include "runtime/print/print_location.h"
#include "runtime/print/print_manager.h"

namespace vorn {

namespace {

constexpr uint32_t kMostCopies = 254;

void clamp_settings(pm_req* req) {
  if (req->mode == 0 || req->mode > kPrintOnline) req->mode = kPrintHold;
  if (req->disposition == 0 || req->disposition > kPrintRequeue) req->disposition = kPrintScratch;
  if (req->copies == 0 || req->copies > kMostCopies) req->copies = 1;
}

// The user's name: the 80 characters after the user id in the session's
// USER record; blank without one.
std::string user_name() {
  const auto* record = static_cast<const uint8_t*>(ctl.user_rec);
  const auto& field = kUser.field("os_name");
  if (!record) return {};
  return std::string(reinterpret_cast<const char*>(record) + field.offset, field.length);
}

// The print script: VORN_PRT_SCRIPT, a name in the data root or an
// absolute path; "winprint" in the data root when it is not set.
std::string script_path() {
  const char* setting = env_text(EnvVar::prt_script);
  const std::string name = setting ? setting : "winprint";
  if (!name.empty() && name[0] == '/') return name;
  return print_data_root() + "/" + name;
}

bool write_job_file(const std::string& path, const std::string& text, int* error) {
  const int fd = file_open(path.c_str(), OpenMode::write | OpenMode::create | OpenMode::truncate, 0666);
  if (fd < 0) {
    *error = last_os_error().number;
    return false;
  }
  const bool written = file_write_full(fd, text.data(), text.size()) == static_cast<ByteCount>(text.size());
  *error = written ? 0 : last_os_error().number;
  if (file_close(fd) != 0 && *error == 0) *error = last_os_error().number;
  return *error == 0;
}

bool is_empty_file(const pm_ctl* control) {
  FileInfo info;
  return control->buffered == 0 && file_info(control->fd, &info) == 0 && info.size == 0;
}

// Starts the script on the print file and its job file, no shell between;
// it runs on by itself (its status is collected later, reap_children) and
// what it says goes to the system-error log, never across the screen.
// False (reported) when it cannot be started.
bool start_script(const std::string& script, const std::string& path) {
  const char* log = env_value(EnvVar::sys_err_log);
  if (spawn_program_quietly(script, {script, "-config=" + path + ".cfg", path}, log ? log : "") >= 0) return true;
  sys_err("PM", __LINE__, "pm_submit - print script %s cannot be started (%s); %s is kept", script.c_str(),
          os_error_text(last_os_error()), path.c_str());
  return false;
}

// The path as the user knows it: below the data root when it lies there.
std::string below_data_root(const std::string& path) {
  const std::string root = print_data_root() + "/";
  return path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
}

void tell(PrintHandOver* where, PrintHandOverKind kind, const std::string& path, const std::string& script,
          uint8_t mode) {
  if (!where) return;
  where->kind = kind;
  where->file = below_data_root(path);
  where->script = script.substr(script.rfind('/') + 1);
  where->mode = mode;
}

}  // namespace

bool pm_submit(pm_req* req, PrintHandOver* where) {
  clamp_settings(req);
  if (!req->ctl) {
    req->error = kPrintSubmitNoFile;
    return false;
  }
  (void)pm_write(req->ctl, nullptr, 0);
  if (req->disposition == kPrintSave && is_empty_file(req->ctl)) req->disposition = kPrintScratch;
  const std::string path = print_file_path(std::string_view(req->name, sizeof req->name));
  int write_error = 0;
  (void)release_print_control(req, &write_error);
  if (write_error == 0) write_error = req->write_error;
  if (write_error != 0) {
    // An incomplete print file is neither printed nor deleted: it stays for
    // whoever wants to see how far the report got.
    req->error = kPrintWriteError + static_cast<uint32_t>(write_error);
    sys_err("PM", __LINE__, "pm_submit - print file %s could not be written in full (%s); kept, not printed",
            path.c_str(), os_error_text(OsError{OsErrorKind::other, write_error}));
    return false;
  }
  if (path.empty()) {
    req->error = kPrintSubmitNoFile;
    return false;
  }
  if (req->print == 0) {
    if (remove_file(path.c_str()) != 0) {
      sys_err("PM", __LINE__, "pm_submit - print file %s cannot be deleted (%s)", path.c_str(),
              os_error_text(last_os_error()));
    }
    tell(where, PrintHandOverKind::deleted, path, "", req->mode);
    return true;
  }
  int job_error = 0;
  if (!write_job_file(path + ".cfg", job_file_text(*req, user_name()), &job_error)) {
    req->error = kPrintJobFileError + static_cast<uint32_t>(job_error);
    return false;
  }
  if (req->mode == kPrintKeep) {
    tell(where, PrintHandOverKind::kept, path, "", req->mode);
    return true;
  }
  // A script that cannot be started leaves the file kept, as KEEP does.
  const std::string script = script_path();
  const bool started = start_script(script, path);
  tell(where, started ? PrintHandOverKind::to_script : PrintHandOverKind::kept, path, script, req->mode);
  return true;
}

}  // namespace vorn
