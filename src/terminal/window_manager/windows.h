// Windows: rectangles of a surface in which a process shows its regions.
// The newest window attached to a surface lies on top; the surface's rect
// file keeps the pieces a window hides so that they come back when it goes.
//
// Every window has a 32-bit id, handed out in creation order; records and
// keys name windows by id, never by address.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "terminal/window_manager/item.h"
#include "terminal/window_manager/region.h"

namespace vorn {

struct srf;
struct wnd;

// Status of a window that cannot be placed (top or left below 1).
constexpr uint32_t kStatusCannotPlace = 103300;

// Window flags.
constexpr uint8_t kWndLayoutChanged = 0x01;
constexpr uint8_t kWndLayoutRecomputed = 0x02;
constexpr uint8_t kWndInactive = 0x10;

// What a caller fills to make a window.
struct wm_attach_block {
  wnd* window = nullptr;  // out: the window made
  int32_t row = 0, column = 0;  // 0 centres, negative aligns with the bottom or right edge
  int32_t rows = 0, columns = 0;
  int32_t region_rows = 0, region_columns = 0;  // 0: the window's size
  uint8_t scroll_type = 0;
  uint8_t box = 0, rule = 0, third_frame = 0;
  uint32_t status = 0;  // out: why the window could not be placed
};

struct wnd {
  uint32_t id = 0;
  uint16_t region_number = 0;
  uint32_t text_rows = 0, text_columns = 0;
  uint16_t rows_wanted = 0;
  uint16_t region_count = 0;
  uint16_t last_placed_number = 0;
  uint16_t scroll_mark = 0;
  uint16_t shown_rows_of_last = 0;
  uint16_t free_rows = 0;
  uint8_t more_state = 0;
  uint32_t status = 0;
  wm_attach_block attach;  // as given; row and column replaced by the placed top and left
  int32_t bottom = 0, right = 0;
  uint8_t flags = 0;
  uint16_t grid_columns = 1, grid_rows = 1;
  int32_t virtual_rows = 0, virtual_columns = 0;
  uint16_t current_number = 0;
  reg* current_region = nullptr;
  reg* last_placed = nullptr;
  srf* surface = nullptr;
  arb* item_file = nullptr;
  arb* characteristic_file = nullptr;
  arb* characteristic_view = nullptr;
  uint32_t level = 0;
  // Per grid column, the fill marks the composition keeps {first empty row,
  // first column}, in window coordinates: as now and as last drawn.
  std::vector<std::pair<uint32_t, uint32_t>> fill_marks;
  std::vector<std::pair<uint32_t, uint32_t>> drawn_fill_marks;
  // The regions by number (element 0 is region 1), and the last region id.
  std::vector<std::unique_ptr<reg>> regions;
  uint32_t last_region_id = 0;
  // The items on its regions by id (the item file keys them by place).
  std::map<uint32_t, std::unique_ptr<titm>> items;
  uint32_t last_item_id = 0;

  int32_t top() const { return attach.row; }
  int32_t left() const { return attach.column; }
};

// Creates a window and, with a surface, attaches it. False with the
// block's status set when it cannot be placed.
bool wm_attach(wm_attach_block* block, srf* surface, uint32_t level);
// Attaches a window to a surface at {row, column}, detaching it first.
bool wm_reattach(wnd* window, srf* surface, int32_t row, int32_t column);
// Takes the window off its surface; with free set it is destroyed too.
bool wm_detach(wnd* window, bool free);
void wm_actv(wnd* window);
void wm_deactv(wnd* window);

// The window with an id, or null.
wnd* wm_window(uint32_t id);
// Every window, highest level first, the newest first within a level.
std::vector<wnd*> wm_all_windows();
// Forgets every window without detaching it: for an engine started afresh,
// whose pools (and the files in them) are gone.
void wm_forget_all_windows();

// The placed top-left corner of a rows x columns window asked for at
// {row, column} on a surface of surface_rows x surface_columns.
std::pair<int32_t, int32_t> wm_place(int32_t row, int32_t column, int32_t rows, int32_t columns,
                                     int32_t surface_rows, int32_t surface_columns);

}  // namespace vorn
