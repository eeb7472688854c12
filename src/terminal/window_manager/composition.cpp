#include "terminal/window_manager/composition.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/control_block.h"
#include "core/error_report.h"
#include "terminal/window_manager/rect_file.h"
#include "terminal/window_manager/region_drawing.h"
#include "terminal/window_manager/region_layout.h"
#include "terminal/window_manager/screen_updates.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

uint32_t id_of(const srf* s) { return s ? s->id : 0; }

// A rect piece as a screen piece of a kind, shown where it lies.
ScreenPiece piece_of(const RectPiece& rect, uint8_t kind) {
  ScreenPiece piece;
  piece.owner = rect.owner;
  piece.top = rect.top, piece.left = rect.left, piece.bottom = rect.bottom, piece.right = rect.right;
  piece.changed = rect.changed;
  piece.kind = kind;
  piece.screen_top = rect.top, piece.screen_left = rect.left;
  piece.screen_bottom = rect.bottom, piece.screen_right = rect.right;
  return piece;
}

// Cuts a piece to rows 1..rows and columns 1..columns of where it lies.
bool cut_piece(ScreenPiece* piece, int32_t rows, int32_t columns) {
  piece->bottom = std::min(piece->bottom, rows);
  piece->right = std::min(piece->right, columns);
  piece->screen_bottom = piece->bottom, piece->screen_right = piece->right;
  return piece->top <= piece->bottom && piece->left <= piece->right;
}

// A back-surface rectangle moved to front coordinates (front = back + pan),
// clamped so that no coordinate overflows.
RectPiece to_front(RectPiece rect, const srf* back) {
  auto shift = [](int32_t v, int32_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
  };
  rect.top = shift(rect.top, back->pan_row);
  rect.bottom = shift(rect.bottom, back->pan_row);
  rect.left = shift(rect.left, back->pan_col);
  rect.right = shift(rect.right, back->pan_col);
  return rect;
}

// Clears the changed flags of a surface's visible rectangles.
void clear_rect_changes(srf* s) {
  for (RectPiece rect : rect_hidden_under(s->rect_file, 0)) {
    if (!rect.changed) continue;
    rect.changed = false;
    rect_rewrite(s->rect_file, rect);
  }
}

bool needs_rebuild(const WmComposition& c, const srf* front, const srf* back) {
  if (!c.composed || c.composed_front != id_of(front) || c.composed_back != id_of(back)) return true;
  if (back && (back->pan_row != c.composed_pan_row || back->pan_col != c.composed_pan_col)) return true;
  for (const srf* s : {front, back, static_cast<const srf*>(c.status_surface)})
    if (s && s->changed) return true;
  return false;
}

bool write_status_pieces(WmComposition& c, bool redraw_all) {
  srf* status = c.status_surface;
  if (!status) return true;
  for (const RectPiece& rect : rect_hidden_under(status->rect_file, 0)) {
    if (rect.top > kWmStatusRows) break;
    ScreenPiece piece = piece_of(rect, kPieceStatus);
    if (!cut_piece(&piece, kWmStatusRows, kWmScreenColumns)) continue;
    piece.changed = piece.changed || redraw_all;
    piece.screen_top += kWmProcessRows;
    piece.screen_bottom += kWmProcessRows;
    if (!trect_write(c.trect_file, piece)) return false;
  }
  clear_rect_changes(status);
  return true;
}

WmComposition& composition_state() {
  static WmComposition composition;
  return composition;
}

}  // namespace

WmComposition& wm_composition() {
  WmComposition& c = composition_state();
  if (!c.trect_file) c.trect_file = trect_create(ctl.sys_level);
  return c;
}

void wm_reset_composition() { composition_state() = WmComposition{}; }

void wm_forget_surface(const srf* surface) {
  WmComposition& c = composition_state();
  if (c.front == surface) c.front = nullptr;
  if (c.back == surface) c.back = nullptr;
  if (c.status_surface == surface) c.status_surface = nullptr;
  if (c.composed_front == id_of(surface) || c.composed_back == id_of(surface)) c.composed = false;
}

bool bld_log_trect(ScreenPiece piece, srf* back) {
  arb* file = wm_composition().trect_file;
  if (!cut_piece(&piece, kWmProcessRows, kWmScreenColumns)) return true;
  // A front window, or nothing behind: the piece shows as it is. (A front
  // window covers whatever the back surface holds there, so it is kept in
  // one piece rather than cut along the back surface's rectangles.)
  if (!back || piece.owner != 0) {
    piece.kind = kPieceFront;
    return trect_write(file, piece);
  }
  RectPiece front_area;
  front_area.top = piece.top, front_area.left = piece.left, front_area.bottom = piece.bottom,
  front_area.right = piece.right;
  for (const RectPiece& rect : rect_hidden_under(back->rect_file, 0)) {
    RectPiece shown;
    if (!rect_overlap(to_front(rect, back), front_area, &shown)) continue;
    ScreenPiece out = piece;
    out.changed = piece.changed || rect.changed;
    out.screen_top = shown.top, out.screen_left = shown.left;
    out.screen_bottom = shown.bottom, out.screen_right = shown.right;
    out.top = shown.top, out.left = shown.left, out.bottom = shown.bottom, out.right = shown.right;
    if (rect.owner != 0) {
      // A back window, in back-surface coordinates.
      out.kind = kPieceBack;
      out.owner = rect.owner;
      out.top -= back->pan_row, out.bottom -= back->pan_row;
      out.left -= back->pan_col, out.right -= back->pan_col;
    } else {
      out.kind = kPieceFront;
    }
    if (!trect_write(file, out)) {
      err_report(file->status, "bld_log_trect() - write failed", "WM1", __LINE__);
      return false;
    }
  }
  return true;
}

bool bld_trect(srf* front, srf* back) {
  WmComposition& c = wm_composition();
  if (!c.trect_file) return false;
  if (!needs_rebuild(c, front, back)) return true;
  // Everything is drawn again when what the screen shows is another
  // surface, or the back surface at another offset: the pieces' own changed
  // flags only tell what changed on the surfaces shown before.
  const bool redraw_all = !c.composed || c.composed_front != id_of(front) || c.composed_back != id_of(back) ||
                          (back && (back->pan_row != c.composed_pan_row || back->pan_col != c.composed_pan_col));
  const bool first = !c.composed;
  if (!trect_delete_all(c.trect_file)) return false;
  bool ok = true;
  if (!front) {
    ScreenPiece area;
    area.bottom = kWmProcessRows, area.right = kWmScreenColumns;
    area.changed = redraw_all;
    ok = bld_log_trect(area, back);
  } else {
    for (const RectPiece& rect : rect_hidden_under(front->rect_file, 0)) {
      if (rect.top > kWmProcessRows) break;
      if (rect.left > kWmScreenColumns) continue;
      ScreenPiece piece = piece_of(rect, kPieceFront);
      piece.changed = piece.changed || redraw_all;
      if (!(ok = bld_log_trect(piece, back))) break;
    }
    clear_rect_changes(front);
  }
  if (back) clear_rect_changes(back);
  ok = ok && write_status_pieces(c, first);
  c.front = front, c.back = back;
  c.composed_front = id_of(front), c.composed_back = id_of(back);
  c.composed_pan_row = back ? back->pan_row : 0;
  c.composed_pan_col = back ? back->pan_col : 0;
  c.composed = ok;
  for (srf* s : {front, back, c.status_surface})
    if (s) s->changed = false;
  return ok;
}

bool upd_scr(srf* front, srf* back) {
  if (!bld_trect(front, back)) return false;
  WmComposition& c = wm_composition();
  const std::vector<ScreenPiece> pieces = trect_all(c.trect_file);
  std::map<uint32_t, std::vector<ScreenPiece>> pieces_of_window;
  for (const ScreenPiece& piece : pieces) pieces_of_window[piece.owner].push_back(piece);
  std::vector<wnd*> drawn;
  for (const ScreenPiece& piece : pieces) {
    wnd* window = piece.owner ? wm_window(piece.owner) : nullptr;
    if (window && std::find(drawn.begin(), drawn.end(), window) == drawn.end()) {
      // First sight of the window in this update: its layout, and its moved
      // regions scrolled over all it shows before any of it is drawn.
      if (window->flags & kWndLayoutChanged) reset_wnd(window);
      drawn.push_back(window);
      const srf* surface = piece.kind == kPieceStatus ? c.status_surface : piece.kind == kPieceBack ? back : front;
      ScreenPiece whole;
      if (window_shown_whole(pieces_of_window[piece.owner], window, surface, &whole))
        scroll_moved_regions(whole, window);
      else
        forget_moved_regions(window);
    }
    if (piece.changed)
      wm_screen_updates().clear_area(piece.screen_top, piece.screen_left, piece.rows(), piece.columns(), kScrollUp,
                                     -1);
    else if (window)
      clear_emptied_columns(piece, window);
    if (window) draw_window_piece(piece, window);
  }
  for (ScreenPiece piece : pieces) {
    if (!piece.changed) continue;
    piece.changed = false;
    trect_rewrite(c.trect_file, piece);
  }
  for (wnd* window : drawn) finish_drawing(window);
  return true;
}

}  // namespace vorn
