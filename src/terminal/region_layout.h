// Where a window's regions lie on its surface, as the screen composition
// draws them: each placed region's rectangle and, per grid column, the
// fill mark below its last region (rows from there to the window's bottom
// are empty).
#pragma once

#include "terminal/windows.h"

namespace vorn {

// Recomputes the rectangles of the window's placed regions and its fill
// marks {first empty row, first column of the grid column}, in window
// coordinates, and marks the window's layout recomputed.
void reset_wnd(wnd* window);

}  // namespace vorn
