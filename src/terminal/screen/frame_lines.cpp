/*
 * Works out what is drawn over the screen's text and keeps it in one shared FrameLayer.
 * tm_scan_buttons rebuilds that layer in steps that feed each other: frame items give line flags,
 * flags and legends give buttons, and buttons give the option of each covered cell. The query
 * functions at the end only read the layer, so a change of items, legends or mode shows after the
 * next scan. Items are handled in list order, and a later one can erase or overdraw an earlier
 * one.
 */
#include "terminal/screen/frame_lines.h"

#include <algorithm>
#include <cstring>

#include "core/option_codes.h"
#include "terminal/screen/attributes.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

// The array size must follow the list: with fewer entries than 35 it still compiles, and the rest
// become items with an empty path and id 0.
const std::array<MenuItem, 35> kMenuBar = {{
    {"&Options/&Return", 304},
    {"&Options/&End", 274},
    {"&Options/&Scan", 257},
    {"&Options/S&elect", 259},
    {"&Options/&Cancel", 278},
    {"&Options/&Previous Activity", 260},
    {"&Options/&Next Record", 261},
    {"&Options/&Mode/&Add", 265},
    {"&Options/&Mode/&Delete", 266},
    {"&Options/&Mode/&Inquire", 267},
    {"&Options/&Mode/&Change", 268},
    {"&Options/&Mode/C&onfirm Delete", 305},
    {"&Options/Scr&oll/&Up/One &Line", 324},
    {"&Options/Scr&oll/&Up/One &Screen", 322},
    {"&Options/Scr&oll/&Up/&First Record", 320},
    {"&Options/Scr&oll/&Down/One &Line", 325},
    {"&Options/Scr&oll/&Down/One &Screen", 323},
    {"&Options/Scr&oll/&Down/Last &Record", 321},
    {"&Options/P&an/&Up/One &Line", 10004},
    {"&Options/P&an/&Up/One &Screen", 10005},
    {"&Options/P&an/&Up/&Top Margin", 10000},
    {"&Options/P&an/&Down/One &Line", 10006},
    {"&Options/P&an/&Down/One &Screen", 10007},
    {"&Options/P&an/&Down/&Bottom Margin", 10001},
    {"&Options/P&an/&Left/One &Column", 10008},
    {"&Options/P&an/&Left/One &Screen", 10009},
    {"&Options/P&an/&Left/&Left Margin", 10002},
    {"&Options/P&an/&Right/One &Column", 10010},
    {"&Options/P&an/&Right/One &Screen", 10011},
    {"&Options/P&an/&Right/&Right Margin", 10003},
    {"&Options/&Help/&Item", 276},
    {"&Options/&Help/&Option", 280},
    {"&Appearance/&Fonts...", 20021},
    {"&Appearance/&Background...", 20022},
    {"&Appearance/&Experimental Buttons", 20027},
}};

const std::array<MenuItem, 6> kRightButtonMenu = {{
    {"&Scan", 257}, {"&Help", 276}, {"&Return", 304}, {"&End", 274}, {"Set &Attributes", 271}, {"&Next Record", 261},
}};

namespace {

// This fills all 16 bits of an option, yet stays distinct from kNoButton (-1) because
// button_option holds 32-bit signed values.
constexpr uint16_t kOptTitleButton = 65535;
constexpr int kLegendMax = 255;
constexpr uint16_t kClassMask = 0x2F0, kClassActiveTitle = 0xC0, kClassInactiveTitle = 0x80, kClassTitle = 0x40;

uint8_t ch(int row, int col) { return tm_screen().ch(row, col); }
uint16_t colour_class(int row, int col) { return tm_screen().attr(row, col) & kClassMask; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool on_screen(int row, int col) { return row >= 0 && row < kButtonRows && col >= 0 && col < kButtonCols; }

// Both ends are inclusive and clipped to the array, so callers may pass edges that lie off the
// screen. Bits are added, so lines of neighbouring items can share a cell.
void set_lines(FrameLayer& f, int row, int first_col, int last_col, uint8_t bits) {
  for (int c = std::max(first_col, 0); c <= std::min(last_col, kLineCols - 1); ++c)
    if (row >= 0 && row < kLineRows) f.lines[row][c] |= bits;
}
void set_column(FrameLayer& f, int col, int first_row, int last_row, uint8_t bits) {
  for (int r = std::max(first_row, 0); r <= std::min(last_row, kLineRows - 1); ++r)
    if (col >= 0 && col < kLineCols) f.lines[r][col] |= bits;
}

// The END or second-kind button cell one left of a box's right column on
// its top row. True when an END button was placed there.
bool title_button(FrameLayer& f, int row, int col) {
  // The line array has one row and one column more than the button array, so a box edge valid for
  // lines can still be no place for a button.
  if (row < 0 || row >= kButtonRows || col < 0 || col >= kButtonCols) return false;
  uint8_t& cell = f.lines[row][col];
  const bool blank = ch(row, col) == ' ';
  switch (colour_class(row, col)) {
    case kClassActiveTitle:
      if (!blank) break;
      cell |= kLineEndButton;
      // An END button in the top right corner of the screen is set but reported as false, so it
      // does not count for end_placed in tm_scan_buttons.
      return !(row == 0 && col == kButtonCols - 1);
    case kClassInactiveTitle:
      if (blank) cell |= kLineTitleButton;
      else cell &= uint8_t(~(kLineEndButton | kLineTitleButton));
      return false;
    case kClassTitle:
      if (blank) cell |= kLineTitleButton;
      return false;
    default:
      break;
  }
  cell &= uint8_t(~(kLineEndButton | kLineTitleButton));
  return false;
}

// The line flags of one frame item (rows and columns of the array from 0).
bool item_lines(FrameLayer& f, const FrameItem& item) {
  // Items count cells from 1 while the array counts from 0, so index top - 1 is the item's first
  // row and index bottom is the row just below its last. That is why the array needs a 25th row
  // and an 81st column: the bottom and right lines of a full-screen item are edges of cells beyond
  // it.
  const int top = item.top, left = item.left, bottom = item.bottom, right = item.right;
  if (item.flags & kFrameClearInside)
    for (int r = std::max(top, 0); r <= std::min(bottom - 1, kLineRows - 1); ++r)
      for (int c = std::max(left, 0); c <= std::min(right - 1, kLineCols - 1); ++c) f.lines[r][c] = 0;
  if (item.flags & kFrameBox) {
    // For an item from row 5, column 10 to row 8, column 20, a box around has its lines at rows 4
    // and 8 and columns 9 and 20 of the array, with the title button at (4, 19). A box inside uses
    // rows 5 and 7, columns 10 and 19, and the button at (5, 18).
    const bool around = item.flags & kFrameBoxAround;
    const int bt = around ? top - 1 : top, bl = around ? left - 1 : left;
    const int bb = around ? bottom : bottom - 1, br = around ? right : right - 1;
    // Wipes what earlier items left strictly inside the box, so a box later in the list covers
    // those before it.
    for (int r = std::max(bt + 1, 0); r < std::min(bb, kLineRows); ++r)
      for (int c = std::max(bl + 1, 0); c < std::min(br, kLineCols); ++c) f.lines[r][c] = 0;
    set_lines(f, bt, bl, br, kLineTopLight);
    set_lines(f, bb, bl, br, kLineTopShadow);
    set_column(f, bl, bt, bb, kLineLeftLight);
    set_column(f, br, bt, bb, kLineLeftShadow);
    return title_button(f, bt, br - 1);
  }
  // A box has already returned, so rules apply only to items without one, and the first-row rule
  // wins when both bits are set. The item's last column is left out.
  if (item.flags & kFrameRuleFirst) set_lines(f, top, left - 1, right - 2, kLineTopLight);
  else if (item.flags & kFrameRuleSecond) set_lines(f, top + 1, left - 1, right - 2, kLineTopShadow);
  return false;
}

void make_button(FrameLayer& f, int row, int col, uint16_t option, int width, const uint8_t* legend = nullptr,
                 uint16_t legend_length = 0) {
  if (!on_screen(row, col)) return;
  f.buttons[row][col] = {true, option, width, legend, legend_length};
}

// Mode 1: a ")" with a digit before and a blank after it, its number of at
// most 255 with a blank before it.
void number_button(FrameLayer& f, int row, int col) {
  if (row == 0 || col < 1 || col >= kButtonCols - 1) return;
  if (ch(row, col) != ')' || !is_digit(ch(row, col - 1)) || ch(row, col + 1) != ' ') return;
  int first = col - 1;
  while (first > 0 && is_digit(ch(row, first - 1))) --first;
  // A run of digits that reaches column 0 is refused, as no blank can stand before it.
  if (first == 0 || ch(row, first - 1) != ' ' || col - first > 3) return;
  int number = 0;
  for (int c = first; c < col; ++c) number = number * 10 + (ch(row, c) - '0');
  // The button sits at the ")" and reaches left, so width 3 with the ")" in column 10 covers
  // columns 8 to 10, whether the number has one, two or three digits.
  if (number <= kLegendMax) make_button(f, row, col, uint16_t(number), 3);
}

// Mode 2: a button over the legend whose ")" stands at the cell, width
// cells wide; false when there is none.
bool legend_button(FrameLayer& f, int row, int col, int width) {
  const int length = tm_legend_len(row, col);
  if (length == 0) return false;
  int first = col - 1;
  while (first > 0 && is_digit(ch(row, first - 1))) --first;
  int number = 0;
  for (int c = first; c < col; ++c) number = number * 10 + (ch(row, c) - '0');
  if (number > kLegendMax) return false;
  // Both cases start two cells left of the ")", where tm_legend_len starts measuring, so a
  // one-digit legend takes in the blank before it.
  const int start = col - first == 1 ? first - 1 : first;
  // The legend is not copied: the pointer leads into the screen's own characters, so its text
  // follows later changes to the screen.
  make_button(f, row, start, uint16_t(number), width, &tm_screen().ch(row, col + 2), uint16_t(length - 2));
  return true;
}

void legend_groups(FrameLayer& f) {
  bool done[kButtonRows][kButtonCols] = {};
  for (int r = 1; r <= 22; ++r) {
    for (int c = 1; c <= 79; ++c) {
      // Rows already taken by a group are skipped; otherwise a lower legend would start a group of
      // its own and replace its button with a narrower one.
      if (done[r][c] || ch(r, c) != ')' || c + 1 >= kButtonCols || ch(r, c + 1) != ' ') continue;
      // The rows of the group: down while a legend stands in the column,
      // over one row without one.
      int widest = 0, last = r;
      for (int g = r; g < kButtonRows; ++g) {
        const int n = tm_legend_len(g, c);
        // Legends of lengths 8, 12 and 6 in rows 5, 6 and 8 form one group 12 cells wide: row 7 is
        // bridged because row 8 has a legend, and two rows without one, 9 and 10, end it.
        if (n == 0 && (g + 1 >= kButtonRows || tm_legend_len(g + 1, c) == 0)) break;
        widest = std::max(widest, n);
        last = g;
      }
      for (int g = r; g <= last; ++g) {
        if (tm_legend_len(g, c) > 0) legend_button(f, g, c, widest);
        done[g][c] = true;
      }
    }
  }
}

// The terminal's frame cells: box rings where cells are free, rules as an
// underline of the row above the line.
void frame_cells(FrameLayer& f, const std::vector<FrameItem>& items) {
  std::memset(f.glyphs, 0, sizeof f.glyphs);
  std::memset(f.underline, 0, sizeof f.underline);
  auto put = [&](int r, int c, uint8_t glyph) {
    if (on_screen(r, c)) f.glyphs[r][c] = glyph;
  };
  for (const FrameItem& item : items) {
    const int top = item.top - 1, left = item.left - 1, bottom = item.bottom - 1, right = item.right - 1;
    // The whole rectangle is cleared, edges included, before the item's own box or rule is drawn.
    if (item.flags & kFrameClearInside)
      for (int r = std::max(top, 0); r <= std::min(bottom, kButtonRows - 1); ++r)
        for (int c = std::max(left, 0); c <= std::min(right, kButtonCols - 1); ++c)
          f.glyphs[r][c] = 0, f.underline[r][c] = false;
    if (item.flags & kFrameBox) {
      // The ring needs cells of its own, so a box around lies one cell outside the item: rows 5 to
      // 8 and columns 10 to 20 give a ring at rows 3 and 8, columns 8 and 20, counted from 0. A
      // box inside uses the item's outermost cells.
      const bool around = item.flags & kFrameBoxAround;
      const int bt = around ? top - 1 : top, bl = around ? left - 1 : left;
      const int bb = around ? bottom + 1 : bottom, br = around ? right + 1 : right;
      for (int c = bl + 1; c < br; ++c) put(bt, c, kGlyphHorizontal), put(bb, c, kGlyphHorizontal);
      for (int r = bt + 1; r < bb; ++r) put(r, bl, kGlyphVertical), put(r, br, kGlyphVertical);
      put(bt, bl, kGlyphTopLeft), put(bt, br, kGlyphTopRight);
      put(bb, bl, kGlyphBottomLeft), put(bb, br, kGlyphBottomRight);
    } else if (item.flags & (kFrameRuleFirst | kFrameRuleSecond)) {
      // Underlining this row puts the line on the same edge that item_lines marks as the top of
      // the row below.
      const int row = item.flags & kFrameRuleFirst ? top : top + 1;
      for (int c = std::max(left, 0); c <= std::min(right - 1, kButtonCols - 1); ++c)
        if (on_screen(row, c)) f.underline[row][c] = true;
    }
  }
}

// The cells each button in use covers.
void button_cells(FrameLayer& f) {
  for (auto& row : f.button_option)
    for (int32_t& cell : row) cell = kNoButton;
  for (int r = 0; r < kButtonRows; ++r) {
    for (int c = 0; c < kButtonCols; ++c) {
      const PushButton& b = f.buttons[r][c];
      if (!b.in_use) continue;
      // Direction matters only for legends, since title-row buttons are one cell wide. In mode 2 a
      // button of width 12 at column 8 covers columns 8 to 19. Where buttons overlap, the one
      // further right in the row wins.
      const bool leftwards = f.mode == 1 || b.option == kOptEnd;
      const int first = leftwards ? c - b.width + 1 : c, last = leftwards ? c : c + b.width - 1;
      for (int x = std::max(first, 0); x <= std::min(last, kButtonCols - 1); ++x) f.button_option[r][x] = b.option;
    }
  }
}

}  // namespace

// Zeroed cells would read as covered by a button with option 0 until the first scan, so they are
// set to kNoButton.
FrameLayer::FrameLayer() {
  for (auto& row : button_option)
    for (int32_t& cell : row) cell = kNoButton;
}

FrameLayer& tm_frame_layer() {
  static FrameLayer layer;
  return layer;
}

// Any value other than 2 selects mode 1.
void tm_set_button_mode(int mode) { tm_frame_layer().mode = mode == 2 ? 2 : 1; }

int tm_legend_len(int row, int col) {
  if (row < 1 || row > 23 || col < 3 || col > 77) return 0;
  if (ch(row, col) != ')' || !is_digit(ch(row, col - 1)) || ch(row, col + 1) != ' ') return 0;
  const int start = col - 2;
  // A third digit would stand here, so a number of three digits gives no legend in mode 2.
  if (start != 0 && ch(row, start - 1) != ' ') return 0;
  // Single blanks belong to the legend and two in a row end it. With the ")" of " 3) Save" in
  // column 10, start is 8, the blanks after "Save" begin at 16, and the length is 8.
  int end = start;
  while (end < 79 && !(ch(row, end) == ' ' && ch(row, end + 1) == ' ')) ++end;
  return end - start;
}

void tm_scan_buttons() {
  FrameLayer& f = tm_frame_layer();
  // What the comparison below reads, not the whole layer (its buttons are
  // most of it).
  struct Shown {
    uint8_t glyphs[kButtonRows][kButtonCols];
    bool underline[kButtonRows][kButtonCols];
    bool button[kButtonRows][kButtonCols];
  } before;
  std::memcpy(before.glyphs, f.glyphs, sizeof before.glyphs);
  std::memcpy(before.underline, f.underline, sizeof before.underline);
  // Only whether a button covers the cell is kept, since a different option alone does not change
  // how the cell looks.
  for (int r = 0; r < kButtonRows; ++r)
    for (int c = 0; c < kButtonCols; ++c) before.button[r][c] = f.button_option[r][c] != kNoButton;
  std::memset(f.lines, 0, sizeof f.lines);
  for (auto& row : f.buttons)
    for (PushButton& b : row) b = PushButton{};
  const std::vector<FrameItem>& items = tm_screen().frame_items;
  bool end_placed = false;
  // The |= calls item_lines for each item; a short-circuiting || would skip the lines of those
  // after the first END button.
  for (const FrameItem& item : items) end_placed |= item_lines(f, item);
  const uint16_t corner = colour_class(0, kButtonCols - 1);
  // A blank corner of these classes gets the END button if no item reported one, else the second
  // kind.
  if ((corner == kClassInactiveTitle || corner == kClassTitle) && ch(0, kButtonCols - 1) == ' ')
    f.lines[0][kButtonCols - 1] |= end_placed ? kLineTitleButton : kLineEndButton;
  // Runs before the loop below, so a title-row button replaces a legend button that starts in the
  // same cell.
  if (f.mode == 2) legend_groups(f);
  const ScreenImage& screen = tm_screen();
  for (int r = 0; r < kButtonRows; ++r) {
    for (int c = 0; c < kButtonCols; ++c) {
      if (f.lines[r][c] & kLineEndButton) make_button(f, r, c, kOptEnd, 1);
      else if (f.lines[r][c] & kLineTitleButton) make_button(f, r, c, kOptTitleButton, 1);
      // A numbered button stands only at a ")": the other cells (nearly
      // all) are passed without asking the screen for each of its checks.
      else if (f.mode == 1 && screen.ch(r, c) == ')') number_button(f, r, c);
    }
  }
  frame_cells(f, items);
  // Needs the finished button array, so it comes after both the legend pass and the loop above.
  button_cells(f);
  // Cells whose frame glyph, underline or button changed are drawn again.
  for (int r = 0; r < kButtonRows; ++r)
    for (int c = 0; c < kButtonCols; ++c)
      if (f.glyphs[r][c] != before.glyphs[r][c] || f.underline[r][c] != before.underline[r][c] ||
          (f.button_option[r][c] != kNoButton) != before.button[r][c])
        tm_inval_cells(r, c, 1, 1);
}

namespace {

// The glyph of a cell on the screen. Only a free cell shows one: text and
// attributes always win.
inline FrameGlyph free_cell_glyph(const FrameLayer& f, const ScreenImage& screen, int row, int col) {
  // The test reads the current screen, so text written after a scan hides the frame glyph at once.
  const uint8_t glyph = f.glyphs[row][col];
  if (glyph == kGlyphNone || screen.ch(row, col) != ' ' || screen.attr(row, col) != 0) return kGlyphNone;
  return FrameGlyph(glyph);
}

}  // namespace

FrameGlyph tm_frame_glyph(int row, int col) {
  if (!on_screen(row, col)) return kGlyphNone;
  return free_cell_glyph(tm_frame_layer(), tm_screen(), row, col);
}

void tm_frame_cells(int row, int first, int count, FrameCell* cells) {
  const FrameLayer& f = tm_frame_layer();
  const ScreenImage& screen = tm_screen();
  // The cells off the layer (a row below it, columns beyond it) have none:
  // the piece on it is found once, not asked of each cell.
  int begin = 0, end = 0;
  if (row >= 0 && row < kButtonRows) {
    // With count 5, first = -2 gives the piece 2 to 5, and first = 78 gives 0 to 2. Taking a
    // negative count as 0 keeps the clamp bounds in order.
    begin = std::clamp(-first, 0, std::max(count, 0));
    end = std::clamp(kButtonCols - first, begin, std::max(count, 0));
  }
  for (int i = 0; i < begin; ++i) cells[i] = FrameCell{kGlyphNone, false, false};
  for (int i = begin; i < end; ++i) {
    const int col = first + i;
    cells[i] = FrameCell{free_cell_glyph(f, screen, row, col), f.underline[row][col],
                         f.button_option[row][col] != kNoButton};
  }
  // For a row off the layer begin and end are both 0, so this loop fills the whole piece.
  for (int i = end; i < count; ++i) cells[i] = FrameCell{kGlyphNone, false, false};
}

int32_t tm_button_option(int row, int col) {
  return on_screen(row, col) ? tm_frame_layer().button_option[row][col] : kNoButton;
}

bool tm_frame_underline(int row, int col) { return on_screen(row, col) && tm_frame_layer().underline[row][col]; }

char frame_glyph_char(FrameGlyph glyph) {
  switch (glyph) {
    case kGlyphHorizontal: return '-';
    case kGlyphVertical: return '|';
    case kGlyphNone: return ' ';
    // The four corner glyphs share one character.
    default: return '+';
  }
}

}  // namespace vorn
