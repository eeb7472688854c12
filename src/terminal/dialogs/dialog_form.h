// Modal dialogs drawn in character cells: a titled box over the whole
// screen with labels, edit fields, push buttons and check boxes, for the
// dialogs that run before the window manager (the login dialogs).
//
// The form draws itself into the screen planes through row updates and
// reads the user through the field editor, so keys, the caret, test
// snapshots and hidden input behave as on every other screen. The keys are
// the form's own (no keymap is loaded yet when it runs):
//
//   Enter        the default button           Escape     Cancel
//   Tab, Ctrl-J, Down  next field             Shift-Tab, Up  previous field
//   Left, Right, Home, End, Backspace, Delete  as in any field
//   F2 to F9     the buttons and check boxes given those keys
//
// A button is drawn "< Text >" with its key beside it; a check box
// "[X] Text". Masked fields are hidden input: what is typed never shows.
// While the form runs, the field editor's look-up answers from the form's
// own values, which are wiped when the form is taken down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/editing/field_lookup.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

class DialogForm {
 public:
  // A box of `rows` rows starting at row `top` (from 1), the title centred
  // in its top line.
  DialogForm(std::string title, int top, int rows);
  ~DialogForm();
  DialogForm(const DialogForm&) = delete;
  DialogForm& operator=(const DialogForm&) = delete;

  // Controls, by the caller's id; rows and columns from 1, inside the box.
  void add_label(int id, int row, int col, std::string text, bool centred = false);
  void add_edit(int id, int row, int col, int width, bool masked);
  // A button answers `code` (a function key's code from dialog_key_code,
  // or kOptEnter, the default button's, or kOptCancel, Escape's; both in
  // core/option_codes.h); key_name is shown beside it.
  void add_button(int id, int row, int col, std::string text, uint32_t code, std::string key_name);
  void add_check_box(int id, int row, int col, std::string text, uint32_t code, std::string key_name);

  void set_text(int id, std::string_view text);  // a label's, button's or edit's text
  // An edit field's value without trailing blanks, at most max characters.
  std::string value(int id, size_t max) const;
  void set_visible(int id, bool visible);
  void set_enabled(int id, bool enabled);
  void set_checked(int id, bool checked);
  bool checked(int id) const;
  void focus(int id);
  int focused() const { return focus_; }

  // Shows the form and lets the user edit until a button's key: its code,
  // also kOptEnter for Enter and kOptCancel for Escape.
  uint32_t run();
  // A warning box over the form; returns when acknowledged (Enter or Escape).
  void warning(std::string_view title, std::string_view text);

  // The field editor's look-up while the form runs: an enabled edit field's
  // value at a cell (row and column from 1).
  bool field_at(int32_t row, int32_t col, FieldExtent* out);

 private:
  struct Control;
  Control* find(int id);
  const Control* find(int id) const;
  void draw(bool inputs_live);
  void draw_control(const Control& c, bool inputs_live);
  void put(int row, int col, std::string_view text, uint16_t attr);
  uint32_t edit_once(int row, int col);
  int edit_at(int row, int col) const;

  std::string title_;
  int top_, rows_;
  std::vector<Control> controls_;
  int focus_ = 0;
};

// The code a form gives for function key F`n` (2 to 9).
uint32_t dialog_key_code(int n);

}  // namespace vorn
