// Push buttons and menus on the headless terminal: the cells a button
// covers are drawn raised and a click on any of them gives its option; the
// menu bar (Alt and a mnemonic) and the right-button menu are drawn over the
// screen and give the command of the item chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/editing/edit_block.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_decoder.h"
#include "terminal/keys/key_input.h"
#include "terminal/keys/menu_choice.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_output.h"
#include "key_input_fixture.h"

namespace vorn::test {
namespace {

class MenuTest : public KeyInputTest {
 protected:
  void TearDown() override { tm_set_button_mode(1); }

  void release(uint16_t r, uint16_t c, MouseReport::Button button = MouseReport::Button::left) {
    mouse(MouseReport::Action::release, r, c, 0, button);
  }
  // A right press and its release (which the menu passes over).
  void right_click(uint16_t r, uint16_t c) {
    mouse(MouseReport::Action::press, r, c, 0, MouseReport::Button::right);
    release(r, c, MouseReport::Button::unknown);
  }
  // Which cells of a row (from 0) the terminal shows raised, as "#" and ".".
  std::string raised_cells(int r, int first, int count) const {
    std::string s;
    for (int c = first; c < first + count; ++c) s += headless->shown_style(r, c).button ? '#' : '.';
    return s;
  }
};

// Mode 1: a button of three cells ending at each legend's ")"; mode 2: one
// over each whole legend, a column of them as wide as the longest. The
// characters stay the screen's; a click on any cell of a button gives its
// number, also on a word of a mode-2 legend.
TEST_F(MenuTest, LegendButtonsAreDrawnRaisedAndAClickAnywhereOnThemGivesTheirOption) {
  put(5, 1, "  1) Add      ");
  put(6, 1, "  2) Change   ");
  put(7, 1, "  12) Go      ");
  tm_scan_buttons();
  tm_flush();
  EXPECT_EQ(headless->shown_row(4).substr(0, 14), "  1) Add      ");
  EXPECT_EQ(raised_cells(4, 0, 14), ".###..........");
  EXPECT_EQ(raised_cells(6, 0, 14), "..###.........");

  tm_set_button_mode(2);
  tm_scan_buttons();
  tm_flush();
  EXPECT_EQ(headless->shown_row(5).substr(0, 14), "  2) Change   ");
  EXPECT_EQ(raised_cells(4, 0, 14), ".##########...");
  EXPECT_EQ(raised_cells(5, 0, 14), ".##########...");
  EXPECT_EQ(raised_cells(6, 0, 14), "..######......") << "its \")\" stands in another column: a group of its own";

  struct Click {
    int mode;
    uint16_t r, c;
    uint32_t option;  // 0: the click means nothing
  };
  const Click kClicks[] = {
      {1, 4, 1, 1}, {1, 4, 3, 1}, {1, 6, 2, 12}, {1, 4, 12, 0},
      {2, 5, 7, 2},  // on the word "Change": the button, not the word
      {2, 6, 6, 12}, {2, 6, 9, 0}, {2, 4, 12, 0},
  };
  for (const Click& k : kClicks) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " at " << k.r << "," << k.c);
    tm_set_button_mode(k.mode);
    tm_scan_buttons();
    release(k.r, k.c);
    EXPECT_EQ(commanded(), k.option);
  }
}

// The END button of a window's active title takes the cell one left of its
// box's right column; it is drawn raised and a click on it gives END.
TEST_F(MenuTest, TheEndButtonOfATitleRowIsDrawnAndGivesEnd) {
  put(3, 5, "TITLE" + std::string(11, ' '), {{5, 16, 0x00C0}});
  tm_screen().frame_items = {{3, 5, 6, 20, kFrameClearInside | kFrameBox | kFrameBoxAround}};
  tm_scan_buttons();
  tm_flush();
  EXPECT_EQ(raised_cells(2, 16, 4), "...#");
  release(2, 19);
  EXPECT_EQ(commanded(), 274u);
  release(2, 18);  // a blank of the title: nothing
  EXPECT_EQ(commanded(), 0u);
}

// The bar over the top row with the open menu's items under its title; the
// open title and the selected item show plain, everything else raised.
TEST_F(MenuTest, TheMenuBarIsDrawnOverTheTopRow) {
  put(1, 1, "SCREEN TEXT");
  tm_flush();
  MenuSession bar = MenuSession::bar(0, 1);
  bar.draw();
  EXPECT_EQ(headless->shown_row(0), " Options  Appearance" + std::string(60, ' '));
  EXPECT_EQ(raised_cells(0, 0, 12), "#.......####");
  // As wide as its longest item with a blank either side and a column for
  // the submenu mark.
  const std::vector<std::string> menu = {
      "+---------------------+  ", "| Return              |  ", "| End                 |  ",
      "| Scan                |  ", "| Select              |  ", "| Cancel              |  ",
      "| Previous Activity   |  ", "| Next Record         |  ", "| Mode              > |  ",
      "| Scroll            > |  ", "| Pan               > |  ", "| Help              > |  ",
      "+---------------------+  ",
  };
  for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(headless->shown_row(int(i) + 1).substr(0, 25), menu[i]) << i;
  EXPECT_EQ(raised_cells(2, 0, 25), "#.....................#..") << "Return is selected";
  EXPECT_TRUE(headless->shown_style(3, 2).underline) << "the mnemonic of End";

  // Experimental Buttons carries its check in button mode 2.
  MenuSession appearance = MenuSession::bar(1, 2);
  appearance.draw();
  EXPECT_EQ(headless->shown_row(4).substr(9, 26), "| Experimental Buttons * |");
}

// Alt with a mnemonic opens a menu of the bar; arrows, Enter, mnemonic
// letters and clicks choose, Escape closes. The screen shows again after.
TEST_F(MenuTest, AnItemChosenFromTheMenuBarIsACommand) {
  put(1, 1, "SCREEN TEXT");
  struct Case {
    const char* what;
    std::vector<TermInput> input;  // after Alt-O
    uint32_t command;
  };
  auto k = [](uint16_t code) {
    TermInput in;
    in.kind = TermInput::Kind::key;
    in.key = code;
    return in;
  };
  auto click = [](uint16_t r, uint16_t c) {
    TermInput in;
    in.kind = TermInput::Kind::mouse;
    in.mouse.action = MouseReport::Action::release;
    in.mouse.row = r;
    in.mouse.col = c;
    return in;
  };
  const uint16_t down = special_key(kVkDown), enter = special_key(kVkReturn), right = special_key(kVkRight);
  const uint16_t escape = special_key(kVkEscape);
  const Case kCases[] = {
      {"Down and Enter", {k(down), k(enter)}, 274},
      {"up from the first item wraps to Help, Right opens it", {k(special_key(kVkUp)), k(right), k(enter)}, 276},
      {"mnemonics through two submenus", {k('o'), k('u'), k('s')}, 322},
      {"Right on a plain item goes to the next menu", {k(right), k('b')}, 20022},
      {"Alt-A switches menus", {k(alt_letter('A')), k('e')}, 20027},
      {"a click on an item", {click(5, 4)}, 259},
      {"a click on the other title, then on its item", {click(0, 12), click(2, 12)}, 20021},
      {"Escape closes a submenu, then the menu", {k('m'), k(escape), k(escape)}, 0},
      {"a click outside closes the menu", {click(20, 60)}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    headless->push_bytes("\x1bo");
    for (const TermInput& in : c.input) headless->push(in);
    EXPECT_EQ(commanded(), c.command);
    EXPECT_EQ(headless->shown_row(0), "SCREEN TEXT" + std::string(69, ' ')) << "the screen shows again";
  }
  // Alt with a letter that is no menu's mnemonic is passed over.
  headless->push_bytes("\x1bx");
  EXPECT_EQ(commanded(), 0u);
}

// A press of the right button opens the menu at the cell; Scan and Help are greyed
// (passed over) unless the cell takes input, and the command comes with the
// cell clicked.
TEST_F(MenuTest, TheRightButtonMenuOpensAtTheCellClicked) {
  put(8, 1, "Customer:", {{1, 9, 0}, {20, 10, 0x000F}});
  right_click(10, 30);
  headless->push_key(special_key(kVkReturn));
  EXPECT_EQ(commanded(), 304u) << "Return: the first item that is not greyed";
  EXPECT_EQ(row, 10);
  EXPECT_EQ(col, 30);

  right_click(7, 22);
  headless->push_key(special_key(kVkReturn));
  EXPECT_EQ(commanded(), 257u) << "Scan on an input cell";

  MenuSession popup = MenuSession::popup(10, 30, false);
  popup.draw();
  EXPECT_EQ(headless->shown_row(10).substr(30, 20), "+------------------+");
  EXPECT_EQ(headless->shown_row(11).substr(30, 20), "| Scan             |");
  EXPECT_EQ(headless->shown_row(13).substr(30, 20), "|------------------|");
  EXPECT_EQ(headless->shown_row(16).substr(30, 20), "| Set Attributes   |");
  EXPECT_EQ(headless->shown_style(11, 32).colour, ColourClass::inactive_caption);
  // Near the corner the menu stays on the screen.
  right_click(23, 79);
  release(24 - 9 + 1 + 4, 80 - 20 + 3);  // End: after Scan, Help, the separator and Return
  EXPECT_EQ(commanded(), 274u);
}

// ESC and a lower-case letter is Alt with it; ESC O still begins a key's
// sequence.
TEST(MenuKeys, AltWithALetterIsAMnemonic) {
  DecodedInput d;
  EXPECT_EQ(decode_key_bytes("\x1bo", true, &d), 2u);
  EXPECT_EQ(d.key, alt_letter('O'));
  EXPECT_EQ(menu_bar_index(d.key), 0);
  EXPECT_EQ(decode_key_bytes("\x1b" "a", true, &d), 2u);
  EXPECT_EQ(menu_bar_index(d.key), 1);
  EXPECT_EQ(decode_key_bytes("\x1bOP", true, &d), 3u);
  EXPECT_EQ(d.key, special_key(kVkF1));
  EXPECT_EQ(menu_bar_index(alt_letter('Z')), -1);
  EXPECT_EQ(menu_bar_index('o'), -1);
}

}  // namespace
}  // namespace vorn::test
