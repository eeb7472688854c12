// Where a window's regions lie on its surface, as the screen composition
// draws them: each placed region's rectangle and, per grid column, the
// fill mark below its last region (rows from there to the window's bottom
// are empty).
#pragma once

#include <vector>

#include "terminal/window_manager/windows.h"

namespace vorn {

// One visible part of a placed region on the surface. Most regions have
// one; in a type 4 window a region that runs past the window's bottom goes
// on at the top of the next grid column as a second part. Region row n of a
// part lies on surface row origin_row + n - 1 (the origin lies above the
// window when the region's first rows are hidden there).
struct RegionPart {
  int32_t origin_row = 0;
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  int32_t region_row(int32_t surface_row) const { return surface_row - origin_row + 1; }
  int32_t region_column(int32_t surface_column) const { return surface_column - left + 1; }
  bool contains(int32_t row, int32_t col) const { return row >= top && row <= bottom && col >= left && col <= right; }
};

// The visible parts of a region, from its place in the grid; none when it
// is not placed.
std::vector<RegionPart> region_parts(const wnd* window, const reg* region);

// Recomputes the rectangles of the window's placed regions (top is the
// first part's origin row, the rest its visible rectangle) and its fill
// marks {first empty row, first column of the grid column}, in window
// coordinates, and marks the window's layout recomputed.
void reset_wnd(wnd* window);

}  // namespace vorn
