// Where the cursor of a show goes and where it ended, the panning of the
// back surface, and the look-ups by position (wm_locate, wm_get_ed) with the
// options that work on the item under the cursor.
#include <algorithm>
#include <limits>

#include "conversions/conversion_block.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/rect_file.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/trect_file.h"
#include "terminal/window_manager/window_manager_state.h"

namespace vorn {

namespace {

constexpr uint8_t kPanVerticalForbidden = 2;  // bit of ctl.pan_mode

// Answers null both for a mode that names no surface and for a surface the show does not have;
// find_titm takes either as no item under the cursor.
srf* surface_of_kind(const ShowBlock* show, uint8_t kind) {
  switch (kind) {
    case kCursorFront: return show->front;
    case kCursorBack: return show->back;
    case kCursorStatus: return wm_composition().status_surface;
    default: return nullptr;
  }
}

// The cursor mode of the surface a window lies on.
uint8_t kind_of_surface(const ShowBlock* show, const srf* surface) {
  // The null test comes first because show->back may be null too, and two nulls must not count as
  // a match. A surface that is neither the back nor the status surface is taken as the front.
  if (surface && surface == show->back) return kCursorBack;
  if (surface && surface == wm_composition().status_surface) return kCursorStatus;
  return kCursorFront;
}

// The position pair of the cursor block for a surface kind.
void set_pair(CursorBlock* c, uint8_t kind, int32_t row, int32_t col) {
  if (kind == kCursorBack) c->back_row = row, c->back_col = col;
  else if (kind == kCursorStatus) c->status_row = row, c->status_col = col;
  else c->front_row = row, c->front_col = col;
}

// Pans the back surface so that the cursor's back position stays inside the
// margins; the cursor then stands at the resulting screen position.
void keep_in_margins(const ShowBlock* show, CursorBlock* c) {
  srf* back = show->back;
  // Screen position = back position + pan, so back row 35 with pan -25 stands at screen row 10.
  // Without a back surface the pan counts as 0.
  const int32_t R = wm_state().rows, C = wm_state().cols;
  const int32_t pan_row = back ? back->pan_row : 0, pan_col = back ? back->pan_col : 0;
  int32_t r = c->back_row + pan_row, col = c->back_col + pan_col;
  int32_t dr = 0, dc = 0;
  // The bottom margin and target count from R - 3, the last row above the status rows. With R =
  // 24, bottom margin 0 and bottom target -5, a cursor at row 25 gives dr = -5 - 25 - 3 + 24 = -9
  // and lands on row 16. The max and min keep a target from lying outside its own margin.
  if (r < show->top_margin) dr = std::max(show->top_target, show->top_margin) - r;
  else if (r < R + show->bottom_margin - 3) dr = 0;
  else dr = std::min(show->bottom_target, show->bottom_margin) - r - 3 + R;
  // Columns work the same way but count from the full width C, since the status rows take no
  // columns.
  if (col < show->left_margin) dc = std::max(show->left_target, show->left_margin) - col;
  else if (col < C + show->right_margin) dc = 0;
  else dc = C + std::min(show->right_target, show->right_margin) - col;
  r += dr, col += dc;
  // The pan moves by the same amount as the cursor, so back position + pan still gives the new
  // screen position.
  if (back) back->pan_row += dr, back->pan_col += dc;
  c->front_row = r, c->front_col = col;
}

// The item under the cursor of the show's surface kind, and the position
// inside its region.
titm* find_titm(ShowBlock* show, wnd** window, RegionPosition* at) {
  // The row and column are in the coordinates of the surface named by cursor_mode, so mode and
  // position pairs must belong together, as upd_pos leaves them.
  int32_t row = 0, col = 0;
  switch (show->cursor_mode) {
    case kCursorFront: row = show->cursor.front_row, col = show->cursor.front_col; break;
    case kCursorBack: row = show->cursor.back_row, col = show->cursor.back_col; break;
    case kCursorStatus: row = show->cursor.status_row, col = show->cursor.status_col; break;
    default: sys_err("WM1", __LINE__, "find_titm() - unexpected case switch"); return nullptr;
  }
  srf* surface = surface_of_kind(show, show->cursor_mode);
  RectPiece piece;
  if (!surface || !find_rect(surface->rect_file, row, col, &piece) || piece.owner == 0) return nullptr;
  wnd* w = wm_window(piece.owner);
  if (!w || !find_wreg(at, row - w->top() + 1, col - w->left() + 1, w)) return nullptr;
  *window = w;
  // The window and region position are already filled in here even when no item is found, so
  // callers must test the returned item and not those.
  return wm_find_item(w, at->region, at->row, at->column);
}

// Item rows count from 1 within the region while row_bytes is indexed from 0. The flag is or-ed in
// so that other bits of the row byte survive.
void mark_item_rows(titm* item) {
  for (int32_t r = item->row; r <= item->last_row; ++r) item->region->row_bytes[size_t(r - 1)] |= kRowTextChanged;
}

// Rebuilds an alpha value from its display, keeping one blank of each run
// of blanks; other types convert the display back.
void redisplay(titm* item) {
  cnv& c = item->conversion;
  if (c.data_type == 1 || c.data_type == 2 || c.data_type == 13) {
    auto* value = reinterpret_cast<char*>(cv_data_addr(c));
    if (value) {
      // The value is blanked first because collapsing the blanks usually leaves it shorter, and
      // the tail must not keep old text.
      std::fill(value, value + c.stored_len, ' ');
      size_t out = 0;
      // The flag lives outside the row loop, so blanks ending one row and starting the next make a
      // single run. "AB   " followed by "  CD" becomes "AB CD".
      bool blank = false;
      for (int32_t r = 0; r < c.rows; ++r) {
        // A row_stride of 0 means the display rows follow each other without padding.
        const char* row = c.display + size_t(r) * (c.row_stride ? c.row_stride : size_t(c.columns));
        for (int32_t k = 0; k < c.columns && out < c.stored_len; ++k) {
          if (row[k] == ' ' && blank) continue;
          blank = row[k] == ' ';
          value[out++] = row[k];
        }
      }
    }
  } else {
    cv_to_int(c);
  }
  c.address_mode = 0;
  cv_to_ext(c);
}

}  // namespace

// Reduces the mode step by step: item, region or window becomes a surface position, a back
// position becomes a front one through the pan, and front or status gives the screen position
// stored in s.edit. The order of the tests matters, since each step sets the mode the next one
// looks at. On a bad window or region position the mode becomes kCursorStay and s.edit is left as
// it was.
void pos(ShowBlock* show, CursorBlock* c, uint8_t* mode) {
  WmState& s = wm_state();
  if (*mode == kCursorStay) return;
  int32_t row = show->front ? show->front->cursor_row : 1, col = show->front ? show->front->cursor_col : 1;
  if (*mode == kCursorItem || *mode == kCursorRegion || *mode == kCursorWindow) {
    wnd* w = c->window;
    if (!w || !w->surface) {
      sys_err("WM1", __LINE__, "pos() - invalid curs_reg");
      *mode = kCursorStay;
      return;
    }
    int32_t r = 0, k = 0;
    if (*mode == kCursorWindow) {
      // Both positions count from 1, hence the - 1: window row 1 of a window whose top is 5 is
      // surface row 5.
      r = w->top() + c->window_row - 1, k = w->left() + c->window_col - 1;
    } else {
      // The region comes from the window's region_number and not from the cursor block, so that
      // number must name the intended region before pos is called.
      reg* region = find_treg(w, w->region_number);
      const bool item = *mode == kCursorItem;
      if (!region || !wm_map_pos_scroll(&r, &k, item ? c->item_row : c->region_row, item ? c->item_col : c->region_col,
                                        region)) {
        sys_err("WM1", __LINE__, "pos() - bad position");
        *mode = kCursorStay;
        return;
      }
    }
    *mode = kind_of_surface(show, w->surface);
    // The mapped position is on the window's own surface, so it goes into the pair of that
    // surface, where the steps below read it.
    set_pair(c, *mode, r, k);
  }
  if (*mode == kCursorBackAtFront) {
    // Chooses the pan that shows the back position exactly at the front position, without regard
    // to the margins: front row 10 and back row 35 give pan -25.
    if (show->back) show->back->pan_row = c->front_row - c->back_row, show->back->pan_col = c->front_col - c->back_col;
    *mode = kCursorFront;
  }
  if (*mode == kCursorBack) {
    keep_in_margins(show, c);
    *mode = kCursorFront;
  }
  if (*mode == kCursorFront) {
    row = c->front_row, col = c->front_col;
  } else if (*mode == kCursorStatus) {
    // The status surface fills the last three screen rows, so on 24 rows status row 1 is screen
    // row 22. upd_pos does the reverse.
    row = c->status_row + s.rows - 3, col = c->status_col;
    if (show->back) show->back->cursor_row = show->back->cursor_col = 0;
  } else {
    sys_err("WM1", __LINE__, "pos()- invalid surface");
  }
  // The screen position is also kept in the front surface, where a later call picks up its
  // starting row and column.
  s.edit.row = row, s.edit.col = col;
  if (show->front) show->front->cursor_row = row, show->front->cursor_col = col;
}

// The reverse of pos: takes the screen position where the cursor ended, finds the piece shown
// there and fills all position pairs, the mode, and the window, region and item positions. It
// relies on the trect file matching what is on the screen.
void upd_pos(ShowBlock* show) {
  WmState& s = wm_state();
  // A clamped value of 0 is still no screen position; trect_find refuses it, and the cursor block
  // then stays unchanged.
  const int32_t row = std::clamp(s.edit.row, 0, s.rows), col = std::clamp(s.edit.col, 0, s.cols);
  CursorBlock& c = show->cursor;
  ScreenPiece piece;
  if (!trect_find(wm_composition().trect_file, row, col, &piece)) {
    err_report(0, "upd_pos() - missing trect", "WM1", __LINE__);
    return;
  }
  uint8_t kind = piece.kind;
  srf* located = nullptr;
  int32_t at_row = 0, at_col = 0;
  if (kind == kPieceStatus) {
    c.front_row = c.front_col = c.back_row = c.back_col = 0;
    c.status_row = row - s.rows + 3, c.status_col = col;
    located = wm_composition().status_surface;
    at_row = c.status_row, at_col = c.status_col;
  } else {
    c.front_row = row, c.front_col = col;
    c.back_row = c.back_col = 0;
    if (show->back) {
      // Undoes the pan: screen row 10 with pan -25 is back row 35.
      const int32_t br = row - show->back->pan_row, bc = col - show->back->pan_col;
      if (br >= 0 && bc >= 0) c.back_row = br, c.back_col = bc;
    }
    // Where the front shows only background, owner 0, the cursor is taken to be on the back
    // surface, provided there is a back position.
    if (kind != kPieceFront || (piece.owner == 0 && c.back_row != 0)) {
      kind = kCursorBack;
      located = show->back;
      at_row = c.back_row, at_col = c.back_col;
    } else {
      located = show->front;
      at_row = row, at_col = col;
    }
  }
  // The piece kind is stored directly as the cursor mode, so kPieceFront and kPieceStatus must
  // have the values of kCursorFront and kCursorStatus that find_titm switches on.
  show->cursor_mode = kind;
  if (!located || !wm_locate(located, at_row, at_col, &c)) {
    c.window = nullptr;
    c.window_row = c.window_col = c.region_row = c.region_col = c.item_row = c.item_col = 0;
  }
}

// Changes only the pan of the back surface; nothing is drawn here. Without a back surface, or with
// pan_mode 0, the call does nothing. Vertical codes are ignored when the forbidding bit is set,
// while horizontal ones still work.
void pan_scr(ShowBlock* show, uint32_t code) {
  if (ctl.pan_mode == 0 || !show->back) return;
  srf* back = show->back;
  const bool vertical = !(ctl.pan_mode & kPanVerticalForbidden);
  const int32_t R = wm_state().rows, C = wm_state().cols;
  const int32_t front_rows = show->front ? show->front->rows : R - 3;
  const int32_t front_cols = show->front ? show->front->columns : C;
  auto largest = [&](bool bottom) {
    int32_t most = 0;
    for (uint32_t id : back->windows) {
      const wnd* w = wm_window(id);
      const int32_t edge = w ? (bottom ? w->bottom : w->right) : 0;
      // A window reaching to kPlaneEnd has no real edge and would push the pan to the end of the
      // plane, so it is left out.
      if (edge != kPlaneEnd) most = std::max(most, edge);
    }
    return most;
  };
  int32_t& p = back->pan_row;
  int32_t& q = back->pan_col;
  switch (code) {
    case 10000: if (vertical) p = 0; break;
    // Brings the lowest window edge to one row above the bottom of the front area: with an edge at
    // 50 and 21 front rows the pan is -30, and row 50 shows at screen row 20. Code 10003 does the
    // same for columns.
    case 10001: if (vertical) p = -(largest(true) - front_rows + 1); break;
    case 10002: q = 0; break;
    case 10003: q = front_cols - largest(false) - 1; break;
    case 10004: if (vertical) p += 1; break;
    case 10005: if (vertical) p += int32_t(uint32_t(R) / 2); break;
    case 10006: if (vertical) p -= 1; break;
    case 10007: if (vertical) p -= int32_t(uint32_t(R) / 2); break;
    case 10008: q += 1; break;
    case 10009: q += int32_t(uint32_t(C) / 2); break;
    case 10010: q -= 1; break;
    case 10011: q -= int32_t(uint32_t(C) / 2); break;
    case 10012: break;
    default: sys_err("WM1", __LINE__, "pan_scr() - unexpected case switch"); break;
  }
  // A pan above 0 would leave empty space before the first back row or column. This also covers
  // windows smaller than the front: edge 10 with 21 rows gives 10, cut to 0.
  p = std::min(p, 0);
  q = std::min(q, 0);
}

// True means the position lies in the surface's rect file, not that a window was found: a
// background position answers true with a null window. Everything is cleared first, so levels not
// reached, such as the item, read as 0.
bool wm_locate(srf* surface, int32_t row, int32_t col, CursorBlock* out) {
  if (!surface) return sys_err("WM1", __LINE__, "wm_locate() - bad tsrf"), false;
  if (!out) return sys_err("WM1", __LINE__, "wm_locate() - bad curs"), false;
  out->window = nullptr;
  out->window_row = out->window_col = out->region_row = out->region_col = out->item_row = out->item_col = 0;
  RectPiece piece;
  if (!find_rect(surface->rect_file, row, col, &piece)) return false;
  if (piece.owner == 0) return true;
  wnd* w = wm_window(piece.owner);
  if (!w) return true;
  out->window = w;
  out->window_row = row - w->top() + 1, out->window_col = col - w->left() + 1;
  RegionPosition at;
  if (!find_wreg(&at, out->window_row, out->window_col, w)) {
    // Outside every region the window's number is reset, so no earlier region stays selected for a
    // later pos.
    w->region_number = 0;
    return true;
  }
  out->region_row = at.row, out->region_col = at.column;
  if (const titm* item = wm_find_item(w, at.region, at.row, at.column)) out->item_row = item->row, out->item_col = item->column;
  return true;
}

// The outputs are written only on success, and edited points into the item itself, so a store
// through it changes the item.
bool wm_get_ed(int32_t row, int32_t col, uint8_t** text, int32_t* length, uint8_t** edited) {
  ScreenPiece piece;
  if (!trect_find(wm_composition().trect_file, row, col, &piece)) {
    err_report(0, "wm_get_ed() - missing trect", "WM1", __LINE__);
    return false;
  }
  wnd* w = piece.owner ? wm_window(piece.owner) : nullptr;
  if (!w) return false;
  // The screen position on the piece's surface, then inside the window.
  const int32_t window_row = row - piece.row_offset() - w->top() + 1;
  const int32_t window_col = col - piece.column_offset() - w->left() + 1;
  RegionPosition at;
  CharRun run;
  if (!find_wreg(&at, window_row, window_col, w)) return false;
  // The run limits the length to the item's text, and the piece limits it to what is visible. With
  // screen_right 40, col 35, run.last 20 and region column 18, the length is min(5, 2) + 1 = 3.
  titm* item = wm_find_item(w, at.region, at.row, at.column, &run);
  if (!item) return false;
  *text = reinterpret_cast<uint8_t*>(at.region->row_text(at.row) + at.column - 1);
  *length = std::min(piece.screen_right - col, run.last - at.column) + 1;
  *edited = &item->edited;
  return true;
}

bool wm_item_option(ShowBlock* show, uint32_t code, CursorBlock* cursor, uint8_t* mode) {
  wnd* w = nullptr;
  RegionPosition at;
  titm* item = find_titm(show, &w, &at);
  if (!item) return false;
  // Position within the item, from 1: region row 4 in an item starting at row 3 is row 2.
  cnv_position inside{at.row - item->row + 1, at.column - item->column + 1};
  switch (code) {
    case kOptSplit: cv_txt_end(item->conversion, inside); break;
    case kOptPullText: cv_txt_pull(item->conversion, inside); break;
    case kOptRedisplay: redisplay(item); break;
    case kOptEndParagraph:
      // The position is read from inside after this call and turned back into region coordinates
      // for the cursor.
      cv_txt_put(item->conversion, inside);
      // The cursor goes after the paragraph's end, in the window.
      *mode = kCursorItem;
      cursor->window = w;
      cursor->item_row = inside.row + item->row - 1;
      cursor->item_col = inside.column + item->column - 1;
      break;
    default: return false;
  }
  // Reached only when an option was carried out; an unknown code returns before any row is marked.
  mark_item_rows(item);
  return true;
}

}  // namespace vorn
