/*
 * Holds the current and shadow images and, for each visible row, the span of columns changed since
 * the last flush. Row updates and scrolls write the planes and widen those spans through
 * tm_inval_cells; the flush reads the spans and resets them. What is shown is read through
 * shown_char, which combines the planes with the frame glyphs. Row updates and tm_clear_area take
 * positions from 1, the other functions from 0.
 */
#include "terminal/screen/screen_image.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "terminal/screen/attributes.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {

namespace {

ScreenImage g_screen;
ScreenImage g_shadow;
DirtyRow g_dirty[kScreenRows];
// Whether a row update has come since tm_start_screen; the first one takes over the terminal.
bool g_shown = false;

// Takes 64 bits so that an unsigned row or column too big for an int is cut to high instead of
// turning negative.
int clamp(int64_t value, int low, int high) { return static_cast<int>(std::clamp<int64_t>(value, low, high)); }

}  // namespace

void ScreenImage::clear() {
  std::memset(chars, ' ', sizeof chars);
  std::fill(std::begin(attrs), std::end(attrs), uint16_t{0});
  frame_items.clear();
  frame_items.reserve(kFrameItemRoom);
}

ScreenImage& tm_screen() { return g_screen; }
ScreenImage& tm_shadow() { return g_shadow; }

void tm_start_screen(TermDesc* desc) {
  g_screen.clear();
  g_shadow.clear();
  g_shown = false;
  // A terminal shown before (a login dialog's) still has what it showed:
  // every cell is drawn again at the next flush, not only those written.
  tm_inval_cells(0, 0, kScreenRows, kScreenCols);
  if (desc) {
    desc->instance = 0;
    std::memcpy(desc->term_type, ctl.term_type, sizeof desc->term_type);
    desc->screen_rows = desc->window_rows = kScreenRows;
    desc->screen_cols = desc->window_cols = kScreenCols;
    desc->first_row = desc->first_col = 0;
  }
}

// Parts outside the visible screen are cut off. A row keeps one span, not a set of cells: marking
// column 2 and then column 70 makes the flush redraw 2 to 70.
void tm_inval_cells(int row, int col, int rows, int cols) {
  const int r0 = std::max(row, 0), r1 = std::min(row + rows, kScreenRows);
  const int c0 = std::max(col, 0), c1 = std::min(col + cols, kScreenCols);
  // An empty range must not reach the min and max below: columns 5 to 5 would stretch a span of
  // 10-20 to 5-20.
  if (c0 >= c1) return;
  for (int r = r0; r < r1; ++r) {
    g_dirty[r].first = std::min(g_dirty[r].first, c0);
    g_dirty[r].last = std::max(g_dirty[r].last, c1 - 1);
  }
}

DirtyRow* tm_dirty_rows() { return g_dirty; }

void tm_clear_dirty() {
  // The default span, first 80 and last -1, is empty and lets the next min and max take over the
  // new columns as they are.
  for (DirtyRow& d : g_dirty) d = DirtyRow{};
}

namespace {

void write_text(int r, int c, const char* text, uint32_t len) {
  // A null text counts as length 0, and text that runs past column 79 is cut: at column 70 at most
  // 10 bytes are written.
  const int n = static_cast<int>(std::min<uint32_t>(text ? len : 0, static_cast<uint32_t>(kScreenCols - c)));
  uint8_t* cells = &g_screen.ch(r, c);
  // Text equal to what the row already holds is not marked, which spares the flush a redraw.
  if (n > 0 && std::memcmp(cells, text, static_cast<size_t>(n)) != 0) {
    std::memcpy(cells, text, static_cast<size_t>(n));
    tm_inval_cells(r, c, 1, n);
  }
}

void write_attributes(const RowUpdate& update, int r, int c, int n) {
  if (update.run_count == 0 || !update.runs) {
    // The end pointer is the spare column 80, so the fill stops after column 79.
    std::fill(&g_screen.attr(r, c), &g_screen.attr(r, kScreenCols), uint16_t{0});
    tm_inval_cells(r, c, 1, n);
    return;
  }
  for (uint32_t i = 0; i < update.run_count; ++i) {
    const AttrRun& run = update.runs[i];
    // A run's column counts from the left edge of the screen, not from the update's column: column
    // 11 with length 5 covers cells 10 to 14.
    const int start = clamp(run.col, 1, kScreenCols) - 1;
    const int len = std::min<int>(run.len, kScreenCols - start);
    const auto first = static_cast<uint16_t>(run.attr);
    const auto rest = static_cast<uint16_t>(first & ~kAttrFieldStart);
    bool changed = false;
    for (int k = 0; k < len; ++k) {
      uint16_t& cell = g_screen.attr(r, start + k);
      // Only the first cell of a run keeps the field start bit; otherwise a run of five cells
      // would look like five fields.
      const uint16_t want = k == 0 ? first : rest;
      changed |= cell != want;
      cell = want;
    }
    if (changed) tm_inval_cells(r, start, 1, len);
  }
}

}  // namespace

bool tm_upd_scr(const RowUpdate& update) {
  if (!g_shown) {
    // Showing comes before writing: the repaint in tm_show_window resets the changed spans, and
    // the cells written below must still be marked for the next flush.
    g_shown = true;
    tm_show_window();
  }
  int r = clamp(update.row, 1, kScreenRows) - 1;
  const int c = clamp(update.col, 1, kScreenCols) - 1;
  if (!update.desc && update.row >= kScreenRows) {
    // Line-mode output: the screen scrolls up and the line goes to row 23.
    tm_clear_area(nullptr, 1, 1, kScreenRows - 1, kScreenCols, kScrollUp, 1);
    tm_inval_cells(0, 0, kScreenRows, kScreenCols);
    // Index 22 is the row the scroll has just emptied. The last row, index 23, lies outside the
    // scrolled rectangle and stays as it is.
    r = kScreenRows - 2;
  }
  const int n = static_cast<int>(std::min<uint32_t>(update.text ? update.len : 0, static_cast<uint32_t>(kScreenCols - c)));
  write_text(r, c, update.text, update.len);
  write_attributes(update, r, c, n);
  return true;
}

namespace {

struct Rect {
  int row, col, rows, cols;
  bool contains(int r, int c) const { return r >= row && r < row + rows && c >= col && c < col + cols; }
};

}  // namespace

// Saves the rectangle, blanks it and puts each saved cell back at its shifted place. Working from
// a copy, it needs no special copying order for the four directions, and cells that nothing moves
// into are already blank.
void tm_clear_area(TermDesc*, int row, int col, int rows, int cols, int direction, int count) {
  Rect rect;
  // A position out of range moves to the nearest edge, and the size is then cut to what is left:
  // row 20 with 10 rows becomes index 19 with 5 rows.
  rect.row = std::max(std::min(row, kScreenRows) - 1, 0);
  rect.col = std::max(std::min(col, kScreenCols) - 1, 0);
  rect.rows = std::max(std::min(rows, kScreenRows - rect.row), 0);
  rect.cols = std::max(std::min(cols, kScreenCols - rect.col), 0);
  if (rect.rows == 0 || rect.cols == 0) return;

  std::vector<uint8_t> saved_chars(static_cast<size_t>(rect.rows * rect.cols));
  std::vector<uint16_t> saved_attrs(saved_chars.size());
  for (int r = 0; r < rect.rows; ++r) {
    for (int c = 0; c < rect.cols; ++c) {
      const size_t i = static_cast<size_t>(r * rect.cols + c);
      saved_chars[i] = g_screen.ch(rect.row + r, rect.col + c);
      saved_attrs[i] = g_screen.attr(rect.row + r, rect.col + c);
      g_screen.ch(rect.row + r, rect.col + c) = ' ';
      g_screen.attr(rect.row + r, rect.col + c) = 0;
    }
  }
  int dr = 0, dc = 0;
  // A count below 0 or above 79 counts as 80: everything moves out.
  const int shift = count < 0 || count > kScreenCols - 1 ? kScreenCols : count;
  switch (direction) {
    case kScrollUp: dr = -shift; break;
    case kScrollDown: dr = shift; break;
    case kScrollLeft: dc = -shift; break;
    case kScrollRight: dc = shift; break;
    default: return;
  }
  for (int r = 0; r < rect.rows; ++r) {
    for (int c = 0; c < rect.cols; ++c) {
      const int tr = rect.row + r + dr, tc = rect.col + c + dc;
      // A cell shifted over the edge is dropped, so nothing outside the rectangle changes.
      // Scrolling up by 1 loses the top row and leaves the bottom one blank; a count of 0 puts
      // every cell back in place.
      if (!rect.contains(tr, tc)) continue;
      const size_t i = static_cast<size_t>(r * rect.cols + c);
      g_screen.ch(tr, tc) = saved_chars[i];
      g_screen.attr(tr, tc) = saved_attrs[i];
    }
  }
  tm_inval_cells(rect.row, rect.col, rect.rows, rect.cols);
}

namespace {

// A frame glyph shows where the cell is free; a hidden cell shows a blank.
inline uint8_t shown_char(FrameGlyph glyph, int row, int col) {
  if (glyph != kGlyphNone) return static_cast<uint8_t>(frame_glyph_char(glyph));
  return attr_is_hidden(g_screen.attr(row, col)) ? ' ' : g_screen.ch(row, col);
}

}  // namespace

uint8_t tm_shown_char(int row, int col) { return shown_char(tm_frame_glyph(row, col), row, col); }

// Entry 0 of frame and chars belongs to column first, not to column 0.
void tm_shown_chars(int row, int first, int count, const FrameCell* frame, uint8_t* chars) {
  for (int i = 0; i < count; ++i) chars[i] = shown_char(frame[i].glyph, row, first + i);
}

std::string tm_shown_row(int row) {
  FrameCell frame[kScreenCols];
  uint8_t chars[kScreenCols];
  tm_frame_cells(row, 0, kScreenCols, frame);
  tm_shown_chars(row, 0, kScreenCols, frame, chars);
  return std::string(reinterpret_cast<const char*>(chars), kScreenCols);
}

std::string tm_shown_screen() {
  std::string text;
  for (int r = 0; r < kScreenRows; ++r) text += tm_shown_row(r) + "\n";
  return text;
}

}  // namespace vorn
