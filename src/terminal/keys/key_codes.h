// Key codes: what tm_getkey returns for a key.
//
//   1-255            a character (Windows-1252), including the control
//                    characters 1-26 that Ctrl with a letter gives
//   0x100 + vk       a special key by its virtual-key number, plus 0x200
//                    with Shift, 0x400 with Ctrl, 0x800 with Alt
//   0x800 + 'A'-'Z'  Alt with a letter (ESC and the lower-case letter): the
//                    mnemonic of a menu of the bar (keys/menu_choice.h);
//                    never in a keymap, whose special keys all have 0x100
//   0xFFFF           a command (menu, button, mouse): the command is given
//                    beside it
//
// Keymap records store these numbers, so they never change. The virtual-key
// numbers are those of the keyboard the engine was first written for.
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint16_t kKeySpecial = 0x100;
constexpr uint16_t kKeyShift = 0x200;
constexpr uint16_t kKeyCtrl = 0x400;
constexpr uint16_t kKeyAlt = 0x800;
constexpr uint16_t kKeyCommand = 0xFFFF;

enum VirtualKey : uint16_t {
  kVkBack = 8,
  kVkTab = 9,
  kVkClear = 12,  // keypad 5 without Num Lock
  kVkReturn = 13,
  kVkEscape = 27,
  kVkSpace = 32,
  kVkPrior = 33,  // Page Up
  kVkNext = 34,   // Page Down
  kVkEnd = 35,
  kVkHome = 36,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVkInsert = 45,
  kVkDelete = 46,
  kVkNumpad0 = 96,  // to kVkNumpad0 + 9
  kVkMultiply = 106,
  kVkAdd = 107,
  kVkSeparator = 108,
  kVkSubtract = 109,
  kVkDecimal = 110,
  kVkDivide = 111,
  kVkF1 = 112,  // to F24 = 135
  kVkF10 = 121,
};

constexpr uint16_t special_key(uint16_t vk, uint16_t modifiers = 0) {
  return static_cast<uint16_t>(kKeySpecial + vk + modifiers);
}

// Commands the terminal gives itself (with key code 0xFFFF).
constexpr uint32_t kCommandInputClick = 20023;  // left button released over an input cell
constexpr uint32_t kCommandDoubleClick = 20024;  // left double click

}  // namespace vorn
