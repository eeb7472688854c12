// Items of a window's regions, kept in the window's item file (a memory work
// file) with the items themselves held by the window by id.
//
// Item record (16 bytes, little-endian), key region, row, column ascending,
// unique:
//   0 u32 region id   4 i32 row   8 i32 column   12 u32 item id
//
// Each item's characteristic runs name it by id (terminal/window_manager/characteristics.h).
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/item.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// Statuses left in a window.
constexpr uint32_t kStatusItemFileEnded = 101870;
constexpr uint32_t kStatusItemStartsOutside = 101880;
constexpr uint32_t kStatusItemEndsOutside = 101900;
constexpr uint32_t kStatusNoSuchItem = 200730;

// An alpha item of one row at a column over a value of length characters,
// shown as it is stored.
ItemImage wm_alpha_item(int32_t column, void* value, uint16_t length);

// Places an item on the current region: its display points into the
// region's text, it is converted for display when the image asks, and its
// rectangle gets a run of attribute (under mask) and colour linked to it.
// False with status 101880 or 101900 when it does not lie in the region.
bool wm_insert_itm(wnd* window, const ItemImage* image, uint32_t attribute, uint32_t mask, uint8_t colour);
// Updates the stored item at the image's position (upd_titm), then, when
// mask or colour is given, its run with (attribute AND mask).
bool wm_upd_itm(wnd* window, ItemImage* image, uint32_t attribute, uint32_t mask, uint8_t colour);
// Removes the item at a position of the current region: its runs lose the
// mask's bits (and go when none is left and no colour is given), its text is
// blanked. False with status 200730 when there is no item there.
bool wm_remove_itm(wnd* window, int32_t row, int32_t column, uint32_t mask, uint8_t colour);
// Updates the current region's items from images and applies the chr
// records of chr_file (either may be null).
bool wm_upd_reg(wnd* window, std::vector<ItemImage>* images, arb* chr_file);

// The stored item of the current region at the image's position, updated
// from the image: with its convert flag the value addresses and change
// detection are taken over and the item is converted for display, its rows
// marked changed, and the change-detection word given back to the image.
// Null with status 200730 when there is none.
titm* upd_titm(wnd* window, ItemImage* image);

// The item that starts at a position of a region, or null.
titm* wm_item_at(wnd* window, const reg* region, int32_t row, int32_t column);
// The item whose characteristic run covers a position of a region, or null;
// the run in *run when given.
titm* wm_find_item(wnd* window, const reg* region, int32_t row, int32_t column, CharRun* run = nullptr);

// Window manager internals: places every image on the current region (as
// wm_write_reg does), and deletes a region's items.
void place_items(wnd* window, std::vector<ItemImage>& images);
void delete_region_items(wnd* window, uint32_t region_id);

}  // namespace vorn
