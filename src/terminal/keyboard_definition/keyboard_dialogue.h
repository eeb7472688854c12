// The keyboard definition's dialogue: a window of its own on which the
// utility prints line by line and reads single key presses.
//
// Each print is one row of the screen from column 1 without attributes
// (line-mode row updates, which scroll the screen up once the rows run
// out); line feeds in the text become blanks. Keys are read straight from
// the terminal (tm_getkey), not through a keymap: the utility is there to
// find out what the keys send. A test script drives it too (its text as
// characters, its "#~" lines as key codes), and each key read is recorded
// and, in test mode, ends with a snapshot of the screen, as does the end of
// the utility.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/screen/screen_image.h"

namespace vorn {

// Ends the utility from wherever it stands: the exit code it ends with.
struct KeysStopped {
  int exit_code = 0;
};

class KeysDialogue {
 public:
  // keys_term(true) opens the window (a window class without start flag
  // and a terminal window of its own): false when there is no terminal.
  // keys_term(false) saves the window's position and gives the terminal
  // back.
  bool keys_term(bool open);

  // keys_printf: one row.
  void keys_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // keys_read_seq: the codes of the next key press (one code per press;
  // clicks and other commands are no key and are passed over).
  std::vector<uint16_t> keys_read_seq();
  // keys_yes_no: reads keys until one is "Y" or "N" (either case).
  bool keys_yes_no();
  // keys_ask: asks for the key of a row of the key table and reads it; with
  // the hint the rows after the first say how to go back and to quit.
  std::vector<uint16_t> keys_ask(int row, bool hint);

  // keys_abort: says that nothing was changed and stops with exit code 0.
  [[noreturn]] void keys_abort();

 private:
  TermDesc desc_;
  bool open_ = false;
  uint32_t row_ = 1;
};

}  // namespace vorn
