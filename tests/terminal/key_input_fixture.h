// A terminal on the headless backend whose test pushes input and reads what
// tm_getkey makes of it: keys, clicks, and the command a click or a menu
// gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal_fixture.h"

namespace vorn::test {

class KeyInputTest : public TerminalTest {
 protected:
  uint16_t key() { return tm_getkey(&command, &row, &col); }
  void mouse(MouseReport::Action action, uint16_t r, uint16_t c, uint64_t time_ms = 0,
             MouseReport::Button button = MouseReport::Button::left) {
    MouseReport m;
    m.action = action;
    m.button = button;
    m.row = r;
    m.col = c;
    headless->push_mouse(m, time_ms);
  }
  void click(uint16_t r, uint16_t c) {
    mouse(MouseReport::Action::press, r, c);
    mouse(MouseReport::Action::release, r, c);
  }
  // The command the input pushed so far gives, or 0 when it gives none:
  // the key '.' pushed after it comes next either way.
  uint32_t commanded() {
    headless->push_key('.');
    command = 0;
    const uint16_t code = key();
    if (code != kKeyCommand) {
      EXPECT_EQ(code, '.');
      return 0;
    }
    EXPECT_EQ(key(), '.');
    return command;
  }

  uint32_t command = 0;
  uint16_t row = 0, col = 0;
};

}  // namespace vorn::test
