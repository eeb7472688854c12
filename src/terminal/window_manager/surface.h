// Surfaces: planes of rows and columns on which windows are attached. Each
// keeps its windows in attachment order (oldest first) and a rect file
// (terminal/window_manager/rect_file.h) that says which window shows where.
#pragma once

#include <cstdint>
#include <vector>

#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr int32_t kDefaultSurfaceRows = 21, kDefaultSurfaceColumns = 80;

struct srf {
  uint32_t id = 0;
  int32_t rows = 0, columns = 0;
  uint32_t level = 0;
  // Offset at which the surface shows as the back surface of a show:
  // 0 or negative (back row = screen row - pan row).
  int32_t pan_row = 0, pan_col = 0;
  // Where the cursor stood when the surface was last shown as the front
  // surface of a show (0, 0 before).
  int32_t cursor_row = 0, cursor_col = 0;
  bool changed = false;
  std::vector<uint32_t> windows;  // window ids, oldest first
  arb* rect_file = nullptr;
};

// A surface of rows x columns owned by level, or null (reported) when the
// size is below 1 or the rect file cannot be made. Rows and columns both 0
// ask for the default size: the screen above the window manager's status
// rows (21 x 80 before the screen is known).
srf* wm_create_srf(int32_t rows, int32_t columns, uint32_t level);
// Destroys the surface's windows, scratches its rect file and frees it.
void wm_destroy_srf(srf* surface);
// Every surface, highest level first, the newest first within a level.
std::vector<srf*> wm_all_surfaces();
// Forgets every surface without closing its work files: for an engine
// started afresh, whose pools (and the files in them) are gone.
void wm_forget_all_surfaces();

}  // namespace vorn
