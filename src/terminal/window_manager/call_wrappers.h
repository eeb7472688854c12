// The window manager's attach in the form most callers want it: the window
// made, or null when it could not be made.
#pragma once

#include <cstdint>

#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// wm_attach: the window made, or null (the block's status says why).
wnd* wm_attach_p(wm_attach_block* block, srf* surface, uint32_t level);

}  // namespace vorn
