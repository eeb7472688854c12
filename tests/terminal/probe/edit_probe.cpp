// edit_probe: a small form on the field editor, for the tests that record a
// test script on a real terminal and replay it headless.
//
// Three fields: a name, a hidden password and an upper-case code. Its keymap
// maps Tab to TAB, Shift+Tab to BACK TAB, Backspace, Delete, the arrows
// left and right, Enter to ENTER, Escape to CANCEL and F2 to END. Each edit
// ends with an option: ENTER shows the values on row 10 ("Saved: ..."),
// CANCEL clears the fields, END ends the probe (exit 0). The test-script
// settings of the environment apply (recording, replay, snapshots); its
// exit status is the engine's when the input ends (74).
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_block.h"
#include "session/option_tokens.h"
#include "core/pool_memory.h"
#include "core/process_request.h"
#include "session/startup.h"
#include "terminal/editing/edit_block.h"
#include "terminal/editing/field_editor.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/keys/key_codes.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/screen/window_hooks.h"
#include "terminal/test_scripts/test_script.h"

#include "../row_writer.h"
#include "terminal/window/terminal_window.h"

namespace {

using namespace vorn;

struct Option {
  const char* name;
  uint16_t code;
  uint16_t key;
};
constexpr Option kOptions[] = {
    {"END", 274, special_key(kVkF1 + 1)},   {"CANCEL", 278, special_key(kVkEscape)},
    {"ENTER", 304, special_key(kVkReturn)}, {"TAB", 20000, special_key(kVkTab)},
    {"BACK TAB", 20001, special_key(kVkTab, kKeyShift)}, {"LEFT", 20004, special_key(kVkLeft)},
    {"RIGHT", 20005, special_key(kVkRight)}, {"BACKSPACE", 20007, special_key(kVkBack)},
    {"DELETE CHAR", 20014, special_key(kVkDelete)},
};

uint32_t code_of(std::string_view name) {
  for (const Option& o : kOptions)
    if (name == o.name) return o.code;
  return kUnknownOptionCode;
}
std::string name_of(uint32_t code) {
  for (const Option& o : kOptions)
    if (code == o.code) return o.name;
  return "";
}

tm_keymap* load_keymap() {
  std::vector<uint16_t> table;
  for (const Option& o : kOptions) {
    std::vector<uint16_t> entry{o.code, o.key};
    entry.resize(kKeymapEntryWords, 0xFFFF);
    table.insert(table.end(), entry.begin(), entry.end());
  }
  table.insert(table.end(), kKeymapEntryWords, 0xFFFF);
  return tm_load_keymap("EDIT PROBE", table.data());
}

TermDesc g_desc;

void show(uint32_t row, uint32_t col, const std::string& text, std::vector<AttrRun> runs = {{1, 80, 0}}) {
  test::write_row(&g_desc, row, col, text, std::move(runs));
}

// The form with its fields blank (their values are the screen's cells).
void show_form() {
  show(1, 1, "EDIT PROBE" + std::string(70, ' '), {{1, 80, 0x00C0}});
  show(3, 1, "Name:  " + std::string(12, ' '), {{1, 7, 0}, {8, 12, 0x000F}});
  show(5, 1, "Pass:  " + std::string(8, ' '), {{1, 7, 0}, {8, 8, 0x001F}});
  show(7, 1, "Code:  " + std::string(4, ' '), {{1, 7, 0}, {8, 4, 0x040F}});
  show(24, 1, "Tab next field  Enter save  Esc clear  F2 end");
}

std::string cells(int row, int col, int n) {
  return std::string(reinterpret_cast<const char*>(&tm_screen().ch(row - 1, col - 1)), static_cast<size_t>(n));
}

int run() {
  tm_set_script_option_names({code_of, name_of});
  if (tm_create_window(&g_desc) != kScreenRows) return 1;
  tm_register_class(false);
  // The process the recorder names.
  uint8_t request[kInvocReqSize] = {};
  std::memcpy(request + 6, "EDIT PROBE FORM               ", 30);
  os_set_cur_proc(request);
  tm_keymap* keymap = load_keymap();
  show_form();
  EditBlock block;
  block.desc = &g_desc;
  block.keymap = keymap;
  int saved = 0;
  for (;;) {
    block.flags = kEditInput;
    tm_edit_field(&block);
    if (block.key == kOptEnd) break;
    if (block.key == kOptCancel) {
      show_form();
      block.row = 3;
      block.col = 8;
    } else if (block.key == kOptEnter) {
      // The hidden field's length only, never its text.
      std::string pass = cells(5, 8, 8);
      pass.erase(pass.find_last_not_of(' ') + 1);
      show(10, 1, "Saved " + std::to_string(++saved) + ": " + cells(3, 8, 12) + " / " + cells(7, 8, 4) + " / " +
                      std::to_string(pass.size()) + " characters");
    }
  }
  tm_script_end();
  tm_close_window();
  return 0;
}

}  // namespace

int main() {
  ctl_fill_defaults();
  mm_init();
  try {
    return run();
  } catch (const ProgramEnd& end) {
    tm_script_end();
    return static_cast<int>(end.code());
  }
}
