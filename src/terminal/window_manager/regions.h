// Regions of a window: writing, deleting and selecting them, and their
// layout in the window's grid for each scroll type:
//   0  one region; writing a region replaces the previous one
//   1  equal cells, filled down each grid column, then the next column
//   2  equal cells, filled across each grid row, then the next row
//   3  regions of their own heights stacked down each grid column; one that
//      does not fit starts the next column
//   4  as 3, but a region may run past the window's bottom and go on at the
//      top of the next column
// Every operation works on the window's region number and leaves a message
// number in the window's status when it fails (0 after a success).
#pragma once

#include <cstdint>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "terminal/window_manager/item.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// Statuses left in a window.
constexpr uint32_t kStatusChrFileEnded = 100000;
constexpr uint32_t kStatusChrItemMissing = 100010;
constexpr uint32_t kStatusChrStartsOutside = 100020;
constexpr uint32_t kStatusChrEndsOutside = 100030;
constexpr uint32_t kStatusNoSuchRegion = 200780;

// Adds a region after the current one with the window's text size (0: the
// region's) from text, rows after rows, or blank without text; then applies
// the characteristic records (36-byte chr) of chr_file when one is given.
// Text larger than the region is reported and only the part that fits is
// copied.
bool wm_write_reg(wnd* window, const char* text, arb* chr_file);
// The same, placing the item images on the new region first (an image that
// does not lie in the region is skipped with status 101880 or 101900), so
// that the characteristics can name the items.
bool wm_write_reg(wnd* window, const char* text, std::vector<ItemImage>* items, arb* chr_file);
// Deletes the regions from the window's region number to last (0: that
// one only; below it: from last up to it).
bool wm_del_reg(wnd* window, uint16_t last);
// Makes the region of the window's region number current.
bool SET_CUR_REG(wnd* window);
// The region of a number, or null.
reg* find_treg(wnd* window, uint16_t number);
// The region under a window-relative position and the position inside it:
// its number (made the window's region number) and the region row and
// column; false when no placed region lies there.
struct RegionPosition {
  reg* region = nullptr;
  uint16_t number = 0;
  int32_t row = 0, column = 0;
};
bool find_wreg(RegionPosition* out, int32_t row, int32_t column, wnd* window);
// The surface position of a position inside a placed region; false (and
// (0, 0)) for an unplaced region or a row outside what it shows.
bool wm_map_pos(int32_t* row, int32_t* col, int32_t region_row, int32_t region_col, const reg* region);
// The same; when the position is not shown, the window first scrolls so that
// the region shows the rows up to it.
bool wm_map_pos_scroll(int32_t* row, int32_t* col, int32_t region_row, int32_t region_col, reg* region);

}  // namespace vorn
