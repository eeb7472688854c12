/*
 * Runs the menu bar's menus and the right button's popup until an item is chosen or they close.
 * menu_tree turns flat tables of paths into nested nodes; a session holds that tree and a stack of
 * open levels, the deepest last, which is the one keys work on. tm_run_menu draws, waits for an
 * event and lets take change the stack, until take returns false. The menus go straight to the
 * backend over the screen, so a repaint follows each event before the next drawing. Levels point
 * into the tree, which must not change while they are open.
 */
#include "terminal/keys/menu_choice.h"

#include <algorithm>

#include "core/option_codes.h"
#include "terminal/keys/key_codes.h"
#include "terminal/screen/attributes.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/screen_output.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {

namespace {

constexpr uint32_t kCommandButtonMode = 20027;
constexpr int kBarRow = 0;
constexpr int kBarFirstCol = 1, kBarGap = 2;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(const MenuNode& n) { return n.label.empty(); }
// A greyed item is still drawn, but neither keys nor clicks can choose it.
bool selectable(const MenuNode& n) { return !is_separator(n) && !n.greyed; }

// Finds or adds the node of a label, compared with its "&" included, so "&File" and "File" would
// be two nodes. The pointer holds only until the next node is added to the same vector.
MenuNode* child(std::vector<MenuNode>& items, std::string_view label) {
  for (MenuNode& n : items)
    if (n.label == label) return &n;
  MenuNode node;
  node.label = std::string(label);
  items.push_back(std::move(node));
  return &items.back();
}

// The column of each title of the bar.
std::vector<int> title_columns(const std::vector<MenuNode>& tree) {
  std::vector<int> cols;
  int col = kBarFirstCol;
  for (const MenuNode& n : tree) {
    cols.push_back(col);
    // A title of 7 letters at column 1 puts the next one at 1 + 7 + 2 = 10.
    col += static_cast<int>(n.text().size()) + kBarGap;
  }
  return cols;
}

// Compares the whole code, so an arrow with Shift or Ctrl does not count as the arrow.
bool is_key(const TermEvent& e, uint16_t vk) { return e.kind == TermEvent::Kind::key && e.key == special_key(vk); }

// One row of cells for the backend, in the menus' style: raised cells
// (reverse video) for the menus, a selected item plain, its mnemonic
// underlined, a greyed item in the inactive caption's colours.
struct CellRow {
  std::vector<uint8_t> chars;
  // Runs parallel to chars, one style a cell; put hands both to the backend with one count.
  std::vector<CellStyle> styles;
  // The mnemonic must be a capital, as MenuNode::mnemonic returns it; 0 underlines nothing.
  void add(std::string_view text, CellStyle style, char mnemonic = 0) {
    bool marked = false;
    for (char c : text) {
      CellStyle s = style;
      if (mnemonic && !marked && upper(c) == mnemonic) s.underline = marked = true;
      chars.push_back(static_cast<uint8_t>(c));
      styles.push_back(s);
    }
  }
  void put(int row, int col) const {
    TermBackend* backend = tm_backend();
    if (!backend || row < 0 || row >= kScreenRows || col >= kScreenCols) return;
    // Cells past the right edge are cut off: 20 cells put 5 columns before the edge write 5.
    const int n = std::min<int>(static_cast<int>(chars.size()), kScreenCols - col);
    if (n > 0) backend->put_cells(row, col, chars.data(), styles.data(), n);
  }
};

CellStyle raised() {
  CellStyle s;
  s.button = true;
  return s;
}

}  // namespace

char MenuNode::mnemonic() const {
  // "E&xit" gives X; a label without "&", or with it as the last character, gives 0.
  const size_t amp = label.find('&');
  return amp == std::string::npos || amp + 1 >= label.size() ? 0 : upper(label[amp + 1]);
}

std::string MenuNode::text() const {
  std::string t = label;
  t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
  return t;
}

// Splits each path at its slashes: "&File/&Open" adds Open under File, and a later "&File/&Close"
// finds the same File node. Only the last part gets the item's id. An id of 0 is what activate and
// draw take for a submenu.
std::vector<MenuNode> menu_tree(std::span<const MenuItem> items) {
  std::vector<MenuNode> tree;
  for (const MenuItem& item : items) {
    std::vector<MenuNode>* level = &tree;
    std::string_view path = item.path;
    for (size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1))
      level = &child(*level, path.substr(0, slash))->items;
    child(*level, path)->id = item.id;
  }
  return tree;
}

int menu_bar_index(uint16_t key) {
  if (!is_alt_letter(key)) return -1;
  // Built from the same table as the tree in bar(), so the index returned fits the session's
  // titles.
  const std::vector<MenuNode> tree = menu_tree(kMenuBar);
  for (size_t i = 0; i < tree.size(); ++i)
    if (alt_letter(tree[i].mnemonic()) == key) return static_cast<int>(i);
  return -1;
}

MenuSession MenuSession::bar(int first, int button_mode) {
  MenuSession m;
  m.tree_ = menu_tree(kMenuBar);
  m.is_bar_ = true;
  for (MenuNode& top : m.tree_)
    for (MenuNode& n : top.items) n.checked = n.id == kCommandButtonMode && button_mode == 2;
  // The clamp needs at least one title in kMenuBar.
  m.open_top(std::clamp(first, 0, static_cast<int>(m.tree_.size()) - 1));
  return m;
}

MenuSession MenuSession::popup(int row, int col, bool input_cell) {
  MenuSession m;
  // One node holds the items, so that the open level points into the
  // tree's own storage (which a move of the session keeps in place).
  m.tree_.push_back(MenuNode{"", 0, false, false, menu_tree(kRightButtonMenu)});
  std::vector<MenuNode>& items = m.tree_[0].items;
  // Scanning and help on an item are offered only where the click hit an input cell.
  for (MenuNode& n : items) n.greyed = (n.id == kOptScan || n.id == kOptHelpOnItem) && !input_cell;
  // A separator between the items of the cell and the others.
  items.insert(items.begin() + 2, MenuNode{});
  Level level{&items, 0, row, col};
  // The two extra rows are the borders. Seven items and the separator make 10 rows, so a click on
  // the last screen row moves the box up to start at kScreenRows - 10.
  const int rows = static_cast<int>(items.size()) + 2;
  level.row = std::clamp(row, 0, kScreenRows - rows);
  level.col = std::clamp(col, 0, kScreenCols - m.width(level));
  m.levels_.push_back(level);
  m.move(0);
  // Kept so that take can tell the release of the opening press from a click on an item.
  m.opened_row_ = row;
  m.opened_col_ = col;
  return m;
}

int MenuSession::width(const Level& level) const {
  size_t longest = 0;
  for (const MenuNode& n : *level.items) longest = std::max(longest, n.text().size());
  // A border, a blank, the text, a blank, the submenu or check mark, a
  // blank, a border.
  return static_cast<int>(longest) + 6;
}

void MenuSession::open_top(int index) {
  top_ = index;
  levels_.clear();
  // The box starts one column left of its title: for a title at column 10 the border is at 9 and
  // the text begins at 11.
  levels_.push_back({&tree_[size_t(index)].items, 0, kBarRow + 1, title_columns(tree_)[size_t(index)] - 1});
  move(0);
}

void MenuSession::open_submenu() {
  // A reference into levels_, which the push_back below may move: everything needed from the
  // parent has to be read before it.
  const Level& parent = levels_.back();
  const MenuNode& item = (*parent.items)[size_t(parent.selected)];
  // Puts the first item beside the parent's: with the parent at row 1 and item 2 selected, that
  // item is on row 4 and the new border on row 3. The left border covers the parent's right one.
  Level level{&item.items, 0, parent.row + 1 + parent.selected - 1, parent.col + width(parent) - 1};
  const int rows = static_cast<int>(item.items.size()) + 2;
  level.row = std::clamp(level.row, 0, kScreenRows - rows);
  // No room on the right, so it opens to the left: a parent at column 60 and a width of 12 give
  // column 49, with the right border on column 60.
  if (level.col + width(level) > kScreenCols) level.col = std::max(parent.col - width(level) + 1, 0);
  levels_.push_back(level);
  move(0);
}

// Moves the selection of the deepest menu by step items, over separators
// and greyed items; a step of 0 settles on the first item that can be
// chosen from the current one on.
void MenuSession::move(int step) {
  Level& level = levels_.back();
  const int n = static_cast<int>(level.items->size());
  int at = level.selected;
  for (int tries = 0; tries < n; ++tries) {
    // Adding n keeps the remainder from going negative: among 4 items, up from 0 gives (0 - 1 + 4)
    // % 4 = 3. After n tries without an item to choose, the selection stays as it was.
    if (step != 0 || tries > 0) at = (at + (step < 0 ? -1 : 1) + n) % n;
    if (selectable((*level.items)[size_t(at)])) {
      level.selected = at;
      return;
    }
  }
}

// True keeps the menus open, false ends the session with chosen_ and outcome_ set. Choosing a
// separator or a greyed item does nothing.
bool MenuSession::activate(int index) {
  Level& level = levels_.back();
  const MenuNode& item = (*level.items)[size_t(index)];
  if (!selectable(item)) return true;
  // Must come before open_submenu, which opens the submenu of the selected item.
  level.selected = index;
  if (item.id == 0) {
    open_submenu();
    return true;
  }
  chosen_ = item.id;
  outcome_ = MenuOutcome::chosen;
  return false;
}

bool MenuSession::click(int row, int col) {
  if (is_bar_ && row == kBarRow) {
    const std::vector<int> cols = title_columns(tree_);
    for (size_t i = 0; i < tree_.size(); ++i)
      if (col >= cols[i] && col < cols[i] + static_cast<int>(tree_[i].text().size())) {
        open_top(static_cast<int>(i));
        return true;
      }
  }
  // The deepest menu under the click takes it; the menus below it close.
  for (size_t d = levels_.size(); d-- > 0;) {
    const Level& level = levels_[d];
    // The top border gives -1 and the bottom border the item count, so both fail the test below;
    // with the border on row 1, a click on row 5 is item 3.
    const int index = row - level.row - 1;
    if (col <= level.col || col >= level.col + width(level) - 1 || index < 0 ||
        index >= static_cast<int>(level.items->size()))
      continue;
    // activate works on the last level, so the deeper ones have to go first.
    levels_.resize(d + 1);
    return activate(index);
  }
  return false;  // a click outside every menu closes them
}

// Applies one event to the open menus; true keeps them open.
bool MenuSession::take(const TermEvent& event) {
  if (event.kind == TermEvent::Kind::resize) return true;
  const bool opening_release = event.kind == TermEvent::Kind::mouse &&
                               event.mouse.action == MouseReport::Action::release &&
                               event.mouse.row == opened_row_ && event.mouse.col == opened_col_;
  // Forgotten after the first event that is not a resize, so a later click on the opening cell
  // counts as any other.
  opened_row_ = opened_col_ = -1;
  if (event.kind == TermEvent::Kind::mouse) {
    const MouseReport& m = event.mouse;
    // Presses do nothing. After a right press at row 10, column 20, a release there leaves the
    // popup open, while one dragged onto an item chooses it.
    if (m.action != MouseReport::Action::release || opening_release) return true;
    return click(m.row, m.col);
  }
  // Not to be used after a call that opens or closes a menu, as that changes levels_.
  Level& level = levels_.back();
  if (is_key(event, kVkUp)) move(-1);
  else if (is_key(event, kVkDown)) move(1);
  else if (is_key(event, kVkReturn)) return activate(level.selected);
  else if (is_key(event, kVkRight) && (*level.items)[size_t(level.selected)].id == 0) open_submenu();
  else if (is_key(event, kVkRight) && is_bar_ && levels_.size() == 1)
    open_top((top_ + 1) % static_cast<int>(tree_.size()));
  else if ((is_key(event, kVkLeft) || is_key(event, kVkEscape)) && levels_.size() > 1) levels_.pop_back();
  else if (is_key(event, kVkLeft) && is_bar_)
    open_top((top_ + static_cast<int>(tree_.size()) - 1) % static_cast<int>(tree_.size()));
  else if (is_key(event, kVkEscape)) return false;
  else if (const int top = is_bar_ ? menu_bar_index(event.key) : -1; top >= 0) open_top(top);
  else if (event.key > ' ' && event.key < kKeySpecial) {
    // The range test above keeps special keys out, since cutting their codes to a char could make
    // them look like letters. The first item with the mnemonic wins, even if it is greyed and so
    // does nothing.
    for (size_t i = 0; i < level.items->size(); ++i)
      if ((*level.items)[i].mnemonic() == upper(static_cast<char>(event.key))) return activate(static_cast<int>(i));
  }
  return true;
}

void MenuSession::draw() const {
  if (is_bar_) {
    CellRow bar;
    bar.add(std::string(kBarFirstCol, ' '), raised());
    for (size_t i = 0; i < tree_.size(); ++i) {
      CellStyle title = raised();
      title.button = static_cast<int>(i) != top_;  // the open menu's title shows plain
      bar.add(tree_[i].text(), title, tree_[i].mnemonic());
      bar.add(std::string(kBarGap, ' '), raised());
    }
    // The max keeps titles wider than the screen from turning into a huge unsigned count.
    bar.add(std::string(size_t(std::max(0, kScreenCols - static_cast<int>(bar.chars.size()))), ' '), raised());
    bar.put(kBarRow, 0);
  }
  // Drawn from the first level to the deepest, so a submenu lies over its parent's border.
  for (const Level& level : levels_) {
    const int w = width(level);
    CellRow edge;
    edge.add("+" + std::string(size_t(w - 2), '-') + "+", raised());
    edge.put(level.row, level.col);
    for (size_t i = 0; i < level.items->size(); ++i) {
      const MenuNode& n = (*level.items)[i];
      CellRow row;
      row.add("|", raised());
      if (is_separator(n)) {
        row.add(std::string(size_t(w - 2), '-'), raised());
      } else {
        CellStyle s = raised();
        if (static_cast<int>(i) == level.selected) s.button = false;
        if (n.greyed) s.colour = ColourClass::inactive_caption;
        std::string text = " " + n.text();
        // With a longest text of 10, w is 16: 12 cells here, 2 for the mark and 2 borders.
        text.resize(size_t(w - 4), ' ');
        text += n.id == 0 ? "> " : n.checked ? "* " : "  ";
        row.add(text, s, n.greyed ? 0 : n.mnemonic());
      }
      row.add("|", raised());
      row.put(level.row + 1 + static_cast<int>(i), level.col);
    }
    edge.put(level.row + 1 + static_cast<int>(level.items->size()), level.col);
  }
  if (TermBackend* backend = tm_backend()) backend->flush();
}

MenuOutcome tm_run_menu(MenuSession& menu, const std::function<bool(TermEvent&)>& next) {
  for (;;) {
    menu.draw();
    TermEvent event;
    // next returns false at the end of the input, and the screen is restored before the caller is
    // told.
    if (!next(event)) {
      tm_repaint();
      return MenuOutcome::input_ended;
    }
    if (menu.take(event)) {
      // Whatever the menus covered and no longer cover shows again.
      tm_repaint();
      continue;
    }
    tm_repaint();
    return menu.outcome();
  }
}

}  // namespace vorn
