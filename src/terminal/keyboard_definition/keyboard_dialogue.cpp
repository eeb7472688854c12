#include "terminal/keyboard_definition/keyboard_dialogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/profile/profile.h"
#include "terminal/keys/replay_queue.h"
#include "terminal/test_scripts/screen_snapshot.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/screen/window_hooks.h"
#include "terminal/window/terminal_window.h"

namespace vorn {

bool KeysDialogue::keys_term(bool open) {
  if (open) {
    tm_register_class(false);
    open_ = tm_create_window(&desc_) != 0;
    return open_;
  }
  if (open_) {
    tm_snapshot();  // the screen the utility ends on
    tm_save_winpos(&desc_);
    tm_close_window();
    open_ = false;
  }
  return true;
}

void KeysDialogue::keys_printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string line(text, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof text - 1));
  for (char& c : line)
    if (c == '\n') c = ' ';
  RowUpdate update;
  update.len = static_cast<uint32_t>(line.size());
  update.text = line.data();
  update.row = row_;
  tm_upd_scr(update);
  // Past the last row every line scrolls the screen up by one.
  if (row_ < kScreenRows) ++row_;
}

std::vector<uint16_t> KeysDialogue::keys_read_seq() {
  for (;;) {
    // A test script's text types its characters; its key codes come
    // through tm_getkey as the terminal's keys; an option means nothing
    // here.
    int32_t replayed = 0;
    uint8_t is_option = 0;
    uint16_t code = kKeyCommand;
    if (tm_macro_next(&replayed, &is_option)) {
      if (is_option) continue;
      code = static_cast<uint16_t>(replayed);
    } else {
      code = tm_getkey(nullptr, nullptr, nullptr);
    }
    if (code == kKeyCommand) continue;
    // Each key read ends a step of the dialogue, as a key ends an edit.
    tm_script_rec_key(code);
    tm_snapshot();
    return {code};
  }
}

bool KeysDialogue::keys_yes_no() {
  for (;;) {
    const uint16_t code = keys_read_seq().front();
    if (code == 'Y' || code == 'y') return true;
    if (code == 'N' || code == 'n') return false;
  }
}

std::vector<uint16_t> KeysDialogue::keys_ask(int row, bool hint) {
  if (hint && row == 1) keys_printf("Re-enter 'BackSpace' to go back\n");
  if (hint && row > 1) keys_printf("Re-enter 'BackSpace' to go back -- 'End' to Quit\n");
  keys_printf("Press the following key");
  keys_printf("   %s   ", std::string(kKeyTableNames[size_t(row)]).c_str());
  std::vector<uint16_t> codes = keys_read_seq();
  std::string received = "\nKey codes received: ";
  for (uint16_t code : codes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%2.2X  ", code);
    received += hex;
  }
  keys_printf("%s", received.c_str());
  keys_printf("\n\n");
  return codes;
}

void KeysDialogue::keys_abort() {
  keys_printf("\n\nProgram terminated at User request.\n");
  keys_printf("No files were changed.\n\n");
  throw KeysStopped{0};
}

}  // namespace vorn
