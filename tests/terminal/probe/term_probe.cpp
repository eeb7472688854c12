// term_probe STATUS_FILE: a small screen on the terminal backend the run
// chooses, for the test that drives the real ncurses backend inside tmux.
//
// It shows a title, a line with characters outside ASCII (Windows-1252 "é"
// and "€"), a hidden field that holds "secret", an input field and two key
// legends, which it makes push buttons (mode 1); writes
// "ready <pid>" to the status file once the screen is up; then appends
// "key 0x.." for every key ("command N" for a click: the word "PROBE" is
// option 4242), types characters into the field and ends on Enter. Its exit status is the engine's (74 when the input ends, 143 after
// SIGTERM).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_block.h"
#include "core/pool_memory.h"
#include "session/startup.h"
#include "platform/host_info.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/screen_output.h"
#include "terminal/screen/terminal_session.h"

#include "../row_writer.h"
#include "terminal/keys/key_chars.h"
#include "terminal/window/terminal_window.h"

namespace {

using namespace vorn;

void append(const char* path, const std::string& line) {
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

void show(uint32_t row, uint32_t col, const std::string& text, std::vector<AttrRun> runs = {}) {
  static TermDesc desc;
  test::write_row(&desc, row, col, text, std::move(runs));
}

// The probe's one option name.
uint32_t probe_options(std::string_view name) { return name == "PROBE" ? 4242 : 278; }

int run(const char* status) {
  tm_set_option_lookup(probe_options);
  TermDesc desc;
  if (tm_create_window(&desc) != kScreenRows) return 1;
  show(1, 1, "VORN PROBE", {{1, 10, 0x00C0}});
  show(2, 1, "caf\xE9 \x80 5");
  show(3, 1, "Password: secret", {{1, 10, 0}, {11, 6, 0x0013}});
  show(4, 1, "Field:", {{1, 7, 0}, {8, 20, 0x000F}});
  show(20, 1, "  1) Add   2) Change");
  show(24, 1, "Enter ends the probe");
  tm_scan_buttons();
  tm_set_caret(3, 7, true);
  tm_flush();
  append(status, "ready " + std::to_string(current_process_id()) + "\n");
  std::string typed;
  for (;;) {
    uint32_t command = 0;
    const uint16_t key = tm_getkey(&command, nullptr, nullptr);
    char line[48];
    if (key == kKeyCommand)
      std::snprintf(line, sizeof line, "command %u\n", command);
    else
      std::snprintf(line, sizeof line, "key 0x%X\n", key);
    append(status, line);
    if (key == special_key(kVkReturn)) break;
    uint8_t ch;
    if (tm_key_types_char(key, 0, &ch)) {
      typed.push_back(static_cast<char>(ch));
      show(4, 8, typed, {{8, 20, 0x000F}});
      tm_set_caret(3, 7 + static_cast<int>(typed.size()), true);
    }
  }
  tm_close_window();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: term_probe STATUS_FILE\n");
    return 2;
  }
  ctl_fill_defaults();
  mm_init();
  try {
    return run(argv[1]);
  } catch (const ProgramEnd& end) {
    return static_cast<int>(end.code());
  }
}
