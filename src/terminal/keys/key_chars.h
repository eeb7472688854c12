// What a key types: the character a key code puts into a field, the same
// whether it came from the keyboard, a keymap, a macro or a test script.
#pragma once

#include <cstdint>

namespace vorn {

// Whether a key read through the keymap types a character into a field, and
// which: the space bar a blank, the keypad digits and operators their
// characters, a character itself. 0 (a broken sequence), -1 (a lost command),
// a control byte (below 0x20) the keymap left unmapped and option codes
// never type anything.
bool tm_key_types_char(int32_t key, uint8_t is_option, uint8_t* ch);

}  // namespace vorn
