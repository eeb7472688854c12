/*
 * Fills the table of captured key codes, talking to the user through the dialogue it is handed.
 * keys_capture walks the rows in order and treats the codes already stored in rows 0 and 1 as its
 * own commands, so those two come first. keys_chk_dups then expects a filled table and changes it
 * in place.
 */
#include "terminal/keyboard_definition/key_capture.h"

#include <string>

namespace vorn {

namespace {

constexpr int kBackspaceRow = 0;
constexpr int kEndRow = 1;
constexpr int kLastSpecialRow = 24;  // rows 25-34 are the number keys
constexpr int kLastRow = kKeyTableRows - 1;

std::string name_of(int row) { return std::string(kKeyTableNames[size_t(row)]); }

// A special key that begins with a printable character cannot be typed as
// data any more: it is taken only when the user says so.
bool printable_key_accepted(KeysDialogue& d, int row, const std::vector<uint16_t>& codes) {
  // Codes 33 to 255 count as printable, so control characters and the blank (32) pass without a
  // question. Rows from 25 on are exempt.
  if (row > kLastSpecialRow || codes.empty() || codes.front() < 33 || codes.front() > 255) return true;
  d.keys_printf("\n\nWARNING!: The code sequence entered begins with\n");
  d.keys_printf("an ASCII character.  If you use it here, you cannot\n");
  d.keys_printf("use it in data entry.  Use it anyway? (Y or N) ");
  return d.keys_yes_no();
}

bool last_key_confirmed(KeysDialogue& d) {
  d.keys_printf("\n\nAll keys have been entered. The program will\n");
  d.keys_printf("now replace any existing keymap for your terminal\n");
  d.keys_printf("(or terminal-user combination) with the one you\n");
  d.keys_printf("just entered.  Is it OK to Continue? (Y or N) ");
  return d.keys_yes_no();
}

// Whether a press is the key captured for BACKSPACE, or for END.
bool keys_is_bksp(const CapturedKeys& keys, const std::vector<uint16_t>& codes) { return codes == keys[kBackspaceRow]; }
bool keys_is_end(const CapturedKeys& keys, const std::vector<uint16_t>& codes) { return codes == keys[kEndRow]; }

}  // namespace

void keys_capture(KeysDialogue& d, CapturedKeys& keys) {
  int row = 0;
  while (row <= kLastRow) {
    std::vector<uint16_t> codes = d.keys_ask(row, true);
    if (!printable_key_accepted(d, row, codes)) continue;
    // Row 0 is left out because BACKSPACE itself is being defined there; once it is redefined, the
    // rows after it are asked again.
    if (row >= kEndRow && keys_is_bksp(keys, codes)) {
      --row;
      continue;
    }
    if (row > kEndRow && keys_is_end(keys, codes)) {
      d.keys_printf("\nTerminate Program? (Y or N)  ");
      if (d.keys_yes_no()) d.keys_abort();
      continue;
    }
    keys[size_t(row)] = std::move(codes);
    // The codes are already stored here; a no asks for TAB DOWN again, where BACKSPACE can still
    // go back.
    if (row == kLastRow && !last_key_confirmed(d)) continue;
    ++row;
  }
}

void keys_chk_dups(KeysDialogue& d, CapturedKeys& keys) {
  for (;;) {
    bool identical = false;
    for (int j = 1; j < kKeyTableRows && !identical; ++j) {
      for (int i = 0; i < j && !identical; ++i) {
        if (keys[size_t(i)] != keys[size_t(j)]) continue;
        // Ends both loops, so the scan starts over after the two new presses: a new key may equal
        // a row compared earlier.
        identical = true;
        d.keys_printf("\n\nERROR: The following keys are identical\n");
        d.keys_printf("       %s\n", name_of(i).c_str());
        d.keys_printf("       %s\n", name_of(j).c_str());
        d.keys_printf("\n");
        // Taken as pressed, without the printable-key question or the BACKSPACE and END commands
        // of keys_capture.
        keys[size_t(i)] = d.keys_ask(i, false);
        keys[size_t(j)] = d.keys_ask(j, false);
      }
    }
    if (!identical) return;
  }
}

}  // namespace vorn
