// The key decoder: the bytes a terminal sends, turned into key codes and
// mouse reports.
//
// Every backend's input goes through it (the headless backend's raw bytes
// too), so one table decides what each sequence means:
//
//   DEL, BS          Backspace 0x108        TAB   Tab 0x109
//   CR               Enter 0x10D            ESC   (alone) Escape 0x11B
//   space            0x120                  NUL   Ctrl+space 0x520
//   1-26, 28-31      the control character  printable ASCII: the character
//   (LF is Ctrl-J, 0x0A: a key of its own, never Enter)
//   UTF-8            the Windows-1252 character (none when it has no such)
//   CSI/SS3 A B C D  Up, Down, Right, Left  H, F  Home, End   E  Clear
//   CSI/SS3 P Q R S  F1-F4                  CSI Z Shift+Tab
//   CSI n ~          1 Home, 2 Insert, 3 Delete, 4 End, 5 Page Up,
//                    6 Page Down, 7 Home, 8 End, 11-15 F1-F5, 17-21 F6-F10,
//                    23-24 F11-F12, 25-26 F13-F14, 28-29 F15-F16, 31-34 F17-F20
//   CSI [ A-E        F1-F5 (the Linux console)
//   SS3 p-y          keypad 0-9; j-o keypad * + , - . /; M keypad Enter
//   ";m" parameter   modifiers m - 1: 1 Shift, 2 Alt, 4 Ctrl (8 Meta as Alt)
//   ESC before a special key: Alt; ESC before a character: nothing (Alt with
//   a letter belonged to the menu bar)
//   CSI < b;x;y M/m  mouse press/release (SGR form); CSI M b x y (X10 form)
//
// Unknown and broken sequences are dropped whole; they never type anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/term_backend.h"

namespace vorn {

struct DecodedInput {
  enum class Kind : uint8_t { nothing, key, mouse };
  Kind kind = Kind::nothing;
  uint16_t key = 0;
  MouseReport mouse{};
};

// Decodes the first item of bytes. Returns how many bytes it took, or 0
// when bytes hold only the beginning of a sequence and more may come. With
// complete set, no more will come: a lone ESC is Escape and an unfinished
// sequence is dropped. What it took may decode to nothing.
size_t decode_key_bytes(std::string_view bytes, bool complete, DecodedInput* out);

// The decoder of one input stream: bytes go in as they arrive, items come
// out once whole.
class KeyDecoder {
 public:
  void feed(std::string_view bytes) { held_.append(bytes); }
  // The next whole item; false when none is whole yet (or none is held).
  // With complete set, what is held is all there is.
  bool next(DecodedInput* out, bool complete);
  bool holding() const { return !held_.empty(); }
  void reset() { held_.clear(); }

 private:
  std::string held_;
};

}  // namespace vorn
