/*
 * Creates windows, places them on surfaces and keeps track of what each one hides. A surface's
 * rect file holds rectangular pieces, each either visible (hidden_under 0) or marked with the id
 * of the window covering it. wm_attach registers a window and lets wm_reattach place it, where
 * make_rect splits the visible pieces it covers; wm_detach hands those pieces back through
 * restore_hidden. The registry owns the windows by id and lists the ids by level, and both must
 * agree, since the list is resolved through the ids.
 */
#include "terminal/window_manager/windows.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/error_report.h"
#include "terminal/window_manager/rect_file.h"
#include "terminal/window_manager/work_files.h"
#include "terminal/window_manager/surface.h"

namespace vorn {

namespace {

struct WindowRegistry {
  // Ids start at 1, which leaves 0 free to mean "not hidden" in the rect pieces. The counter is
  // not reset when all windows are forgotten, so old ids do not come back.
  uint32_t last_id = 0;
  std::map<uint32_t, std::unique_ptr<wnd>> by_id;
  std::vector<uint32_t> by_level;  // highest level first
};

WindowRegistry& registry() {
  static WindowRegistry windows;
  return windows;
}

// Compares the corners only. Equal corners mean the overlap is the whole piece, so its record can
// be rewritten with nothing left over to split off.
bool same_extent(const RectPiece& a, const RectPiece& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

RectPiece own_rectangle(const wnd* window) {
  RectPiece piece;
  piece.owner = window->id;
  piece.top = window->top();
  piece.left = window->left();
  piece.bottom = window->bottom;
  piece.right = window->right;
  piece.changed = true;
  return piece;
}

// Covers the visible pieces under the window and writes its own piece.
bool make_rect(wnd* window) {
  arb* file = window->surface->rect_file;
  const RectPiece own = own_rectangle(window);
  // A visible piece on rows 1 to 10 under a new window of the same width on rows 3 to 5 becomes a
  // covered piece on 3 to 5 and visible remainders on 1 to 2 and 6 to 10. The window's own piece
  // is written after the loop, so it never covers itself.
  for (const RectPiece& visible : rect_hidden_under(file, 0)) {
    RectPiece covered;
    if (!rect_overlap(visible, own, &covered)) continue;
    covered.hidden_under = window->id;
    if (same_extent(covered, visible)) {
      if (!rect_rewrite(file, covered)) return false;
      continue;
    }
    if (!rect_delete(file, visible) || !rect_write(file, covered)) return false;
    for (const RectPiece& part : rect_outside(visible, own))
      if (!rect_write(file, part)) return false;
  }
  return rect_write(file, own) && merge_rect(file);
}

// Gives the pieces hidden under the window to whatever lies over each of
// its own pieces, and deletes its own pieces.
bool restore_hidden(wnd* window) {
  arb* file = window->surface->rect_file;
  std::vector<RectPiece> pending = rect_hidden_under(file, window->id);
  for (const RectPiece& own : rect_owned_by(file, window->id)) {
    std::vector<RectPiece> still;
    for (const RectPiece& hidden : pending) {
      RectPiece shown;
      if (!rect_overlap(hidden, own, &shown)) {
        still.push_back(hidden);
        continue;
      }
      // The piece inherits what lies over the window here. If window 3 covers half of window 2 and
      // window 2 goes, what was under that half is now hidden under 3, and the rest gets 0 and is
      // visible.
      shown.hidden_under = own.hidden_under;
      // A piece that comes into view must be drawn; one that stays hidden keeps the mark it had.
      shown.changed = hidden.changed || own.hidden_under == 0;
      if (same_extent(shown, hidden)) {
        if (!rect_rewrite(file, shown)) return false;
        continue;
      }
      if (!rect_delete(file, hidden) || !rect_write(file, shown)) return false;
      for (const RectPiece& part : rect_outside(hidden, own)) {
        if (!rect_write(file, part)) return false;
        // Another piece of the window may lie over this remainder, so it is tried again in the
        // next round.
        still.push_back(part);
      }
    }
    pending = std::move(still);
    if (!rect_delete(file, own)) return false;
  }
  // The window's own pieces together make up its rectangle and all it hid lies inside, so nothing
  // should remain here.
  if (!pending.empty()) sys_err("WM2", __LINE__, "wm_detach - hidden piece outside its window");
  return merge_rect(file);
}

// The window's rows are drawn again at the next update (its attributes
// show differently when it becomes active or inactive).
void redraw_all_rows(wnd* window) {
  for (const auto& region : window->regions)
    for (uint8_t& row : region->row_bytes) row |= kRowAttrChanged;
}

void insert_by_level(wnd* window) {
  std::vector<uint32_t>& list = registry().by_level;
  // Stopping at an equal level puts the newest first among its equals: a new 3 in the list 5, 3, 3
  // goes in second place. Each listed id must still be registered, as the look-up is dereferenced.
  auto at = std::find_if(list.begin(), list.end(), [&](uint32_t id) { return wm_window(id)->level <= window->level; });
  list.insert(at, window->id);
}

}  // namespace

std::pair<int32_t, int32_t> wm_place(int32_t row, int32_t column, int32_t rows, int32_t columns,
                                     int32_t surface_rows, int32_t surface_columns) {
  // In a room of 24, a size of 5 is centred at 12 - 2 + 1 = 11 and aligned with the edge at 20. A
  // size of 30 gives -2 when centred, which wm_reattach refuses. How far below zero the request is
  // makes no difference.
  auto place = [](int32_t asked, int32_t size, int32_t room) {
    if (asked == 0) return room / 2 - size / 2 + 1;
    if (asked < 0) return room - size + 1;
    return asked;
  };
  return {place(row, rows, surface_rows), place(column, columns, surface_columns)};
}

wnd* wm_window(uint32_t id) {
  auto it = registry().by_id.find(id);
  return it == registry().by_id.end() ? nullptr : it->second.get();
}

void wm_forget_all_windows() {
  registry().by_id.clear();
  registry().by_level.clear();
}

// Returns a fresh vector, so a caller may destroy windows while walking it.
std::vector<wnd*> wm_all_windows() {
  std::vector<wnd*> all;
  for (uint32_t id : registry().by_level) all.push_back(wm_window(id));
  return all;
}

bool wm_attach(wm_attach_block* block, srf* surface, uint32_t level) {
  if (!block) {
    sys_err("WM2", __LINE__, "wm_attach() - bad wnd");
    return false;
  }
  if (block->rows < 1 || block->columns < 1) {
    sys_err("WM2", __LINE__, "wm_attach() - invalid window size");
    return false;
  }
  const int32_t region_rows = block->region_rows == 0 ? block->rows : block->region_rows;
  const int32_t region_columns = block->region_columns == 0 ? block->columns : block->region_columns;
  if (region_rows < 1 || region_columns < 1) {
    sys_err("WM2", __LINE__, "wm_attach() - invalid region size");
    return false;
  }
  auto window = std::make_unique<wnd>();
  window->id = ++registry().last_id;
  window->attach = *block;
  window->level = level;
  // A region larger than the window still makes one cell, never none.
  if (block->scroll_type != 0) {
    // The asked region size only sets the number of cells: 20 rows with regions of 6 give 3 cells.
    // Without a scroll type the grid stays one by one.
    window->grid_rows = static_cast<uint16_t>(std::max(1, block->rows / region_rows));
    window->grid_columns = static_cast<uint16_t>(std::max(1, block->columns / region_columns));
  }
  window->fill_marks.assign(window->grid_columns, {1, 1});
  window->drawn_fill_marks = window->fill_marks;
  wnd* made = window.get();
  registry().by_id[made->id] = std::move(window);
  block->window = made;
  if (surface && !wm_reattach(made, surface, block->row, block->column)) {
    // The status is copied out before the window is destroyed. The level list has no entry to
    // undo, because the window joins it only after it was placed.
    block->status = made->status;
    block->window = nullptr;
    registry().by_id.erase(made->id);
    return false;
  }
  wm_attach_block& a = made->attach;
  // The window is now shared out evenly among the cells: 20 rows in 3 cells give regions of 6 rows
  // and 18 virtual rows, with 2 left over.
  a.region_rows = a.rows / made->grid_rows;
  a.region_columns = a.columns / made->grid_columns;
  made->virtual_rows = a.region_rows * made->grid_rows;
  made->virtual_columns = a.region_columns * made->grid_columns;
  made->free_rows = static_cast<uint16_t>(a.rows * made->grid_columns);
  insert_by_level(made);
  return true;
}

bool wm_reattach(wnd* window, srf* surface, int32_t row, int32_t column) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_reattach  - bad  reg");
    return false;
  }
  if (!surface) {
    sys_err("WM2", __LINE__, "wm_reattach  - bad  srf");
    return false;
  }
  // The window stays registered with its regions. As it is taken off first, a failed placement
  // leaves it on no surface.
  if (window->surface) wm_detach(window, false);
  const auto [top, left] =
      wm_place(row, column, window->attach.rows, window->attach.columns, surface->rows, surface->columns);
  if (top < 1 || left < 1) {
    window->status = kStatusCannotPlace;
    return false;
  }
  window->attach.row = top;
  window->attach.column = left;
  // Bottom and right are inclusive: top 11 with 5 rows ends at 15. They and the surface must be
  // set before make_rect, which reads them.
  window->bottom = top + window->attach.rows - 1;
  window->right = left + window->attach.columns - 1;
  surface->changed = true;
  window->flags |= kWndLayoutChanged;
  surface->windows.push_back(window->id);
  window->surface = surface;
  window->status = 0;
  return make_rect(window);
}

bool wm_detach(wnd* window, bool free) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_detach() - bad reg");
    return true;
  }
  if (srf* surface = window->surface) {
    surface->changed = true;
    std::erase(surface->windows, window->id);
    // Needs the window's surface pointer and id to find its pieces, so the pointer is cleared only
    // afterwards.
    restore_hidden(window);
    window->surface = nullptr;
  }
  if (free) {
    std::erase(registry().by_level, window->id);
    for (arb* file : {window->item_file, window->characteristic_file})
      if (file) wm_scratch_work_file(file);
    // This destroys the window, so it comes last and the caller's pointer is dead from here on.
    registry().by_id.erase(window->id);
  }
  return true;
}

void wm_actv(wnd* window) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_actv  - bad  reg");
    return;
  }
  // Only a real change of state causes a redraw; activating an active window does nothing, and
  // wm_deactv mirrors this.
  if (window->flags & kWndInactive) {
    window->flags &= static_cast<uint8_t>(~kWndInactive);
    window->flags |= kWndLayoutChanged;
    redraw_all_rows(window);
  }
}

void wm_deactv(wnd* window) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_deactv  - bad  reg");
    return;
  }
  if (!(window->flags & kWndInactive)) {
    window->flags |= kWndInactive | kWndLayoutChanged;
    redraw_all_rows(window);
  }
}

}  // namespace vorn
