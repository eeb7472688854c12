// Frame lines, legends and push buttons computed from the frame items and
// the screen; what a terminal shows for them; the menus' commands.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "terminal/editing/edit_block.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/screen/screen_output.h"
#include "terminal_fixture.h"

namespace vorn::test {
namespace {

class FrameLines : public TerminalTest {
 protected:
  void scan(std::vector<FrameItem> items) {
    tm_screen().frame_items = std::move(items);
    tm_scan_buttons();
  }
  static uint8_t lines(int r, int c) { return tm_frame_layer().lines[r][c]; }
  static const PushButton& button(int r, int c) { return tm_frame_layer().buttons[r][c]; }
};

// A box around an item: light lines along its top and left edges, shadow
// lines along its bottom and right ones, nothing inside; one cell inside
// without bit 31. A rule marks the edge under the first row.
TEST_F(FrameLines, BoxesAndRulesSetTheLineFlagsOfTheirEdges) {
  scan({{3, 5, 6, 20, kFrameClearInside | kFrameBox | kFrameBoxAround}});
  // Rows 2-5 and columns 4-19 (from 0) are the item; its box edges.
  EXPECT_EQ(lines(2, 4), kLineTopLight | kLineLeftLight);
  EXPECT_EQ(lines(2, 12), kLineTopLight);
  EXPECT_EQ(lines(6, 12), kLineTopShadow);
  EXPECT_EQ(lines(4, 20), kLineLeftShadow);
  EXPECT_EQ(lines(4, 10), 0);
  EXPECT_EQ(lines(1, 12), 0);

  scan({{3, 5, 6, 20, kFrameBox}});
  EXPECT_EQ(lines(3, 5), kLineTopLight | kLineLeftLight);
  EXPECT_EQ(lines(5, 12), kLineTopShadow);
  EXPECT_EQ(lines(2, 4), 0);

  scan({{21, 1, 21, 80, kFrameClearInside | kFrameRuleFirst}});
  EXPECT_EQ(lines(21, 0), kLineTopLight);
  EXPECT_EQ(lines(21, 78), kLineTopLight);
  EXPECT_EQ(lines(21, 79), 0);
}

// An active title ending in a blank gets the END button one left of the
// box's right column; without one, a blank top-right cell of title colour
// gets it.
TEST_F(FrameLines, EndButtonsOnTitleRows) {
  put(3, 5, "TITLE" + std::string(11, ' '), {{5, 16, 0x00C0}});
  scan({{3, 5, 6, 20, kFrameClearInside | kFrameBox | kFrameBoxAround}});
  EXPECT_TRUE(lines(2, 19) & kLineEndButton);
  EXPECT_EQ(button(2, 19).option, 274);
  EXPECT_FALSE(button(0, 79).in_use);

  put(1, 80, " ", {{80, 1, 0x0080}});
  scan({});
  EXPECT_TRUE(lines(0, 79) & kLineEndButton);
  EXPECT_EQ(button(0, 79).option, 274);
  // With an END button elsewhere the corner gets the second kind.
  scan({{3, 5, 6, 20, kFrameClearInside | kFrameBox | kFrameBoxAround}});
  EXPECT_TRUE(lines(0, 79) & kLineTitleButton);
  EXPECT_EQ(button(0, 79).option, 65535);
}

// Mode 1: a button over each legend number of at most 255 with a blank
// before it. Mode 2: the legends of a column as wide as the longest, a
// one-digit legend needing two blanks before its digit.
TEST_F(FrameLines, LegendButtonsInBothModes) {
  put(10, 1, " 3) Save   x4) No   256) Big   12) Twelve");
  tm_set_button_mode(1);
  scan({});
  EXPECT_TRUE(button(9, 2).in_use);
  EXPECT_EQ(button(9, 2).option, 3);
  EXPECT_EQ(button(9, 2).width, 3);
  EXPECT_FALSE(button(9, 12).in_use) << "a letter before the number";
  EXPECT_FALSE(button(9, 22).in_use) << "above 255";
  EXPECT_EQ(button(9, 33).option, 12);

  put(10, 1, std::string(80, ' '));
  put(5, 1, "  1) Add        ");
  put(6, 1, "  2) Change all ");
  put(7, 1, "  3) Go         ");
  put(8, 1, " 4) Tight       ");
  tm_set_button_mode(2);
  scan({});
  for (int row : {4, 5, 6}) {
    SCOPED_TRACE(row);
    const PushButton& b = button(row, 1);  // one column left of the single digit
    ASSERT_TRUE(b.in_use);
    EXPECT_EQ(b.width, 14);  // the legend starts at the blank before a single digit
    EXPECT_EQ(b.option, row - 3);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(button(5, 1).legend), button(5, 1).legend_length), "Change all  ");
  EXPECT_EQ(tm_legend_len(7, 2), 0) << "the digit at column 1 leaves no blank cell before the legend";
  EXPECT_FALSE(button(7, 0).in_use);
  tm_set_button_mode(1);
}

// A terminal shows a box in the free cells around the boxed item and a rule
// as an underline; text and attributes are never drawn over.
TEST_F(FrameLines, TheTerminalShowsBoxesInFreeCells) {
  put(3, 3, "ABC");
  put(1, 10, "X");
  scan({{2, 2, 3, 8, kFrameClearInside | kFrameBox | kFrameBoxAround},
        {12, 1, 12, 80, kFrameClearInside | kFrameRuleFirst}});
  tm_flush();
  EXPECT_EQ(tm_shown_row(0).substr(0, 10), "+-------+X");
  EXPECT_EQ(tm_shown_row(1).substr(0, 10), "|       | ");
  EXPECT_EQ(tm_shown_row(2).substr(0, 10), "| ABC   | ");
  EXPECT_EQ(tm_shown_row(3).substr(0, 10), "+-------+ ");
  EXPECT_EQ(headless->shown_row(0).substr(0, 10), "+-------+X");
  EXPECT_EQ(tm_frame_glyph(0, 0), kGlyphTopLeft);
  EXPECT_TRUE(tm_frame_underline(11, 40));
  EXPECT_TRUE(headless->shown_style(11, 40).underline);
  // Text written into a ring cell shows instead of the line.
  put(1, 5, "T");
  EXPECT_EQ(tm_shown_row(0).substr(0, 10), "+---T---+X");
  // A later scan without the box clears it from the screen.
  scan({});
  tm_flush();
  EXPECT_EQ(headless->shown_row(1).substr(0, 10), std::string(10, ' '));
}

// A piece of a row tells each cell as the one-cell questions do, also where
// it reaches off the layer (left of it, beyond its last column, a row below
// it): such cells have no glyph, underline or button.
TEST_F(FrameLines, APieceOfARowTellsEachCellAsTheOneCellQuestions) {
  put(13, 5, "3) x");
  scan({{2, 2, 3, 78, kFrameClearInside | kFrameBox | kFrameBoxAround},
        {12, 1, 12, 80, kFrameClearInside | kFrameRuleFirst}});
  struct Piece {
    int row, first, count;
  };
  const Piece pieces[] = {
      {0, 0, kButtonCols},  {0, -3, 10},          {0, 75, 10},  {11, -2, kButtonCols + 4},
      {12, 0, kButtonCols}, {kButtonRows, 0, 10}, {-1, 0, 10},  {3, 90, 5},
      {3, -20, 5},          {3, 10, 0},
  };
  for (const Piece& p : pieces) {
    std::vector<FrameCell> cells(static_cast<size_t>(std::max(p.count, 1)), FrameCell{kGlyphHorizontal, true, true});
    tm_frame_cells(p.row, p.first, p.count, cells.data());
    for (int i = 0; i < p.count; ++i) {
      const int col = p.first + i;
      EXPECT_EQ(cells[i].glyph, tm_frame_glyph(p.row, col)) << p.row << "," << col;
      EXPECT_EQ(cells[i].underline, tm_frame_underline(p.row, col)) << p.row << "," << col;
      EXPECT_EQ(cells[i].button, tm_button_option(p.row, col) != kNoButton) << p.row << "," << col;
    }
    if (p.count == 0) {
      EXPECT_EQ(cells[0].glyph, kGlyphHorizontal) << "an empty piece writes nothing";
    }
  }
}

// Every command of the menus is an option a keymap reaches, or one of the
// terminal's own appearance commands.
TEST(Menus, EveryCommandIsReachableThroughTheKeymaps) {
  CapturedKeys keys;
  for (int r = 0; r < kKeyTableRows; ++r) keys[size_t(r)] = {uint16_t(0x200 + r)};
  std::set<uint32_t> options;
  for (const KeymapEntry& e : keys_bld_combos(keys)) options.insert(e.option);
  for (const MenuItem& m : kMenuBar) {
    SCOPED_TRACE(std::string(m.path));
    EXPECT_TRUE(options.count(m.id) || m.id == 20021 || m.id == 20022 || m.id == 20027);
  }
  for (const MenuItem& m : kRightButtonMenu) EXPECT_TRUE(options.count(m.id)) << m.path;
}

}  // namespace
}  // namespace vorn::test
