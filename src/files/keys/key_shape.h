// The compare segments of a key: the one shape every driver, the scope checks
// and the key routines read a key in.
//
// The physical file block derives them from the file's key descriptions
// (files/keys/key_structures.h); scopes of constant fields make their own.
// Both are in-memory forms, never stored.
#pragma once

#include <cstdint>

namespace vorn {

// Key-number table entry that no key has.
constexpr uint8_t kNoKey = 255;

// One compare segment of a key (also the driver's key part): where the part
// lies in a record, how its bytes compare (types 1-8: u8, u16, u32, packed,
// i8, i16, i32, bytes; see files/keys/key_compare.h) and its order ('+'
// ascending, anything else descending).
struct CompareSegment {
  uint16_t offset = 0;
  uint16_t length = 0;
  uint8_t type = 8;
  uint8_t order = '+';
};

// The compare segments of one key.
struct KeyPartList {
  const CompareSegment* parts = nullptr;
  uint32_t count = 0;
};

}  // namespace vorn
