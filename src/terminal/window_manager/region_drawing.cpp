#include "terminal/window_manager/region_drawing.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/error_report.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/rect_file.h"
#include "terminal/window_manager/screen_updates.h"

namespace vorn {

namespace {

RectPiece rect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  RectPiece r;
  r.top = top, r.left = left, r.bottom = bottom, r.right = right;
  return r;
}

RectPiece rect_of(const ScreenPiece& piece) { return rect(piece.top, piece.left, piece.bottom, piece.right); }
RectPiece rect_of(const RegionPart& part) { return rect(part.top, part.left, part.bottom, part.right); }

// Scrolls or clears (count -1) the part of area inside the piece; the part
// done in out. False when none of area lies in the piece.
bool move_area(const ScreenPiece& piece, const RectPiece& area, int direction, int count, RectPiece* out) {
  RectPiece cut;
  if (!rect_overlap(area, rect_of(piece), &cut)) return false;
  wm_screen_updates().clear_area(cut.top + piece.row_offset(), cut.left + piece.column_offset(), cut.rows(),
                                 cut.columns(), direction, count);
  if (out) *out = cut;
  return true;
}

// Marks the rows of the window's regions inside area (surface coordinates)
// to be drawn: they came into view or their cells were vacated.
void mark_area_changed(wnd* window, const RectPiece& area) {
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    for (const RegionPart& part : region_parts(window, r)) {
      RectPiece both;
      if (!rect_overlap(rect_of(part), area, &both)) continue;
      for (int32_t row = both.top; row <= both.bottom; ++row) {
        const int32_t n = part.region_row(row);
        if (n >= 1 && n <= r->rows) r->row_bytes[size_t(n - 1)] |= kRowTextChanged | kRowAttrChanged;
      }
    }
  }
}

bool drawn_as_now(const reg* r) {
  return r->drawn_grid_column == r->grid_column && r->drawn_top == r->top && r->drawn_left == r->left &&
         r->drawn_bottom == r->bottom && r->drawn_right == r->right;
}

// Windows of stacked regions and of cells down the columns: a region whose
// top moved within its grid column scrolls the column below it.
void scroll_vertically(const ScreenPiece& piece, wnd* window) {
  std::vector<int32_t> shift(window->grid_columns, 0);
  const int32_t window_top = window->top(), window_bottom = window->bottom;
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    if (!r->placed() || r->drawn_grid_column == 0) continue;
    if (r->grid_column != r->drawn_grid_column) {
      r->drawn_grid_column = 0;
      continue;
    }
    const size_t g = r->grid_column - 1u;
    const int32_t was_top = r->drawn_top + shift[g], moved = r->top - was_top;
    if (moved == 0) {
      if (r->bottom != r->drawn_bottom + shift[g]) {
        if (window->attach.scroll_type != 4) sys_err("WM1", __LINE__, "upd_scr() - impossible situation");
        r->drawn_grid_column = 0;
      }
      continue;
    }
    const RectPiece column = rect(std::max(std::min(was_top, r->top), window_top), r->left, window_bottom, r->right);
    const int32_t by = std::abs(moved);
    RectPiece done;
    if (move_area(piece, column, moved > 0 ? kScrollDown : kScrollUp, by, &done)) {
      // What scrolled in at the other end was not on the screen: draw it.
      const RectPiece vacated = moved > 0 ? rect(done.top, done.left, std::min(done.bottom, done.top + by - 1), done.right)
                                          : rect(std::max(done.top, done.bottom - by + 1), done.left, done.bottom, done.right);
      mark_area_changed(window, vacated);
    }
    shift[g] += moved;
    uint32_t& mark = window->drawn_fill_marks[g].first;
    mark = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{mark} + moved, 1, window->attach.rows + 1));
  }
}

// Windows of cells across the rows: a region still in its row but at
// another column scrolls the row of cells right of it.
void scroll_horizontally(const ScreenPiece& piece, wnd* window) {
  std::map<int32_t, int32_t> shift;  // by row
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    if (!r->placed() || r->drawn_grid_column == 0) continue;
    if (r->top != r->drawn_top || r->bottom != r->drawn_bottom) {
      r->drawn_grid_column = 0;
      continue;
    }
    const int32_t was_left = r->drawn_left + shift[r->top], moved = r->left - was_left;
    if (moved == 0) continue;
    const RectPiece cells = rect(r->top, std::min(was_left, r->left), r->bottom, window->right);
    const int32_t by = std::abs(moved);
    RectPiece done;
    if (move_area(piece, cells, moved > 0 ? kScrollRight : kScrollLeft, by, &done)) {
      const RectPiece vacated = moved > 0 ? rect(done.top, done.left, done.bottom, std::min(done.right, done.left + by - 1))
                                          : rect(done.top, std::max(done.left, done.right - by + 1), done.bottom, done.right);
      mark_area_changed(window, vacated);
    }
    shift[r->top] += moved;
  }
}

// What of a surface the screen shows, in the surface's coordinates.
RectPiece shown_area(const ScreenPiece& piece, const srf* surface) {
  if (piece.kind == kPieceStatus) return rect(1, 1, kWmStatusRows, kWmScreenColumns);
  if (piece.kind == kPieceBack)
    return rect(1 - surface->pan_row, 1 - surface->pan_col, kWmProcessRows - surface->pan_row,
                kWmScreenColumns - surface->pan_col);
  return rect(1, 1, kWmProcessRows, kWmScreenColumns);
}

}  // namespace

bool window_shown_whole(const std::vector<ScreenPiece>& pieces, const wnd* window, const srf* surface,
                        ScreenPiece* whole) {
  if (!surface || pieces.empty()) return false;
  RectPiece visible;
  if (!rect_overlap(rect(window->top(), window->left(), window->bottom, window->right),
                    shown_area(pieces[0], surface), &visible))
    return false;
  // The pieces partition what the screen shows, so pieces inside the window
  // that are together as large as its visible part cover all of it.
  uint64_t area = 0;
  for (const ScreenPiece& piece : pieces) {
    if (piece.changed || piece.kind != pieces[0].kind) return false;
    area += uint64_t(piece.rows()) * uint64_t(piece.columns());
  }
  if (area != uint64_t(visible.rows()) * uint64_t(visible.columns())) return false;
  *whole = pieces[0];
  whole->top = visible.top, whole->left = visible.left, whole->bottom = visible.bottom, whole->right = visible.right;
  whole->screen_top = visible.top + pieces[0].row_offset();
  whole->screen_left = visible.left + pieces[0].column_offset();
  whole->screen_bottom = whole->screen_top + visible.rows() - 1;
  whole->screen_right = whole->screen_left + visible.columns() - 1;
  return true;
}

void scroll_moved_regions(const ScreenPiece& piece, wnd* window) {
  const uint8_t type = window->attach.scroll_type;
  // A region of a type 4 window may span two grid columns; moving it would
  // take two scrolls that depend on each other: draw it again instead.
  if (type == 4 && window->grid_columns > 1) return forget_moved_regions(window);
  if (type == 2) return scroll_horizontally(piece, window);
  scroll_vertically(piece, window);
}

void forget_moved_regions(wnd* window) {
  for (const auto& owned : window->regions)
    if (!drawn_as_now(owned.get())) owned->drawn_grid_column = 0;
}

void clear_emptied_columns(const ScreenPiece& piece, wnd* window) {
  const int32_t width = window->attach.region_columns;
  for (size_t g = 0; g < window->fill_marks.size(); ++g) {
    const auto now = int32_t(window->fill_marks[g].first), was = int32_t(window->drawn_fill_marks[g].first);
    if (now >= was) continue;
    const int32_t left = window->left() + int32_t(g) * width;
    move_area(piece, rect(window->top() + now - 1, left, window->top() + was - 2, left + width - 1), kScrollUp, -1,
              nullptr);
  }
}

void draw_window_piece(const ScreenPiece& piece, wnd* window) {
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    const bool all_rows = piece.changed || r->drawn_grid_column == 0;
    for (const RegionPart& part : region_parts(window, r)) {
      RectPiece overlap;
      if (rect_overlap(rect_of(part), rect_of(piece), &overlap))
        upd_rect(piece, window, r, part, overlap.top, overlap.left, overlap.bottom, overlap.right, all_rows);
    }
  }
}

void upd_rect(const ScreenPiece& piece, wnd* window, reg* region, const RegionPart& part, int32_t overlap_top,
              int32_t overlap_left, int32_t overlap_bottom, int32_t overlap_right, bool all_rows) {
  static std::vector<AttrRun> runs;  // one array, reused for every row
  const uint32_t mask = window->flags & kWndInactive ? ~kInactiveAttrBits : 0xFFFFFFFFu;
  const int32_t first = part.region_column(overlap_left), last = part.region_column(overlap_right);
  auto screen_column = [&](int32_t region_column) {
    return static_cast<uint16_t>(region_column - first + overlap_left + piece.column_offset());
  };
  // Columns without a run are sent with attribute 0, so that the row's
  // attributes are set over the overlap and nowhere else.
  auto add = [&](int32_t from, int32_t to, uint32_t attribute, uint8_t colour) {
    if (from <= to) runs.push_back({screen_column(from), static_cast<uint16_t>(to - from + 1), attribute, colour});
  };
  for (int32_t row = overlap_top; row <= overlap_bottom; ++row) {
    const int32_t n = part.region_row(row);
    if (n < 1 || n > region->rows || (!all_rows && region->row_bytes[size_t(n - 1)] == 0)) continue;
    runs.clear();
    int32_t next = first;
    for (const CharRun& run : wm_row_runs(window, region, n)) {
      if (run.last < first || run.first > last) continue;
      const int32_t from = std::max(run.first, first), to = std::min(run.last, last);
      add(next, from - 1, 0, 0);
      uint32_t attribute = run.attribute & mask;
      if (run.first < first) attribute &= ~kRunFieldStartBit;
      add(from, to, attribute, run.colour);
      next = to + 1;
    }
    add(next, last, 0, 0);
    RowUpdate update;
    update.len = static_cast<uint32_t>(last - first + 1);
    update.text = region->row_text(n) + (first - 1);
    update.row = static_cast<uint32_t>(row + piece.row_offset());
    update.col = screen_column(first);
    update.runs = runs.data();
    update.run_count = static_cast<uint32_t>(runs.size());
    if (!wm_screen_updates().send_row(update)) sys_err("WM1", __LINE__, "upd_rect() - tm_upd_scr failed");
  }
}

void finish_drawing(wnd* window) {
  window->flags &= static_cast<uint8_t>(~(kWndLayoutChanged | kWndLayoutRecomputed));
  window->drawn_fill_marks = window->fill_marks;
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    std::fill(r->row_bytes.begin(), r->row_bytes.end(), uint8_t{0});
    r->drawn_top = r->top, r->drawn_left = r->left, r->drawn_bottom = r->bottom, r->drawn_right = r->right;
    r->drawn_grid_column = r->grid_column;
  }
}

}  // namespace vorn
