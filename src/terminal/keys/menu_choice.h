// The menu bar and the right-button menu on a character terminal.
//
// A terminal has no room for a menu bar beside the 24 rows of the screen,
// so the bar shows only while it is open, over the screen's top row:
//
//    Options  Appearance                         <- row 0, the bar
//   +-------------------+
//   | Return            |                        <- the open menu, its
//   | End               |                           items under its title
//   | Mode            > |                        <- ">" opens a submenu
//
// Alt with a menu's mnemonic (Alt-O, Alt-A: ESC and the lower-case letter)
// opens it; a press of the right mouse button opens the right-button menu at
// the cell clicked (the release of that press is passed over), where "Scan" and "Help" are greyed unless the cell is an input
// cell. In an open menu Up and Down move, Right and Enter open a submenu,
// Left and Escape close one, a mnemonic letter or Enter chooses, a click on
// an item chooses it and a click elsewhere closes everything. The item
// chosen gives its command id (an option code or a terminal command) as a
// command of tm_getkey. The menus are drawn straight to the backend, the
// screen image untouched; closing them shows the screen again.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/frame_lines.h"

namespace vorn {

// A menu's items, built from the paths of MenuItem ("Options/Mode/Add"),
// each part of a path an item whose "&" marks its mnemonic.
struct MenuNode {
  std::string label;   // with its "&"
  uint32_t id = 0;     // 0: a submenu
  bool greyed = false;
  bool checked = false;
  std::vector<MenuNode> items;
  char mnemonic() const;      // upper-case, 0 for none
  std::string text() const;   // the label without its "&"
};
std::vector<MenuNode> menu_tree(std::span<const MenuItem> items);

// The key code of Alt with a letter (ESC and the lower-case letter): the
// mnemonic of a menu of the bar. No keymap holds such a code (every
// special key has bit 0x100).
constexpr uint16_t alt_letter(char upper) { return static_cast<uint16_t>(kKeyAlt | static_cast<uint8_t>(upper)); }
constexpr bool is_alt_letter(uint16_t key) { return key >= alt_letter('A') && key <= alt_letter('Z'); }
// The bar's menu whose mnemonic a key code is, or -1.
int menu_bar_index(uint16_t key);

// What a menu ended with.
enum class MenuOutcome { chosen, closed, input_ended };

// One open menu: what is open and selected, and where it is drawn.
class MenuSession {
 public:
  // The menu bar with its menu `first` open (button mode 2 checks
  // "Experimental Buttons").
  static MenuSession bar(int first, int button_mode);
  // The right-button menu at a cell; input_cell ungreys "Scan" and "Help".
  static MenuSession popup(int row, int col, bool input_cell);
  // The open levels point into the tree: a session moves, it is not copied.
  MenuSession(MenuSession&&) = default;
  MenuSession(const MenuSession&) = delete;
  MenuSession& operator=(const MenuSession&) = delete;

  // Takes one event: true while the menu stays open.
  bool take(const TermEvent& event);
  MenuOutcome outcome() const { return outcome_; }
  uint32_t chosen() const { return chosen_; }

  // Draws the bar and the open menus into the backend.
  void draw() const;

 private:
  MenuSession() = default;
  struct Level {
    const std::vector<MenuNode>* items;
    int selected;
    int row, col;  // top-left cell of its box (the box's border)
  };
  int width(const Level& level) const;
  void open_top(int index);
  void open_submenu();
  void move(int step);
  bool activate(int index);   // chooses or opens the item of the deepest level
  bool click(int row, int col);

  std::vector<MenuNode> tree_;
  std::vector<Level> levels_;
  bool is_bar_ = false;
  int top_ = 0;  // the bar's open menu
  // The popup's cell while the release of the press that opened it may
  // still come; -1 once anything else came.
  int opened_row_ = -1, opened_col_ = -1;
  MenuOutcome outcome_ = MenuOutcome::closed;
  uint32_t chosen_ = 0;
};

// Runs a menu: draws it, feeds it the events `next` gives (false: the input
// has ended) until it closes, then shows the screen again.
MenuOutcome tm_run_menu(MenuSession& menu, const std::function<bool(TermEvent&)>& next);

}  // namespace vorn
