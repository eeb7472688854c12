// Frame lines, key legends and push buttons: what the terminal draws over
// the screen from the frame items of the edit block (edit_block.h).
//
// The line flags say, per cell of a 25 x 81 array like the character plane
// (rows and columns from 0), which of the cell's edges carries a line:
//
//    1  light line along the top edge      4  shadow line along the top edge
//    2  light line along the left edge     8  shadow line along the left edge
//   16  the cell holds an END button (option 274)
//   32  the cell holds a button of the second title-row kind (option 65535)
//
// They are computed from the frame items at the start of every edit
// (tm_scan_buttons): a box (item flag bit 27) around the item (bit 31) or
// one cell inside it, a rule under the item's first row (bit 28) or second
// row (bit 29), the lines inside an item cleared first (bit 30).
//
// A character terminal has no room between cells, so it shows these lines
// in cells: a box as "+", "-" and "|" in the ring of cells around the
// boxed rectangle, wherever such a cell is free (blank, attribute 0); a rule
// as an underline of the row above it. The ncurses backend draws the box
// cells with line-drawing characters; snapshots, print screen and the
// headless terminal show them as "+", "-" and "|".
//
// Key legends ("3) Save": a number of at most three digits, ")" and a
// blank) become push buttons: in mode 1 (the default) a button over each
// legend's number; in mode 2 ("Experimental Buttons") a button over the
// whole legend, the legends of one column of consecutive rows as wide as
// the longest. A title row's END button (option 274) and the second
// title-row kind (65535) take one cell. A terminal shows a button as its
// cells in reverse video, their characters unchanged (the caption is the
// legend's own text, the number in mode 1); a click on any cell of a button
// gives its option (key_input.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorn {

constexpr int kLineRows = 25, kLineCols = 81;
constexpr int kButtonRows = 24, kButtonCols = 80;

constexpr uint8_t kLineTopLight = 1, kLineLeftLight = 2, kLineTopShadow = 4, kLineLeftShadow = 8;
constexpr uint8_t kLineEndButton = 16, kLineTitleButton = 32;

// Frame-item flag bits: bit 27 makes the item a box around a window (the
// window manager sets it, the field editor and the frame lines read it).
constexpr uint32_t kFrameBox = 0x08000000;         // bit 27
constexpr uint32_t kFrameRuleFirst = 0x10000000;   // bit 28
constexpr uint32_t kFrameRuleSecond = 0x20000000;  // bit 29
constexpr uint32_t kFrameClearInside = 0x40000000; // bit 30
constexpr uint32_t kFrameBoxAround = 0x80000000;   // bit 31

// One cell's push button.
struct PushButton {
  bool in_use = false;
  uint16_t option = 0;
  int width = 0;                     // in cells
  const uint8_t* legend = nullptr;   // mode 2: the legend text after ") "
  uint16_t legend_length = 0;
};

// How a free cell shows a frame line (0: it does not).
enum FrameGlyph : uint8_t {
  kGlyphNone = 0, kGlyphHorizontal, kGlyphVertical, kGlyphTopLeft, kGlyphTopRight, kGlyphBottomLeft,
  kGlyphBottomRight,
};

struct FrameLayer {
  uint8_t lines[kLineRows][kLineCols] = {};
  PushButton buttons[kButtonRows][kButtonCols] = {};
  uint8_t glyphs[kButtonRows][kButtonCols] = {};
  bool underline[kButtonRows][kButtonCols] = {};
  // Per cell, the option of the button that covers it; kNoButton for none.
  int32_t button_option[kButtonRows][kButtonCols] = {};
  int mode = 1;
  FrameLayer();
};
constexpr int32_t kNoButton = -1;
FrameLayer& tm_frame_layer();

// Push-button mode 1 or 2 (command 20027 switches it).
void tm_set_button_mode(int mode);

// The placement pass: line flags, buttons and the terminal's frame cells
// from the current frame items and screen; changed cells are redrawn.
void tm_scan_buttons();

// The length of the mode-2 legend whose ")" stands at a cell, or 0.
int tm_legend_len(int row, int col);

// The glyph and underline a cell shows besides its character; the ASCII
// character of a glyph.
FrameGlyph tm_frame_glyph(int row, int col);
bool tm_frame_underline(int row, int col);
// The option of the push button that covers a cell, or kNoButton. A mode-1
// button and an END button reach left from their cell (the button's right
// edge is there), every other to the right.
int32_t tm_button_option(int row, int col);
char frame_glyph_char(FrameGlyph glyph);

// The frame's share of each cell of a piece of a row, as tm_frame_glyph,
// tm_frame_underline and tm_button_option tell it one cell at a time: the
// drawing of a row asks it for every cell, with the layer looked up once.
struct FrameCell {
  FrameGlyph glyph;
  bool underline;
  bool button;  // a button covers the cell
};
void tm_frame_cells(int row, int first, int count, FrameCell* cells);

// The menu bar and the right-button menu: each item's path ("&" before an
// item's mnemonic) and the option code or terminal command it gives. Every
// one of these codes is also reachable through the keymaps; the terminal
// shows the menus while they are open (keys/menu_choice.h).
struct MenuItem {
  std::string_view path;
  uint32_t id;
};
extern const std::array<MenuItem, 35> kMenuBar;
extern const std::array<MenuItem, 6> kRightButtonMenu;

}  // namespace vorn
