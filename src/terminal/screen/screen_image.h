// The screen image: what the terminal shows, as two planes.
//
// The character plane holds one Windows-1252 byte per cell and the attribute
// plane one 16-bit attribute (terminal/screen/attributes.h); both are 25 rows of 81
// cells, indexed row * 81 + column with rows 0-23 and columns 0-79 visible
// (the 25th row and 81st column are spare). The current image is what the
// window manager writes through row updates and scrolls; the shadow holds
// the character plane as it stood at the end of an earlier edit.
//
// Changed cells are remembered (the invalidation of a window) and shown by
// the next flush (terminal/screen/screen_output.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

constexpr int kScreenRows = 24;
constexpr int kScreenCols = 80;
constexpr int kPlaneRows = 25;
constexpr int kPlaneCols = 81;
constexpr int kFrameItemRoom = 20;

// A frame line or sunken area drawn around cells (the menu bar and frame
// module fills the list).
struct FrameItem {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  uint32_t flags = 0;
};

struct ScreenImage {
  uint8_t chars[kPlaneRows * kPlaneCols];
  uint16_t attrs[kPlaneRows * kPlaneCols];
  std::vector<FrameItem> frame_items;

  static constexpr int index(int row, int col) { return row * kPlaneCols + col; }
  uint8_t& ch(int row, int col) { return chars[index(row, col)]; }
  uint16_t& attr(int row, int col) { return attrs[index(row, col)]; }
  uint8_t ch(int row, int col) const { return chars[index(row, col)]; }
  uint16_t attr(int row, int col) const { return attrs[index(row, col)]; }
  // Every cell blank with attribute 0; the frame item list empty with room
  // for 20.
  void clear();
};

// The terminal descriptor the window manager keeps (the window's geometry).
struct TermDesc {
  uint32_t instance = 0;  // always 0
  char term_type[10] = {};
  uint32_t screen_rows = 0, screen_cols = 0;
  uint32_t first_row = 0, first_col = 0;
  uint32_t window_rows = 0, window_cols = 0;
};

// One run of equal attributes in a row update; columns from 1.
struct AttrRun {
  uint16_t col = 1;
  uint16_t len = 0;
  uint32_t attr = 0;  // low 16 bits used
  uint8_t spare = 0;
};

// One row for tm_upd_scr; rows and columns from 1. A null descriptor is
// line-mode output: a row of 24 or more scrolls the screen up.
struct RowUpdate {
  TermDesc* desc = nullptr;
  uint32_t len = 0;
  const char* text = nullptr;
  uint32_t row = 1;
  uint32_t col = 1;
  const AttrRun* runs = nullptr;
  uint32_t run_count = 0;
};

// Directions of tm_clear_area.
enum ScrollDirection : int { kScrollUp = 0, kScrollDown = 1, kScrollLeft = 2, kScrollRight = 3 };

ScreenImage& tm_screen();
ScreenImage& tm_shadow();

// Starts the images of a window being created (the window's creation,
// terminal/window/terminal_window.h, opens the backend first): clears both
// images, marks every cell for the next flush (a terminal already shown
// keeps what it showed until then) and fills the descriptor when one is
// given.
void tm_start_screen(TermDesc* desc);

// Writes one row of text and attributes into the planes; the first call
// shows the screen. True.
bool tm_upd_scr(const RowUpdate& update);

// Scrolls a rectangle of the planes by count rows or columns in a direction
// (position and size from 1, clamped to the screen); the vacated cells are
// blank with attribute 0, cells moved out of the rectangle are lost.
void tm_clear_area(TermDesc* desc, int row, int col, int rows, int cols, int direction, int count);

// Marks cells (all from 0) as changed, for the next flush.
void tm_inval_cells(int row, int col, int rows, int cols);

// What a cell shows: hidden input as a blank. Print screen and snapshots
// take the screen this way, so that a typed password appears nowhere.
uint8_t tm_shown_char(int row, int col);
// The same for a piece of a row, given the frame's cells of that piece
// (tm_frame_cells).
struct FrameCell;
void tm_shown_chars(int row, int first, int count, const FrameCell* frame, uint8_t* chars);
std::string tm_shown_row(int row);
// The whole screen that way: 24 rows of 80 characters, each with "\n".
std::string tm_shown_screen();

// The changed cells since the last flush: per row, the first and the last
// changed column, or first > last when none.
struct DirtyRow {
  int first = kScreenCols;
  int last = -1;
};
DirtyRow* tm_dirty_rows();
void tm_clear_dirty();

}  // namespace vorn
