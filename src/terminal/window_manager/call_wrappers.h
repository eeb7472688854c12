// The window manager's calls in the form older callers take them: the
// object made, or null when it could not be made.
#pragma once

#include <cstdint>

#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// A surface request: its rows and columns (both 0: the default size).
struct wm_surface_request {
  int32_t rows = 0, columns = 0;
};

// wm_attach: the window made, or null (the block's status says why).
wnd* wm_attach_p(wm_attach_block* block, srf* surface, uint32_t level);
// wm_create_srf: the surface, or null.
srf* wm_create_srf_p(const wm_surface_request& request, uint32_t level);

}  // namespace vorn
