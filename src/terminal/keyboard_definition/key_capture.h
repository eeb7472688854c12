// Capturing the keys of the key table: the user presses each of the 37
// keys in turn, may go back with the key given for "BACKSPACE" and quit
// with the one given for "END", and is asked again for keys that came out
// identical.
#pragma once

#include "terminal/keyboard_definition/keyboard_dialogue.h"
#include "terminal/keymaps/keymap_combinations.h"

namespace vorn {

// keys_capture: asks for rows 0 to 36 and fills keys. A special key (rows 0
// to 24) that starts with a printable character is taken only when the user
// agrees. At "END" a press of the BACKSPACE key goes back; later, the
// BACKSPACE key goes back one row and the END key asks whether to stop.
// Ends with a last confirmation after "TAB DOWN". Stops the utility
// (KeysStopped) when the user quits.
void keys_capture(KeysDialogue& dialogue, CapturedKeys& keys);

// keys_chk_dups: while two rows hold the same codes, names both and asks
// for both keys again.
void keys_chk_dups(KeysDialogue& dialogue, CapturedKeys& keys);

}  // namespace vorn
