/*
 * Saves the shown screen to a temporary file and starts the print script on it. The file outlives
 * a successful call; a failed write or start removes it.
 */
#include "terminal/print_screen.h"

#include <cstdio>

#include "core/control_block.h"
#include "platform/process_spawn.h"
#include "platform/temp_file.h"
#include "terminal/screen_image.h"

namespace vorn {

bool tm_print_screen(std::string* file) {
  std::string path;
  std::FILE* f = create_temp_file("", "vornprt", &path);
  if (!f) return false;
  const std::string screen = tm_shown_screen();
  const bool written = std::fwrite(screen.data(), 1, screen.size(), f) == screen.size();
  // The close is tested too, since buffered output may fail only when flushed there.
  if (std::fclose(f) != 0 || !written) {
    std::remove(path.c_str());
    return false;
  }
  if (file) *file = path;
  const std::string data_path(ctl.data_path.text ? ctl.data_path.text : "", ctl.data_path.len);
  const std::string script = data_path + "/winprint";
  if (spawn_program(script, {script, path}, true) > 0) return true;
  std::remove(path.c_str());  // nobody will take it
  return false;
}

}  // namespace vorn
