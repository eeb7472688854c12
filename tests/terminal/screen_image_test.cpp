/*
 * Checks the in-memory screen image: writing rows with attribute runs, scrolling or clearing
 * rectangles, and sending changes to a terminal backend. Updates go in through put or tm_upd_scr
 * with rows and columns from 1, while the images, plane_row and the dirty ranges are read with
 * indexes from 0. Changes stay in the image until tm_flush, so tests of the headless backend flush
 * before they read its rows. The tests share the terminal state set up by the fixture, and loops
 * that need a fresh screen call SetUp again.
 */
#include "terminal/screen/screen_image.h"

#include <gtest/gtest.h>

#include "terminal/screen/attributes.h"
#include "terminal/screen/screen_output.h"
#include "terminal/screen/window_hooks.h"
#include "terminal_fixture.h"

namespace vorn {
namespace {

using test::TerminalTest;

class ScreenImageTest : public TerminalTest {};

TEST_F(ScreenImageTest, CreationFillsTheDescriptorAndClearsBothImages) {
  EXPECT_EQ(desc.screen_rows, 24u);
  EXPECT_EQ(desc.screen_cols, 80u);
  EXPECT_EQ(desc.window_rows, 24u);
  EXPECT_EQ(desc.first_row, 0u);
  for (const ScreenImage* image : {&tm_screen(), &tm_shadow()}) {
    EXPECT_EQ(image->ch(23, 79), ' ');
    EXPECT_EQ(image->attr(0, 0), 0);
    // Capacity is checked, not size: the room is reserved when the image is made, before there are
    // any items.
    EXPECT_GE(image->frame_items.capacity(), static_cast<size_t>(kFrameItemRoom));
  }
}

// Rows and columns are clamped into the screen; text is cut at column 80.
TEST_F(ScreenImageTest, RowUpdatesClampTheirRowColumnAndLength) {
  struct Case {
    uint32_t row, col;
    // The text is cut at the right edge and does not wrap. From column 50 there are 80 - 50 + 1 =
    // 31 cells left.
    size_t len;
    int expect_row, expect_col, expect_written;
  } cases[] = {
      {30, 1, 5, 23, 0, 5},     // a row past the end writes row 24
      {0, 1, 5, 0, 0, 5},       // row 0 counts as 1
      {1, 50, 100, 0, 49, 31},  // 100 characters at column 50: 31 written
      {2, 0, 3, 1, 0, 3},       // column 0 counts as 1
      {3, 200, 10, 2, 79, 1},   // a column past the end writes column 80 only
  };
  for (const Case& c : cases) {
    // Three cases write to the first or second row, so leftovers would disturb the search: the x's
    // of the row 0 case would be found before column 50.
    SetUp();
    put(c.row, c.col, std::string(c.len, 'x'));
    const std::string row = plane_row(c.expect_row);
    EXPECT_EQ(row.find('x'), static_cast<size_t>(c.expect_col)) << "row " << c.row << " col " << c.col;
    EXPECT_EQ(std::count(row.begin(), row.end(), 'x'), c.expect_written) << "row " << c.row << " col " << c.col;
  }
}

TEST_F(ScreenImageTest, LineModeOutputScrollsRowsOneToTwentyThreeUp) {
  put(1, 1, "first");
  put(2, 1, "second");
  put(24, 1, "status", {}, &desc);  // with a descriptor: row 24 itself, no scroll
  // No descriptor is set, which selects line mode. The row of 30 does not matter then: the line
  // lands in row 23 after the rows above it have moved up.
  RowUpdate u;
  const std::string text = "line";
  // The update holds a pointer to the text and no copy, so the string has to outlive the call.
  u.text = text.data();
  u.len = 4;
  u.row = 30;
  tm_upd_scr(u);
  EXPECT_EQ(plane_row(0).substr(0, 6), "second");
  EXPECT_EQ(plane_row(22).substr(0, 4), "line");
  EXPECT_EQ(plane_row(23).substr(0, 6), "status");  // row 24 is outside the scroll
}

TEST_F(ScreenImageTest, RunsGiveTheFieldStartOnlyToTheirFirstCell) {
  // The first run covers columns 10 to 14 and the text goes on to column 17. The second starts at
  // 78 and would reach 87, beyond both the text and the screen.
  put(5, 10, "abcdefgh", {{10, 5, 0x000F}, {78, 10, 0x0240}});
  const ScreenImage& s = tm_screen();
  EXPECT_EQ(s.attr(4, 9), 0x000F);
  // The cells after the first lose the bits 0x000C, so 0x000F becomes 0x0003. This keeps the start
  // of a field recognisable.
  for (int c = 10; c < 14; ++c) EXPECT_EQ(s.attr(4, c), 0x0003);
  // Column 15 has text but no run over it, so its attribute is 0.
  EXPECT_EQ(s.attr(4, 14), 0);
  // A run past the end of the row is cut at column 80.
  EXPECT_EQ(s.attr(4, 77), 0x0240);
  EXPECT_EQ(s.attr(4, 79), 0x0240);
  EXPECT_EQ(s.attr(4, 80), 0);  // the spare column stays
}

TEST_F(ScreenImageTest, AnUpdateWithoutRunsClearsAttributesToTheEndOfTheRow) {
  put(3, 1, std::string(80, 'a'), {{1, 80, 0x0003}});
  // One character is written, but the attributes are cleared from column 20 to column 80, not just
  // under that character. Column 19 and those before it keep theirs.
  put(3, 20, "b");
  EXPECT_EQ(tm_screen().attr(2, 18), 0x0003);
  for (int c = 19; c < 80; ++c) EXPECT_EQ(tm_screen().attr(2, c), 0) << c;
}

// A 10 x 10 rectangle at row 5, column 5 whose cells hold their row's letter.
class ScrollTest : public TerminalTest {
 protected:
  // Tests call this again to refill the rectangle between two scrolls.
  void SetUp() override {
    TerminalTest::SetUp();
    for (int r = 0; r < 10; ++r) put(5 + r, 5, std::string(10, static_cast<char>('a' + r)), {{5, 10, 0x0003}});
  }
  // Positions count from 0 within the rectangle. Row 5, column 5 of the screen is index 4, 4 in
  // the image.
  char at(int r, int c) const { return static_cast<char>(tm_screen().ch(4 + r, 4 + c)); }
  uint16_t attr_at(int r, int c) const { return tm_screen().attr(4 + r, 4 + c); }
};

TEST_F(ScrollTest, UpByThreeLeavesTheLastThreeRowsBlank) {
  tm_clear_area(&desc, 5, 5, 10, 10, kScrollUp, 3);
  // Row 3 of the rectangle, the letter d, moves to the top, and the last letter, j, moves from row
  // 9 to row 6.
  EXPECT_EQ(at(0, 0), 'd');
  EXPECT_EQ(at(6, 9), 'j');
  for (int r = 7; r < 10; ++r) {
    EXPECT_EQ(at(r, 0), ' ');
    EXPECT_EQ(attr_at(r, 0), 0);
  }
  EXPECT_EQ(tm_screen().ch(3, 4), ' ');  // nothing moved out of the rectangle
}

TEST_F(ScrollTest, DownLeftAndRightShiftWithinTheRectangle) {
  tm_clear_area(&desc, 5, 5, 10, 10, kScrollDown, 2);
  EXPECT_EQ(at(0, 0), ' ');
  EXPECT_EQ(at(2, 0), 'a');
  EXPECT_EQ(tm_screen().ch(14, 4), ' ');  // the row below the rectangle is untouched
  // The scroll down has blanked two rows, so the rectangle is filled again before the sideways
  // scrolls.
  SetUp();
  put(5, 5, "0123456789");
  tm_clear_area(&desc, 5, 5, 1, 10, kScrollLeft, 4);
  // The characters of a row lie next to each other in memory, so ten of them can be read from the
  // address of the first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tm_screen().ch(4, 4)), 10), "456789    ");
  // This works on the result of the scroll to the left. The two characters pushed out at the right
  // are blanks, so no digit is lost.
  tm_clear_area(&desc, 5, 5, 1, 10, kScrollRight, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tm_screen().ch(4, 4)), 10), "  456789  ");
}

TEST_F(ScrollTest, CountsOutOfRangeClearTheRectangle) {
  // A count of 10 equals the height and leaves no row to keep. Larger and negative counts have the
  // same effect and do not move cells from outside the rectangle.
  for (auto [direction, count] : {std::pair{kScrollLeft, 120}, {kScrollRight, -1}, {kScrollUp, 10}, {kScrollDown, 99}}) {
    SetUp();
    tm_clear_area(&desc, 5, 5, 10, 10, direction, count);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c) ASSERT_EQ(at(r, c), ' ') << direction << " " << count;
  }
}

TEST_F(ScrollTest, TheRectangleIsClampedToTheScreen) {
  put(24, 75, "wxyz!");
  tm_clear_area(&desc, 30, 75, 9, 40, kScrollLeft, 1);  // row 24, columns 75-80
  // The text ends at column 79, so column 80 was already blank. The shift by one adds a second
  // blank.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tm_screen().ch(23, 74)), 6), "xyz!  ");
  tm_clear_area(&desc, 1, 1, 0, 80, kScrollUp, 1);  // no rows: nothing happens
  EXPECT_EQ(at(0, 0), 'a');
}

TEST_F(ScreenImageTest, OnlyChangedCellsReachTheBackend) {
  put(1, 1, "hello");
  tm_flush();
  const int after_first = headless->flushes();
  EXPECT_EQ(headless->shown_row(0).substr(0, 5), "hello");
  // The same text again changes no cell.
  put(1, 1, "hello", {{1, 5, 0}});
  // A first column greater than the last means that the row has no changes waiting.
  EXPECT_GT(tm_dirty_rows()[0].first, tm_dirty_rows()[0].last);
  put(1, 3, "L", {{1, 5, 0}});
  // The run covers five cells, but their attributes stay the same. Just the changed character at
  // column 3, index 2, counts.
  EXPECT_EQ(tm_dirty_rows()[0].first, 2);
  EXPECT_EQ(tm_dirty_rows()[0].last, 2);
  tm_flush();
  EXPECT_EQ(headless->flushes(), after_first + 1);
  EXPECT_EQ(headless->shown_row(0).substr(0, 5), "heLlo");
}

TEST_F(ScreenImageTest, HiddenCellsShowAsBlanksButKeepTheirCharacters) {
  // The second run covers columns 5 to 10, the six letters of "secret". The text before it stays
  // visible.
  put(2, 1, "pw: secret", {{1, 4, 0}, {5, 6, 0x0013}});
  tm_flush();
  EXPECT_EQ(headless->shown_row(1).substr(0, 10), "pw:       ");
  EXPECT_EQ(tm_shown_row(1).substr(0, 10), "pw:       ");
  EXPECT_EQ(plane_row(1).substr(0, 10), "pw: secret");  // the field's value is still there
}

// The colour depends on the combination of bits, not on single ones. 0x0040 is alert and 0x0080 an
// inactive caption, both together are an active caption, and adding 0x0200 to those makes it
// normal.
TEST(Attributes, ColourClassesAndUnderline) {
  struct Case {
    uint16_t attr;
    ColourClass colour;
    bool underline;
  } cases[] = {
      {0x0000, ColourClass::normal, false},         {0x0080, ColourClass::inactive_caption, false},
      {0x00C0, ColourClass::active_caption, false}, {0x0200, ColourClass::highlight, false},
      {0x0040, ColourClass::alert, false},          {0x3040, ColourClass::sunken, false},
      {0x1040, ColourClass::alert, false},          {0x0143, ColourClass::alert, true},
      {0x0010, ColourClass::normal, false},         {0x02C0, ColourClass::normal, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attr_style(c.attr).colour, c.colour) << std::hex << c.attr;
    EXPECT_EQ(attr_style(c.attr).underline, c.underline) << std::hex << c.attr;
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST_F(ScreenImageTest, TheTerminalIsGivenBackAroundAnotherProgram) {
  put(1, 1, "before");
  tm_flush();
  ASSERT_TRUE(headless->started());
  tm_pre_exec();
  EXPECT_FALSE(headless->started());
  // The image accepts updates while the terminal is given away. Nothing is sent until
  // tm_post_exec, which shows them without a call to tm_flush.
  put(2, 1, "meanwhile");
  tm_post_exec();
  EXPECT_TRUE(headless->started());
  EXPECT_EQ(headless->shown_row(1).substr(0, 9), "meanwhile");  // the whole screen again
  tm_post_exec();  // not suspended: nothing
  EXPECT_TRUE(headless->started());
}

}  // namespace
}  // namespace vorn
