// The file control area and the loop area: what the file instructions keep
// per file of a process, in the process's data areas.
//
// File control area (data-list type 1 of a file, 44 bytes, little-endian).
// The words that name memory objects hold handles (core/object_handles.h),
// 0 for none; the process runtime's open and the SCAN record's copy see
// the same 44 bytes.
//
//   0  u32  file number: the key of the file's compiled record (cfi)
//   4  u32  handle of the main access block; 0 while the file is not open
//   8  u32  handle of the held access block (the main one or a BEG READ
//           loop's): the access block the last record was read through
//           with a hold; 0 when none
//  12  u32  open level: the level at which OPEN and CREATE open the file
//  16  u32  handle word: the first word of the description when the file's
//           open parameter has bit 0x1
//  20  u16  pending start-key length (BEG AT); 0 when none
//  24  u32  handle of the start-key buffer (255 bytes, made on first use)
//  28  u16  pending end-key length (END AT); 0 when none
//  32  u32  handle of the end-key buffer
//  36  u8   start range mode: 0 at or after the key, 0x10 after it
//  37  u8   pending end range mode: 0 up to and including, 0x10 before
//  38  u8   open state, set by the process runtime's data set-up and acted
//           on by its file opening: 0 open (or shared from the parent),
//           1 to be opened, 2 to be created and then opened
//  39  u8   current key number: the key the file was last positioned on
//  40  u16  active end-key length: the END AT limit in force; 0 when none
//  42  u8   active end range mode
//  43  u8   -
//
// Loop area (data-list type 5 of the file, 16 bytes):
//   0  u32  handle of the BEG READ loop's access block; 0 when none
//   4  u32  code position {u16 block, u16 offset} of the running loop's
//           head instruction; 0 when no loop runs (cleared when the code
//           of the event point ends)
#pragma once

#include <cstdint>

#include "compiled/instruction_set.h"
#include "core/bytes.h"
#include "core/object_handles.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr uint32_t kFileControlSize = 44;
constexpr uint32_t kLoopAreaSize = 16;
constexpr uint16_t kKeyBufferSize = 255;

namespace file_control {
constexpr size_t kFileNumber = 0, kMain = 4, kHeld = 8, kOpenLevel = 12, kHandleWord = 16, kStartLength = 20,
                 kStartKey = 24, kEndLength = 28, kEndKey = 32, kStartMode = 36, kEndMode = 37, kOpenState = 38,
                 kKeyNumber = 39,
                 kActiveEndLength = 40, kActiveEndMode = 42;
}  // namespace file_control

// A view of one file control area.
class FileControl {
 public:
  explicit FileControl(uint8_t* area) : a_(area) {}
  uint8_t* bytes() const { return a_; }

  uint16_t file_number() const { return static_cast<uint16_t>(get_u32(a_, file_control::kFileNumber)); }
  uint32_t open_level() const { return get_u32(a_, file_control::kOpenLevel); }
  uint32_t handle_word() const { return get_u32(a_, file_control::kHandleWord); }

  enum OpenState : uint8_t { kOpen = 0, kToOpen = 1, kToCreate = 2 };
  OpenState open_state() const { return static_cast<OpenState>(a_[file_control::kOpenState]); }
  void set_open_state(OpenState s) { a_[file_control::kOpenState] = s; }

  // The main access block (null when the file is not open or its access
  // block is gone with its level).
  arb* main() const { return oh_get<arb>(main_handle(), HandleKind::access_block); }
  uint32_t main_handle() const { return get_u32(a_, file_control::kMain); }
  // Names access as the main access block, registered at the open level.
  void set_main(arb* access);
  // Forgets the main access block, the hold and every access block
  // attached to the main one (a BEG READ loop's).
  void clear_main();

  arb* held() const { return oh_get<arb>(held_handle(), HandleKind::access_block); }
  uint32_t held_handle() const { return get_u32(a_, file_control::kHeld); }
  void set_held(uint32_t handle) { put_u32(a_, file_control::kHeld, handle); }
  void clear_held() { set_held(0); }

  uint16_t start_length() const { return get_u16(a_, file_control::kStartLength); }
  void set_start_length(uint16_t n) { put_u16(a_, file_control::kStartLength, n); }
  uint16_t end_length() const { return get_u16(a_, file_control::kEndLength); }
  void set_end_length(uint16_t n) { put_u16(a_, file_control::kEndLength, n); }
  uint16_t active_end_length() const { return get_u16(a_, file_control::kActiveEndLength); }
  void set_active_end_length(uint16_t n) { put_u16(a_, file_control::kActiveEndLength, n); }
  uint8_t start_mode() const { return a_[file_control::kStartMode]; }
  void set_start_mode(uint8_t m) { a_[file_control::kStartMode] = m; }
  uint8_t end_mode() const { return a_[file_control::kEndMode]; }
  void set_end_mode(uint8_t m) { a_[file_control::kEndMode] = m; }
  uint8_t active_end_mode() const { return a_[file_control::kActiveEndMode]; }
  void set_active_end_mode(uint8_t m) { a_[file_control::kActiveEndMode] = m; }
  uint8_t key_number() const { return a_[file_control::kKeyNumber]; }
  void set_key_number(uint8_t k) { a_[file_control::kKeyNumber] = k; }

  // The start- or end-key buffer, made on first use (null when no memory).
  uint8_t* start_key() { return key_buffer(file_control::kStartKey); }
  uint8_t* end_key() { return key_buffer(file_control::kEndKey); }

 private:
  uint8_t* key_buffer(size_t slot);
  uint8_t* a_;
};

// A view of one loop area.
class LoopArea {
 public:
  explicit LoopArea(uint8_t* area) : a_(area) {}
  arb* access() const;
  uint32_t access_handle() const { return get_u32(a_, 0); }
  void set_access(uint32_t handle) { put_u32(a_, 0, handle); }
  CodePosition head() const { return {get_u16(a_, 4), get_u16(a_, 6)}; }
  bool running() const { return get_u32(a_, 4) != 0; }
  void set_head(CodePosition p) {
    put_u16(a_, 4, p.block);
    put_u16(a_, 6, p.offset);
  }
  void clear_head() { put_u32(a_, 4, 0); }
  // The head word, for the list of words cleared when the code ends.
  uint32_t* head_word() { return reinterpret_cast<uint32_t*>(a_ + 4); }

 private:
  uint8_t* a_;
};

}  // namespace vorn
