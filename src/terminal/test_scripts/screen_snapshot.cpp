/*
 * Saves the visible screen as numbered text files in test mode. Recording writes to the expect
 * directory and other runs to actual, so files with the same number belong together.
 */
#include "terminal/test_scripts/screen_snapshot.h"

#include <cstdio>

#include "core/file_paths.h"
#include "terminal/screen/screen_image.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/screen/window_hooks.h"

namespace vorn {

namespace {

uint32_t g_count = 0;

}  // namespace

std::string tm_snapshot_path(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "screen.%03u", number);
  return tm_test_dir() + (tm_script_recording() ? "/expect/" : "/actual/") + name;
}

uint32_t tm_snapshot_count() { return g_count; }
void tm_reset_snapshots() { g_count = 0; }

bool tm_snapshot() {
  if (!tm_test_mode()) return false;
  // The number is used up even when writing fails, so later snapshots keep their places.
  const std::string path = tm_snapshot_path(g_count++);
  if (!ss_mkpath(path.c_str())) return false;
  std::FILE* file = tm_fopen(path.c_str(), "we");
  if (!file) return false;
  const std::string screen = tm_shown_screen();
  const bool written = std::fwrite(screen.data(), 1, screen.size(), file) == screen.size();
  // The close comes first in the test so that it also happens after a short write; it can itself
  // fail when buffered data is written out.
  return std::fclose(file) == 0 && written;
}

}  // namespace vorn
