// The edit block: everything the window manager tells the terminal for one
// pass over the screen, and what the terminal answers.
//
// It is the whole contract between the two. On the thin client's wire it is
// the 44-byte body of the SHOW message (eleven 32-bit words, the wire module
// writes and reads it); in memory it is this struct, whose three pointers
// make it larger on a 64-bit machine.
//
//   flags     1  only look for a pending CANCEL, never wait
//             2  bring the window up to date before reading
//             4  beep first
//             8  read keys with the caret (field input)
//             64 keep a copy of the character plane when returning
//             32 alone: show only, one pass
//   row, col  the caret, from 1, in and out
//   key       the option code returned (65535 until one is)
//   status    8 until a code is returned, then 1
#pragma once

#include <cstdint>

#include "terminal/screen/screen_image.h"

namespace vorn {

struct tm_keymap;

constexpr uint32_t kEditCancelCheck = 1;
constexpr uint32_t kEditRepaint = 2;
constexpr uint32_t kEditBeep = 4;
constexpr uint32_t kEditInput = 8;
constexpr uint32_t kEditShowOnly = 32;
constexpr uint32_t kEditKeepShadow = 64;

constexpr uint32_t kEditNoKey = 65535;
constexpr uint32_t kEditStatusReturned = 1;
constexpr uint32_t kEditStatusFieldsChanged = 2;
constexpr uint32_t kEditStatusNothingRead = 8;

struct EditBlock {
  TermDesc* desc = nullptr;
  uint32_t flags = 0;
  tm_keymap* keymap = nullptr;
  int32_t row = 1;
  int32_t col = 1;
  uint32_t input_word = 0;
  uint32_t unused = 0;
  uint32_t key = kEditNoKey;
  uint32_t status = kEditStatusNothingRead;
  uint32_t item_count = 0;
  const FrameItem* items = nullptr;
};

}  // namespace vorn
