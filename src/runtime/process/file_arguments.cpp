/*
 * Turns a file's control area into its main access block or its physical path, the path lookup
 * going through the access block, and hooks both routines into process_seams.
 */
#include "runtime/process/file_arguments.h"

#include "files/front/file_copies.h"
#include "interpreter/file_control_area.h"
#include "interpreter/interpreter_seams.h"

namespace vorn {

arb* file_argument_access(pcb*, uint8_t* file_area) {
  if (!file_area) return nullptr;
  return FileControl(file_area).main();
}

// The path is copied by its length, so it needs no terminator.
std::optional<std::string> file_argument_path(pcb* process, uint8_t* file_area) {
  arb* access = file_argument_access(process, file_area);
  txt_desc path;
  if (!access || !fm_get_path(access, &path) || !path.text) return std::nullopt;
  return std::string(path.text, path.len);
}

void install_file_arguments() {
  process_seams.file_access = file_argument_access;
  process_seams.file_path = file_argument_path;
}

}  // namespace vorn
