#include "terminal/print_screen/print_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/control_block.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/process_spawn.h"
#include "platform/temp_file.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

namespace {

// The screen's rows into a new print file; false when it cannot be made
// (nothing is left behind then).
bool write_print_file(std::string* path) {
  std::FILE* f = create_temp_file("", "vornprt", path);
  if (!f) return false;
  const std::string screen = tm_shown_screen();
  const bool written = std::fwrite(screen.data(), 1, screen.size(), f) == screen.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(path->c_str());
    path->clear();
    return false;
  }
  return true;
}

// Where the script's words go: the system-error log, else nowhere.
std::string script_output() {
  const char* log = env_value(EnvVar::sys_err_log);
  return log ? log : "";
}

// Why the script did not print, for the note.
std::string failure_of(const ProgramOutcome& run) {
  if (!run.exited) return "winprint ended by a signal";
  return "winprint status " + std::to_string(run.status);
}

}  // namespace

PrintScreenOutcome tm_print_screen() {
  PrintScreenOutcome out;
  if (!write_print_file(&out.file)) {
    out.note = "Screen not printed: no print file could be made";
    return out;
  }
  const std::string data_path(ctl.data_path.text ? ctl.data_path.text : "", ctl.data_path.len);
  const std::string script = data_path + "/winprint";
  const ProgramOutcome run = run_program_quietly(script, {script, out.file}, script_output());
  if (!run.started) {
    std::remove(out.file.c_str());  // nobody will take it
    out.file.clear();
    out.note = "Screen not printed: winprint cannot be started (" + std::string(std::strerror(run.error)) + ")";
    return out;
  }
  out.printed = run.exited && run.status == 0;
  if (out.printed) {
    out.note = "Screen printed";
  } else if (path_exists(out.file.c_str())) {
    out.note = "Screen not printed (" + failure_of(run) + "): kept in " + out.file;
  } else {
    out.note = "Screen not printed (" + failure_of(run) + ")";
  }
  return out;
}

}  // namespace vorn
