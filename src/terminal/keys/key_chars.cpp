#include "terminal/keys/key_chars.h"

#include "terminal/keys/key_codes.h"

namespace vorn {

bool tm_key_types_char(int32_t key, uint8_t is_option, uint8_t* ch) {
  if (is_option || key <= 0 || key > 0xFFFF) return false;
  if (key < kKeySpecial) {
    // A control byte that no keymap entry turned into an option never
    // enters a field value: it would end up in the stored record.
    if (key < 0x20) return false;
    *ch = static_cast<uint8_t>(key);
    return true;
  }
  if (key == special_key(kVkSpace)) {
    *ch = ' ';
    return true;
  }
  if (key >= special_key(kVkNumpad0) && key <= special_key(kVkNumpad0 + 9)) {
    *ch = static_cast<uint8_t>('0' + key - special_key(kVkNumpad0));
    return true;
  }
  if (key >= special_key(kVkMultiply) && key <= special_key(kVkDivide)) {
    *ch = static_cast<uint8_t>("*+,-./"[key - special_key(kVkMultiply)]);
    return true;
  }
  return false;
}

}  // namespace vorn
