// A screen with three fields for the field editor's tests, on the headless
// backend, with the fields' values kept apart from the screen as the window
// manager keeps them:
//
//   row 2  "Name:"  field A, columns 8-17, a normal field  ("abcdef    ")
//   row 4  "Pass:"  field B, columns 8-13, hidden input    ("      ")
//   row 6  "Code:"  field C, columns 8-11, upper case      ("xy  ")
//
// Keys reach the editor through a keymap in which every option code has the
// sequence Escape, 0x2000 + (code AND 0xFFF).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/term_backend.h"
#include "terminal/editing/edit_block.h"
#include "terminal/editing/field_editor.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/keys/replay_queue.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal_fixture.h"

namespace vorn::test {

struct TestField {
  int row, col;  // from 1
  std::string value;
  uint16_t attr;
  uint8_t changed = 0;
};

inline std::vector<TestField>& test_fields() {
  static std::vector<TestField> fields;
  return fields;
}

// The window manager's answer for the fixture's fields.
inline bool test_field_lookup(int32_t row, int32_t col, FieldExtent* out) {
  for (TestField& f : test_fields()) {
    const int offset = col - f.col;
    if (row != f.row || offset < 0 || offset >= static_cast<int>(f.value.size())) continue;
    out->text = reinterpret_cast<uint8_t*>(f.value.data()) + offset;
    out->length = static_cast<int32_t>(f.value.size()) - offset;
    out->changed = &f.changed;
    return true;
  }
  return false;
}

constexpr uint16_t kEscapeKey = 0x11B;
inline uint16_t option_key(uint32_t code) { return static_cast<uint16_t>(0x2000 + (code & 0xFFF)); }

class EditTest : public TerminalTest {
 public:
  void SetUp() override {
    TerminalTest::SetUp();
    previous_lookup = tm_set_field_lookup(test_field_lookup);
    std::vector<uint16_t> table;
    auto add = [&table](uint32_t code) {
      std::vector<uint16_t> entry{static_cast<uint16_t>(code), kEscapeKey, option_key(code)};
      entry.resize(kKeymapEntryWords, 0xFFFF);
      table.insert(table.end(), entry.begin(), entry.end());
    };
    for (uint32_t code = 1; code <= 300; ++code) add(code);
    for (uint32_t code = 20000; code <= 20030; ++code) add(code);
    table.insert(table.end(), kKeymapEntryWords, 0xFFFF);
    keymap = tm_load_keymap("EDIT TEST ", table.data());
    reset();
  }
  // The fixture's screen and fields as at the start, no replay, no macro
  // being defined, no script, an empty clipboard.
  void reset() {
    tm_replay() = ReplayQueue{};
    tm_script_reset();
    tm_set_clipboard("");
    tm_screen().clear();
    test_fields() = {{2, 8, "abcdef    ", 0x000F}, {4, 8, "      ", 0x001F}, {6, 8, "xy  ", 0x040F}};
    for (const TestField& f : test_fields()) {
      const std::string label = f.row == 2 ? "Name:" : f.row == 4 ? "Pass:" : "Code:";
      put(f.row, 1, label, {{1, 5, 0}});
      put(f.row, f.col, f.attr & 0x30 ? std::string(f.value.size(), ' ') : f.value,
          {{static_cast<uint16_t>(f.col), static_cast<uint16_t>(f.value.size()), f.attr}});
    }
  }
  void TearDown() override {
    tm_set_field_lookup(previous_lookup);
    // The keymap's trie lives in this test's pools: emptied while they do,
    // so that the next test's load has nothing stale to free.
    std::vector<uint16_t> none(kKeymapEntryWords, 0xFFFF);
    tm_load_keymap("EDIT TEST ", none.data());
  }

  void option(uint32_t code) {
    headless->push_key(kEscapeKey);
    headless->push_key(option_key(code));
  }
  void key(uint16_t code) { headless->push_key(code); }
  void type(const std::string& text) {
    for (const char c : text) headless->push_key(static_cast<uint8_t>(c));
  }
  void mouse(MouseReport::Action action, int row, int col) {
    MouseReport m;
    m.action = action;
    m.row = static_cast<uint16_t>(row);
    m.col = static_cast<uint16_t>(col);
    headless->push_mouse(m);
  }
  // A click on a cell, from 1.
  void click(int row, int col) {
    mouse(MouseReport::Action::press, row - 1, col - 1);
    mouse(MouseReport::Action::release, row - 1, col - 1);
  }

  // One edit with the caret at row and column (from 1).
  EditBlock edit(int row, int col, uint32_t flags = kEditInput) {
    EditBlock block;
    block.desc = &desc;
    block.flags = flags;
    block.keymap = keymap;
    block.row = row;
    block.col = col;
    EXPECT_TRUE(tm_edit_field(&block));
    return block;
  }

  const TestField& field(char name) { return test_fields()[static_cast<size_t>(name - 'A')]; }
  // What the screen shows of a field.
  std::string shown(char name) {
    const TestField& f = field(name);
    return plane_row(f.row - 1).substr(static_cast<size_t>(f.col - 1), f.value.size());
  }

  tm_keymap* keymap = nullptr;
  FieldLookup previous_lookup = nullptr;
};

}  // namespace vorn::test
