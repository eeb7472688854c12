/*
 * Keeps a list of controls, draws them as rows of text in a box and turns the user's keys into the
 * codes of its buttons. run() loops: draw() repaints the form, edit_once() starts the field editor
 * at the focused field, and the key that ended the edit is matched against the controls. During an
 * edit g_editing points at the form, and form_field_lookup passes the editor's questions on to
 * field_at(). That answers with a pointer into the control's own text, so what is typed needs no
 * copying back. warning() goes through the same edit_once(), over a form drawn without live
 * inputs.
 */
#include "terminal/dialogs/dialog_form.h"

#include <algorithm>
#include <cassert>

#include "core/option_codes.h"
#include "terminal/screen/attributes.h"
#include "terminal/editing/edit_block.h"
#include "terminal/editing/field_editor.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window/terminal_window.h"

namespace vorn {

namespace {

// The box spans the screen's width but for two columns each side.
constexpr int kBoxLeft = 3;
// On a screen of 80 columns the right border is column 78 and the inside is 78 - 3 - 1 = 74 wide.
constexpr int kBoxRight = kScreenCols - 2;
constexpr int kBoxInner = kBoxRight - kBoxLeft - 1;

// Ctrl-J, "TAB 2" of the default keymaps: the next field here too.
constexpr uint16_t kCtrlJ = 0x0A;

// Function keys F2 to F9 give codes that no screen of the engine uses, below
// the field editor's own codes so that they end the edit.
constexpr uint32_t kFirstKeyCode = 281;

// The form's keys as a keymap table: {option code, key codes..., 0xFFFF}.
const uint16_t* dialog_key_table() {
  // Static, because only a bare pointer to the words is handed out and they must outlive the call.
  static std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t;
    auto add = [&t](uint32_t code, uint16_t key) {
      std::vector<uint16_t> entry{static_cast<uint16_t>(code), key};
      // Entries have a fixed size: the words after the single key are filled with 0xFFFF.
      entry.resize(kKeymapEntryWords, 0xFFFF);
      t.insert(t.end(), entry.begin(), entry.end());
    };
    add(kOptEnter, special_key(kVkReturn));
    add(kOptEnter, '\r');
    add(kOptCancel, special_key(kVkEscape));
    add(20000, special_key(kVkTab));
    add(20000, kCtrlJ);
    add(20000, special_key(kVkDown));
    add(20001, special_key(kVkTab, kKeyShift));
    add(20001, special_key(kVkUp));
    add(20004, special_key(kVkLeft));
    add(20005, special_key(kVkRight));
    add(20007, special_key(kVkBack));
    add(20014, special_key(kVkDelete));
    add(20010, special_key(kVkHome));
    add(20011, special_key(kVkEnd));
    // Key F`n` lies n - 1 above F1, so F2 is kVkF1 + 1 and gets the code dialog_key_code(2).
    for (int n = 2; n <= 9; ++n) add(dialog_key_code(n), special_key(static_cast<uint16_t>(kVkF1 + n - 1)));
    // The table carries no length; an entry of nothing but 0xFFFF closes it.
    t.insert(t.end(), kKeymapEntryWords, 0xFFFF);
    return t;
  }();
  return table.data();
}

// Loaded at the first dialog, and again when the keymaps were forgotten
// (tm_forget_keymaps).
tm_keymap* dialog_keymap() {
  static tm_keymap* keymap = nullptr;
  if (!keymap || !keymap->root) keymap = tm_load_keymap("DIALOG    ", dialog_key_table());
  return keymap;
}

// The form being edited: the field editor's look-up answers from it.
DialogForm* g_editing = nullptr;

}  // namespace

// F2 gives 281, F3 gives 282 and so on up to 288 for F9. The caller must keep n within 2 to 9.
uint32_t dialog_key_code(int n) {
  assert(n >= 2 && n <= 9);
  return kFirstKeyCode + static_cast<uint32_t>(n - 2);
}

// One control of any kind. The code and key name are set for buttons and check boxes, and width is
// 0 except for an edit. An edit's text must stay exactly width characters long, because field_at()
// hands out its bytes together with a length computed from width.
struct DialogForm::Control {
  enum class Kind : uint8_t { label, edit, button, check };
  Control(Kind k, int i, int r, int c, int w, std::string t)
      : kind(k), id(i), row(r), col(c), width(w), text(std::move(t)) {}
  Kind kind;
  int id, row, col, width;
  std::string text;  // a label's or button's text; an edit's value, width characters
  bool masked = false, centred = false, visible = true, enabled = true, checked = false;
  uint32_t code = 0;
  std::string key_name;
  // Lent to the field editor through field_at(); the form itself does not read it.
  uint8_t changed = 0;
};

DialogForm::DialogForm(std::string title, int top, int rows) : title_(std::move(title)), top_(top), rows_(rows) {
  // A dialog may come before the window manager has opened the terminal.
  if (!tm_backend()) tm_create_window(nullptr);
}

DialogForm::~DialogForm() {
  // Nothing typed stays behind: neither the values nor the screen.
  for (Control& c : controls_) std::fill(c.text.begin(), c.text.end(), ' ');
  tm_screen().clear();
  tm_shadow().clear();
  tm_inval_cells(0, 0, kScreenRows, kScreenCols);
}

// The first control with this id, or null. The setters ignore an unknown id, so one routine can
// prepare forms that lack some of the controls. The pointer holds only until the next control is
// added, since the vector may then move its elements.
DialogForm::Control* DialogForm::find(int id) {
  for (Control& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

const DialogForm::Control* DialogForm::find(int id) const { return const_cast<DialogForm*>(this)->find(id); }

void DialogForm::add_label(int id, int row, int col, std::string text, bool centred) {
  Control c(Control::Kind::label, id, row, col, 0, std::move(text));
  c.centred = centred;
  controls_.push_back(std::move(c));
}

void DialogForm::add_edit(int id, int row, int col, int width, bool masked) {
  Control c(Control::Kind::edit, id, row, col, width, std::string(static_cast<size_t>(width), ' '));
  c.masked = masked;
  controls_.push_back(std::move(c));
}

void DialogForm::add_button(int id, int row, int col, std::string text, uint32_t code, std::string key_name) {
  Control c(Control::Kind::button, id, row, col, 0, std::move(text));
  c.code = code;
  c.key_name = std::move(key_name);
  controls_.push_back(std::move(c));
}

void DialogForm::add_check_box(int id, int row, int col, std::string text, uint32_t code, std::string key_name) {
  // Built as a button, then changed in place: the kind decides that run() toggles it instead of
  // returning its code.
  add_button(id, row, col, std::move(text), code, std::move(key_name));
  controls_.back().kind = Control::Kind::check;
}

void DialogForm::set_text(int id, std::string_view text) {
  Control* c = find(id);
  if (!c) return;
  if (c->kind != Control::Kind::edit) {
    c->text = text;
    return;
  }
  // An edit is blanked and overwritten in place, so a shorter text leaves no rest of the old one,
  // a longer one is cut, and the length stays the width.
  std::fill(c->text.begin(), c->text.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), c->text.size()), c->text.begin());
}

std::string DialogForm::value(int id, size_t max) const {
  const Control* c = find(id);
  if (!c || c->kind != Control::Kind::edit) return {};
  std::string v = c->text.substr(0, std::min(max, c->text.size()));
  // When the text is all blanks the search gives npos, and npos + 1 is 0, so everything is erased
  // and the value is empty.
  v.erase(v.find_last_not_of(' ') + 1);
  return v;
}

void DialogForm::set_visible(int id, bool visible) {
  if (Control* c = find(id)) c->visible = visible;
}

void DialogForm::set_enabled(int id, bool enabled) {
  if (Control* c = find(id)) c->enabled = enabled;
}

void DialogForm::set_checked(int id, bool checked) {
  if (Control* c = find(id)) c->checked = checked;
}

bool DialogForm::checked(int id) const {
  const Control* c = find(id);
  return c && c->checked;
}

void DialogForm::focus(int id) { focus_ = id; }

// Sends one row update whose single attribute run covers the whole text. Row and column count from
// 1.
void DialogForm::put(int row, int col, std::string_view text, uint16_t attr) {
  if (text.empty()) return;
  AttrRun run;
  run.col = static_cast<uint16_t>(col);
  run.len = static_cast<uint16_t>(text.size());
  run.attr = attr;
  RowUpdate u;
  TermDesc desc;
  u.desc = &desc;
  u.len = static_cast<uint32_t>(text.size());
  u.text = text.data();
  u.row = static_cast<uint32_t>(row);
  u.col = static_cast<uint32_t>(col);
  u.runs = &run;
  u.run_count = 1;
  tm_upd_scr(u);
}

void DialogForm::draw_control(const Control& c, bool inputs_live) {
  if (!c.visible) return;
  switch (c.kind) {
    case Control::Kind::label:
      if (c.centred) {
        // A centred label ignores its column and is cut to the box. With 74 columns inside, 16
        // characters start at 3 + 1 + (74 - 16) / 2 = 33.
        const int len = std::min(static_cast<int>(c.text.size()), kBoxInner);
        put(c.row, kBoxLeft + 1 + (kBoxInner - len) / 2, std::string_view(c.text).substr(0, static_cast<size_t>(len)), 0);
      } else {
        put(c.row, c.col, c.text, 0);
      }
      break;
    case Control::Kind::edit: {
      const bool live = inputs_live && c.enabled;
      uint16_t attr = kAttrUnderline;
      // Only a live field is marked as input. While a warning is up, or when the field is
      // disabled, it is drawn as plain underlined text.
      if (live) attr |= kAttrInput | kAttrFieldStart;
      if (c.masked) attr |= kAttrHidden;
      // A masked value reaches the plane only as hidden input.
      put(c.row, c.col, c.masked && !live ? std::string(c.text.size(), ' ') : c.text, attr);
      break;
    }
    case Control::Kind::button:
    case Control::Kind::check: {
      // A disabled button loses its key name but keeps the blanks for it, so its text does not
      // shift.
      const std::string key = c.enabled ? c.key_name : std::string(c.key_name.size(), ' ');
      const std::string body = c.kind == Control::Kind::button ? "<" + c.text + ">"
                                                               : std::string(c.checked ? "[X] " : "[ ] ") + c.text;
      put(c.row, c.col, key + " " + body, 0);
      break;
    }
  }
}

void DialogForm::draw(bool inputs_live) {
  tm_screen().clear();
  tm_inval_cells(0, 0, kScreenRows, kScreenCols);
  // The last row of the box: with top 6 and 13 rows it is 18, and the side walls fill rows 7 to
  // 17.
  const int bottom = top_ + rows_ - 1;
  std::string line = "+" + std::string(kBoxInner, '-') + "+";
  const std::string title = " " + title_ + " ";
  // The title replaces part of the border. " vorN Login Information " has 24 characters, so with
  // 74 columns inside it starts at index 1 + 25 = 26. A title that does not fit is left out, which
  // also keeps the unsigned subtraction from wrapping.
  if (title.size() < static_cast<size_t>(kBoxInner)) line.replace(1 + (kBoxInner - title.size()) / 2, title.size(), title);
  put(top_, kBoxLeft, line, 0);
  for (int r = top_ + 1; r < bottom; ++r) put(r, kBoxLeft, "|" + std::string(kBoxInner, ' ') + "|", 0);
  put(bottom, kBoxLeft, "+" + std::string(kBoxInner, '-') + "+", 0);
  for (const Control& c : controls_) draw_control(c, inputs_live);
}

// The id of the visible, enabled edit covering the cell, or 0 for none, so an edit field needs an
// id other than 0. A field at column 28 with width 39 covers columns 28 to 66.
int DialogForm::edit_at(int row, int col) const {
  for (const Control& c : controls_)
    if (c.kind == Control::Kind::edit && c.visible && c.enabled && row == c.row && col >= c.col && col < c.col + c.width)
      return c.id;
  return 0;
}

namespace {

// Declared ahead of its definition because edit_once() installs it.
bool form_field_lookup(int32_t row, int32_t col, FieldExtent* out);

}  // namespace

bool DialogForm::field_at(int32_t row, int32_t col, FieldExtent* out) {
  const int id = edit_at(row, col);
  if (!id) return false;
  Control* c = find(id);
  // The answer runs from the asked cell to the field's end: column 30 of a field at 28 with width
  // 39 gives offset 2 and length 37. The pointer goes into the control's string, so the controls
  // must not be added to or moved during an edit.
  const int offset = col - c->col;
  out->text = reinterpret_cast<uint8_t*>(c->text.data()) + offset;
  out->length = c->width - offset;
  out->changed = &c->changed;
  return true;
}

uint32_t DialogForm::edit_once(int row, int col) {
  EditBlock block;
  TermDesc desc;
  block.desc = &desc;
  block.flags = kEditInput | kEditRepaint;
  block.keymap = dialog_keymap();
  block.row = row;
  block.col = col;
  {
    // The form and its field lookup are put back however the edit ends: the
    // end of the input leaves it by ProgramEnd, and whoever catches that must
    // not find a lookup into a form that is gone.
    struct EditingForm {
      // Members are initialised before the constructor's body runs, so this still takes the form
      // that was being edited before.
      DialogForm* const outer = g_editing;
      const FieldLookup previous;
      explicit EditingForm(DialogForm* form) : previous(tm_set_field_lookup(form_field_lookup)) { g_editing = form; }
      ~EditingForm() {
        tm_set_field_lookup(previous);
        g_editing = outer;
      }
    } editing(this);
    tm_edit_field(&block);
  }
  // The editor leaves its final position in the block. If that cell lies in an edit field the
  // focus follows it, otherwise the focus stays as it was.
  if (const int id = edit_at(block.row, block.col)) focus_ = id;
  return block.key;
}

uint32_t DialogForm::run() {
  for (;;) {
    draw(true);
    const Control* f = find(focus_);
    // Without a usable focus field the caret starts in the first cell inside the box.
    const bool focusable = f && f->kind == Control::Kind::edit && f->visible && f->enabled;
    const uint32_t code = edit_once(focusable ? f->row : top_ + 1, focusable ? f->col : kBoxLeft + 1);
    // Enter and Escape end the form at once, whether or not a visible button carries their codes.
    if (code == kOptEnter || code == kOptCancel) return code;
    for (Control& c : controls_) {
      // The key of a hidden or disabled control does nothing; the form is drawn again and the edit
      // goes on.
      if (c.code != code || !c.visible || !c.enabled) continue;
      if (c.kind == Control::Kind::check) {
        c.checked = !c.checked;
        // Leaves only the search through the controls; the outer loop then redraws the box with
        // its new mark.
        break;
      }
      return code;
    }
  }
}

void DialogForm::warning(std::string_view title, std::string_view text) {
  draw(false);
  const std::string ok = "Enter <OK>";
  // Wide enough for the title with its two blanks, the text, or 24 columns, plus 4. "User/Password
  // Error" needs 21 and "Invalid Password" 16, so 24 wins and the box is 28 wide; on 80 columns it
  // starts at column 27.
  const int inner = std::max({static_cast<int>(title.size()) + 2, static_cast<int>(text.size()), 24}) + 4;
  const int width = std::min(inner, kScreenCols - 2);
  const int left = (kScreenCols - width) / 2 + 1;
  const int top = 9;
  std::string edge = "+" + std::string(static_cast<size_t>(width - 2), '=') + "+";
  const std::string heading = " " + std::string(title) + " ";
  if (heading.size() < edge.size() - 2) edge.replace(1 + (edge.size() - 2 - heading.size()) / 2, heading.size(), heading);
  auto middle = [&](std::string_view s) {
    std::string row = "|" + std::string(static_cast<size_t>(width - 2), ' ') + "|";
    // Text wider than the box is cut, so the side walls stay in place.
    const size_t n = std::min(s.size(), row.size() - 2);
    row.replace(1 + (row.size() - 2 - n) / 2, n, s.substr(0, n));
    return row;
  };
  put(top, left, edge, kClassAlert);
  put(top + 1, left, middle(""), kClassAlert);
  put(top + 2, left, middle(text), kClassAlert);
  put(top + 3, left, middle(""), kClassAlert);
  put(top + 4, left, middle(ok), kClassAlert);
  put(top + 5, left, "+" + std::string(static_cast<size_t>(width - 2), '=') + "+", kClassAlert);
  const int ok_col = left + 1 + (width - 2 - static_cast<int>(ok.size())) / 2;
  for (;;) {
    // Seven columns into "Enter <OK>" is the O, where the caret waits. Other codes start the edit
    // again, and the box stays up until Enter or Escape. The next run() redraws the form over it.
    const uint32_t code = edit_once(top + 4, ok_col + 7);
    if (code == kOptEnter || code == kOptCancel) return;
  }
}

namespace {

// Answers false when no form is being edited.
bool form_field_lookup(int32_t row, int32_t col, FieldExtent* out) {
  return g_editing && g_editing->field_at(row, col, out);
}

}  // namespace

}  // namespace vorn
