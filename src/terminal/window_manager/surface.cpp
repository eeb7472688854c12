/*
 * Creates, lists and destroys surfaces, which a single registry owns by id. The pointers handed
 * out stay valid until the surface is destroyed or all are forgotten.
 */
#include "terminal/window_manager/surface.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/control_block.h"
#include "core/error_report.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/rect_file.h"
#include "terminal/window_manager/work_files.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

struct SurfaceRegistry {
  uint32_t last_id = 0;
  std::map<uint32_t, std::unique_ptr<srf>> by_id;
};

SurfaceRegistry& surfaces() {
  static SurfaceRegistry registry;
  return registry;
}

}  // namespace

// Only both sizes 0 ask for the default; a single 0 is refused.
srf* wm_create_srf(int32_t rows, int32_t columns, uint32_t level) {
  if (rows == 0 && columns == 0) {
    // No size given: the screen above the status rows.
    rows = ctl.screen_rows > kWmStatusRows ? ctl.screen_rows - kWmStatusRows : kDefaultSurfaceRows;
    columns = ctl.screen_cols ? ctl.screen_cols : kDefaultSurfaceColumns;
  }
  if (rows < 1 || columns < 1) {
    sys_err("WM2", __LINE__, "wm_create_srf() - invalid surface size");
    return nullptr;
  }
  auto surface = std::make_unique<srf>();
  surface->id = ++surfaces().last_id;
  surface->rows = rows;
  surface->columns = columns;
  surface->level = level;
  surface->changed = true;
  // Made before the surface is registered, so on failure the surface is simply freed and only its
  // id is used up.
  surface->rect_file = wm_rect_create(surface->id, level);
  if (!surface->rect_file) return nullptr;
  srf* made = surface.get();
  surfaces().by_id[made->id] = std::move(surface);
  return made;
}

void wm_destroy_srf(srf* surface) {
  if (!surface) {
    sys_err("WM2", __LINE__, "wm_destroy_srf() - bad srf");
    return;
  }
  // Newest first, so that each detach has nothing left above it.
  const std::vector<uint32_t> attached = surface->windows;
  // Walks a copy, so changes to surface->windows during a detach cannot upset the loop.
  for (auto it = attached.rbegin(); it != attached.rend(); ++it) wm_detach(wm_window(*it), true);
  wm_forget_surface(surface);
  wm_scratch_work_file(surface->rect_file);
  // Must come last, as it frees the surface the steps above still use.
  surfaces().by_id.erase(surface->id);
}

void wm_forget_all_surfaces() { surfaces().by_id.clear(); }

std::vector<srf*> wm_all_surfaces() {
  std::vector<srf*> all;
  for (auto it = surfaces().by_id.rbegin(); it != surfaces().by_id.rend(); ++it) all.push_back(it->second.get());
  // The stable sort keeps the newest-first order within a level: ids 1, 2, 3 at levels 2, 1, 2
  // come out as 3, 1, 2.
  std::stable_sort(all.begin(), all.end(), [](const srf* a, const srf* b) { return a->level > b->level; });
  return all;
}

}  // namespace vorn
