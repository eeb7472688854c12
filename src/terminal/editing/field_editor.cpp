#include "terminal/editing/field_editor.h"

#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "core/option_codes.h"
#include "session/option_tokens.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/keys/key_chars.h"
#include "terminal/keys/key_input.h"
#include "terminal/keys/replay_queue.h"
#include "terminal/print_screen/print_screen.h"
#include "terminal/screen/attributes.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_output.h"
#include "terminal/screen/status_note.h"
#include "terminal/test_scripts/screen_snapshot.h"
#include "terminal/test_scripts/test_script.h"

namespace vorn {

namespace {

constexpr uint32_t kFirstEditingCode = 20000;
constexpr int kScreenCells = kScreenRows * kScreenCols;
// Rows the show-only pass compares with the shadow: the status rows below
// them change on their own.
constexpr int kComparedRows = 21;

enum EditingCode : uint32_t {
  kNextField = 20000,
  kPreviousField = 20001,
  kUp = 20002,
  kDown = 20003,
  kLeft = 20004,
  kRight = 20005,
  kInsert = 20006,
  kBackspace = 20007,
  kDeleteToStart = 20008,
  kClearToEnd = 20009,
  kToFieldStart = 20010,
  kToFieldEnd = 20011,
  kRepaint = 20012,
  kRedraw = 20013,
  kDeleteChar = 20014,
  kCopy = 20015,
  kPaste = 20016,
  kClick = 20023,
  kDoubleClick = 20024,
  kHome = 20025,
  kTabDown = 20026,
};

std::string g_clipboard;
ButtonScanner g_button_scanner = nullptr;

struct Cell {
  int row = 0, col = 0;

  // Forward: the next column, then the next row, then the top again.
  void forward() {
    if (++col < kScreenCols) return;
    col = 0;
    if (++row >= kScreenRows) row = 0;
  }
  void backward() {
    if (--col >= 0) return;
    col = kScreenCols - 1;
    if (--row < 0) row = kScreenRows - 1;
  }
  uint16_t attr() const { return tm_screen().attr(row, col); }
  bool input() const { return attr_is_input(attr()); }
  bool field_start() const { return attr_is_field_start(attr()); }
};

// Steps from a cell (the cell itself first when include_start) until pred
// holds, one screen at most; false, with the cell where it began, when it
// never does.
template <class Pred>
bool seek(Cell* cell, bool forward, bool include_start, Pred pred) {
  Cell c = *cell;
  for (int i = 0; i < kScreenCells; ++i) {
    if (i > 0 || !include_start) forward ? c.forward() : c.backward();
    if (pred(c)) {
      *cell = c;
      return true;
    }
  }
  return false;
}

bool is_input(const Cell& c) { return c.input(); }
bool is_field_start(const Cell& c) { return c.field_start(); }

bool any_input_cell() {
  Cell c;
  return seek(&c, true, true, is_input);
}

// Upper case in the engine's character set: the ASCII letters and the
// accented letters of Windows-1252.
uint8_t to_upper(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 'A');
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return static_cast<uint8_t>(ch - 0x20);
  switch (ch) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return ch;
  }
}

// What a paste takes from the clipboard: letters, digits, punctuation and
// blanks (the printable characters of Windows-1252); control characters
// and the code page's five undefined bytes are left out.
bool pastable(uint8_t ch) {
  if (ch < 0x20 || ch == 0x7F) return false;
  return ch != 0x81 && ch != 0x8D && ch != 0x8F && ch != 0x90 && ch != 0x9D;
}

// A character into the plane, unless the cell hides its input.
void show_char(int row, int col, uint8_t ch) {
  if (attr_is_hidden(tm_screen().attr(row, col))) return;
  tm_screen().ch(row, col) = ch;
  tm_inval_cells(row, col, 1, 1);
}

// One call of the editor: the block, the caret and the field under it.
class FieldEdit {
 public:
  explicit FieldEdit(EditBlock* block) : b_(*block) {}

  bool run();

 private:
  enum class InField { unknown, no, yes };

  bool check_field();
  bool read_and_act();
  bool type_key(int32_t key);
  bool option(uint32_t code);
  void editing_code(uint32_t code);
  void print_screen();
  bool field_here(FieldExtent* f) const { return tm_field_at(caret_.row + 1, caret_.col + 1, f); }
  void end_edit(uint32_t key, const Cell& at, bool snapshot);

  // The value's cells i of the field that starts at the caret, written to
  // the value and shown.
  void put(const FieldExtent& f, const Cell& at, int i, uint8_t ch) {
    f.text[i] = ch;
    show_char(at.row, at.col + i, ch);
  }
  void insert_blank();
  void backspace();
  void delete_to_start();
  void clear_to_end();
  void delete_char();
  void copy() const;
  void paste();
  void macro_key();

  EditBlock& b_;
  Cell caret_;
  InField in_field_ = InField::unknown;
  FieldExtent field_;
  bool ended_ = false;
  uint16_t click_row_ = 0, click_col_ = 0;
};

// Boxes of the old list and of the new one are drawn anew.
void replace_frame_items(const EditBlock& b) {
  std::vector<FrameItem>& items = tm_screen().frame_items;
  auto invalidate_boxes = [] (const std::vector<FrameItem>& list) {
    for (const FrameItem& item : list)
      if (item.flags & kFrameBox)
        tm_inval_cells(item.top - 1, item.left - 1, item.bottom - item.top + 1, item.right - item.left + 1);
  };
  invalidate_boxes(items);
  items.assign(b.items, b.items ? b.items + b.item_count : b.items);
  invalidate_boxes(items);
  if (g_button_scanner) g_button_scanner();
}

bool screen_differs_from_shadow() {
  for (int r = 0; r < kComparedRows; ++r)
    if (std::memcmp(&tm_screen().ch(r, 0), &tm_shadow().ch(r, 0), kScreenCols) != 0) return true;
  return false;
}

bool FieldEdit::run() {
  b_.key = kEditNoKey;
  b_.status = kEditStatusNothingRead;
  if (b_.flags & kEditCancelCheck) {
    if (tm_discard_typeahead()) {
      b_.key = kOptCancel;
      b_.status = kEditStatusReturned;
    }
    return true;
  }
  replace_frame_items(b_);
  if (b_.flags == kEditShowOnly) return screen_differs_from_shadow();
  if (b_.flags & kEditBeep) tm_beep();
  if (b_.flags & kEditRepaint) tm_flush();
  if (!(b_.flags & kEditInput)) return true;

  caret_.row = std::clamp(b_.row, 1, kScreenRows) - 1;
  caret_.col = std::clamp(b_.col, 1, kScreenCols) - 1;
  in_field_ = InField::unknown;
  // A note shown during the edit goes with it, however the edit ends.
  struct NoteRemover {
    ~NoteRemover() { tm_clear_note(); }
  } note_remover;
  while (!ended_) {
    if (!check_field()) break;
    while (!read_and_act()) {
    }
  }
  tm_set_caret(caret_.row, caret_.col, false);
  return true;
}

// The field under the caret, looked up when the state is unknown. False
// when the window manager knows no field under an input cell: the edit has
// ended.
bool FieldEdit::check_field() {
  if (!caret_.input()) {
    in_field_ = InField::no;
    return true;
  }
  if (in_field_ == InField::yes) return true;
  if (!field_here(&field_)) {
    sys_err("TMWIN", 3676, "Edit Attribute Out of Synch with WM(1)");
    end_edit(kRedraw, caret_, false);
    return false;
  }
  in_field_ = InField::yes;
  return true;
}

// Reads one code and acts on it; false when the field state is kept and the
// next code is to be read at once (a macro started).
bool FieldEdit::read_and_act() {
  tm_set_caret(caret_.row, caret_.col, true);
  uint8_t is_option = 0;
  const int32_t key = tm_keymap_getkey(b_.keymap, &is_option, &click_row_, &click_col_);
  if (!is_option) {
    // Recorded once typed: whether it went into hidden input decides how.
    const bool hidden = type_key(key);
    tm_script_rec(key, is_option, hidden);
    return true;
  }
  tm_script_rec(key, is_option);
  return option(static_cast<uint32_t>(key));
}

bool FieldEdit::option(uint32_t code) {
  const ReplayQueue& replay = tm_replay();
  if (code >= 1 && code <= 255 && replay.playing == kNoMacro && replay.defining == kNoMacro &&
      tm_macro_play(static_cast<uint16_t>(code)))
    return false;
  if (code >= kFirstEditingCode) {
    editing_code(code);
    in_field_ = InField::unknown;
    return true;
  }
  if (code == kOptPrintScreen) {
    print_screen();
    return true;
  }
  end_edit(code, caret_, true);
  return true;
}

// The screen without an earlier note goes to the print script; the last
// row then says what became of it.
void FieldEdit::print_screen() {
  tm_clear_note();
  const PrintScreenOutcome outcome = tm_print_screen();
  tm_show_note(outcome.note, !outcome.printed);
  in_field_ = InField::unknown;
}

void FieldEdit::end_edit(uint32_t key, const Cell& at, bool snapshot) {
  b_.key = key;
  b_.status = kEditStatusReturned;
  b_.row = at.row + 1;
  b_.col = at.col + 1;
  if (b_.flags & kEditKeepShadow) std::memcpy(tm_shadow().chars, tm_screen().chars, sizeof tm_screen().chars);
  if (snapshot) tm_snapshot();
  ended_ = true;
}

// A plain key: its character goes into the field under the caret, or the
// next field the window manager knows. On a screen without any input cell
// (a menu) the character ends the edit instead: codes below 256 are the
// hot keys of the frame processor, which opens the child the character
// names. True when it went into a cell that hides its input.
bool FieldEdit::type_key(int32_t key) {
  uint8_t ch = 0;
  // A broken sequence (0), a lost command (-1) and a special key that types
  // no character store nothing.
  if (!tm_key_types_char(key, 0, &ch)) {
    tm_beep();
    return false;
  }
  if (in_field_ == InField::no && !any_input_cell()) {
    end_edit(ch, caret_, true);
    return false;
  }
  if (in_field_ != InField::yes) {
    const bool found = seek(&caret_, true, true, [this](const Cell& c) {
      if (!c.input()) return false;
      if (tm_field_at(c.row + 1, c.col + 1, &field_)) return true;
      tm_beep();  // an input cell the window manager does not know
      return false;
    });
    if (!found) {
      tm_beep();
      return false;
    }
    in_field_ = InField::yes;
  }
  const uint16_t attr = caret_.attr();
  const bool hidden = attr_is_hidden(attr);
  if (attr & kAttrUpperCase) ch = to_upper(ch);
  *field_.text++ = ch;
  --field_.length;
  *field_.changed = 1;
  show_char(caret_.row, caret_.col, ch);
  if (field_.length > 0) {
    caret_.forward();
    return hidden;
  }
  // The field is full: on to the next field start.
  in_field_ = InField::unknown;
  seek(&caret_, true, false, is_field_start);
  return hidden;
}

void FieldEdit::editing_code(uint32_t code) {
  switch (code) {
    case kNextField: seek(&caret_, true, false, is_field_start); break;
    case kPreviousField: seek(&caret_, false, false, is_field_start); break;
    case kUp:
      if (--caret_.row < 0) {
        caret_.row = kScreenRows - 1;
        caret_.col = caret_.col == 0 ? kScreenCols - 1 : caret_.col - 1;
      }
      break;
    case kDown:
      if (++caret_.row >= kScreenRows) {
        caret_.row = 0;
        caret_.col = caret_.col == kScreenCols - 1 ? 0 : caret_.col + 1;
      }
      break;
    case kLeft: caret_.backward(); break;
    case kRight: caret_.forward(); break;
    case kInsert: insert_blank(); break;
    case kBackspace: backspace(); break;
    case kDeleteToStart: delete_to_start(); break;
    case kClearToEnd: clear_to_end(); break;
    case kToFieldStart:
      while (caret_.col > 0 && attr_is_input(tm_screen().attr(caret_.row, caret_.col - 1))) --caret_.col;
      break;
    case kToFieldEnd:
      while (caret_.col < kScreenCols - 1 && attr_is_input(tm_screen().attr(caret_.row, caret_.col + 1))) ++caret_.col;
      break;
    case kRepaint:
    case kRedraw: tm_repaint(); break;
    case kDeleteChar: delete_char(); break;
    case kCopy: copy(); break;
    case kPaste: paste(); break;
    case kMacroKey: macro_key(); break;
    case kClick:
      caret_.row = std::min<int>(click_row_, kScreenRows - 1);
      caret_.col = std::min<int>(click_col_, kScreenCols - 1);
      break;
    case kDoubleClick: {
      const Cell at{std::min<int>(click_row_, kScreenRows - 1), std::min<int>(click_col_, kScreenCols - 1)};
      end_edit(kOptEnter, at, false);
      break;
    }
    case kHome:
      caret_ = Cell{};
      seek(&caret_, true, true, is_input);
      break;
    case kTabDown:
      caret_.col = 0;
      if (++caret_.row >= kScreenRows) caret_.row = 0;
      seek(&caret_, true, true, is_input);
      break;
    default: tm_beep(); break;
  }
}

// The editing codes that change a field work on the field's value, cell by
// cell, and show each cell that does not hide its input. (The value, not
// the plane, is the truth: a hidden field's typed characters are not on the
// screen.)

void FieldEdit::insert_blank() {
  if (!caret_.input()) return;
  const FieldExtent& f = field_;
  for (int i = f.length - 1; i > 0; --i) put(f, caret_, i, f.text[i - 1]);
  put(f, caret_, 0, ' ');
  *f.changed = 1;
}

void FieldEdit::backspace() {
  Cell at = caret_;
  if (!seek(&at, false, false, is_input)) {
    tm_beep();
    return;
  }
  caret_ = at;
  FieldExtent f;
  if (field_here(&f)) {
    f.text[0] = ' ';
    *f.changed = 1;
  }
  tm_screen().ch(at.row, at.col) = ' ';
  tm_inval_cells(at.row, at.col, 1, 1);
}

void FieldEdit::delete_to_start() {
  if (!caret_.input()) {
    tm_beep();
    return;
  }
  // The field's first cell in this row; a field start ends the walk, so
  // that the characters never move into a field just before this one.
  Cell first = caret_;
  while (first.col > 0 && !first.field_start() && attr_is_input(tm_screen().attr(first.row, first.col - 1))) --first.col;
  const int moved = caret_.col - first.col;
  caret_ = first;
  FieldExtent f;
  if (!field_here(&f) || moved >= f.length) return;
  for (int i = 0; i < f.length; ++i) put(f, first, i, i + moved < f.length ? f.text[i + moved] : ' ');
  *f.changed = 1;
}

void FieldEdit::clear_to_end() {
  if (!caret_.input()) {
    tm_beep();
    return;
  }
  for (int i = 0; i < field_.length; ++i) put(field_, caret_, i, ' ');
  *field_.changed = 1;
}

void FieldEdit::delete_char() {
  if (!caret_.input()) return;
  const FieldExtent& f = field_;
  for (int i = 0; i + 1 < f.length; ++i) put(f, caret_, i, f.text[i + 1]);
  put(f, caret_, f.length - 1, ' ');
  *f.changed = 1;
}

// On an input cell the field's text from the caret (as shown: a hidden
// field gives blanks) without trailing blanks; elsewhere the rest of the
// row.
void FieldEdit::copy() const {
  std::string text;
  if (caret_.input()) {
    for (int i = 0; i < field_.length; ++i) text.push_back(static_cast<char>(tm_shown_char(caret_.row, caret_.col + i)));
    text.erase(text.find_last_not_of(' ') + 1);
  } else {
    text = tm_shown_row(caret_.row).substr(static_cast<size_t>(caret_.col));
  }
  g_clipboard = text;
}

void FieldEdit::paste() {
  if (!caret_.input()) {
    tm_beep();
    return;
  }
  int n = 0;
  for (const char c : g_clipboard) {
    const auto ch = static_cast<uint8_t>(c);
    if (n >= field_.length) break;
    if (!pastable(ch)) continue;
    const bool upper = tm_screen().attr(caret_.row, caret_.col + n) & kAttrUpperCase;
    put(field_, caret_, n++, upper ? to_upper(ch) : ch);
  }
  if (n > 0) *field_.changed = 1;
}

// The macro key resumes a paused test script, ends the macro being defined,
// or starts a definition under the option code read next (1-255).
void FieldEdit::macro_key() {
  if (tm_script_resume()) return;
  if (tm_replay().defining != kNoMacro) {
    tm_macro_end_define();
    return;
  }
  uint8_t is_option = 0;
  uint16_t row = 0, col = 0;
  const int32_t number = tm_keymap_getkey(b_.keymap, &is_option, &row, &col);
  tm_script_rec(number, is_option);
  if (is_option && number >= 1 && number < kMacroSlots)
    tm_macro_define(static_cast<uint16_t>(number));
  else
    tm_beep();
}

}  // namespace

bool tm_edit_field(EditBlock* block) { return FieldEdit(block).run(); }

const std::string& tm_clipboard() { return g_clipboard; }
void tm_set_clipboard(std::string text) { g_clipboard = std::move(text); }

ButtonScanner tm_set_button_scanner(ButtonScanner scanner) {
  ButtonScanner old = g_button_scanner;
  g_button_scanner = scanner;
  return old;
}

}  // namespace vorn
