// The part of a key description the file layer's drivers read.
//
// The file descriptions (fdb, kdb and key segments) are built by the core;
// until the physical file block carries their normalised copies, a physical
// file describes its keys with these two shapes: a head per key (what the
// normalised kdb gives a driver) and the key's compare segments (what the key
// part lists give). Both are in-memory forms, never stored.
#pragma once

#include <cstdint>

namespace vorn {

// One compare segment of a key: where the part lies in a record, how its
// bytes compare (types 1-8: u8, u16, u32, packed, i8, i16, i32, bytes) and
// its order ('+' ascending, anything else descending).
struct CompareSegment {
  uint16_t offset = 0;
  uint16_t length = 0;
  uint8_t type = 8;
  uint8_t order = '+';
};

constexpr uint8_t kKeyFlagDuplicates = 0x1;  // equal keys allowed
constexpr uint8_t kKeyFlagMaintained = 0x2;  // the index is always kept current

// Head of one key of a physical file.
struct KeyShape {
  uint8_t key_number = 0;
  uint8_t key_length = 0;  // sum of the segment lengths (at most 255)
  uint8_t flags = 0;       // kKeyFlag* bits
};

// The compare segments of one key.
struct KeyPartList {
  const CompareSegment* parts = nullptr;
  uint32_t count = 0;
};

}  // namespace vorn
