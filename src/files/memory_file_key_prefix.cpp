// Memory files: key prefixes. Every index entry carries the first eight bytes
// of its key in an order-preserving form, so that a search compares numbers
// in the index block instead of following each entry to its record.
//
// The form, segment after segment until eight bytes are filled:
//   bytes (type 8)           the bytes as they are
//   unsigned integer (1-3)   its value, big-endian, over the bytes compared
//                            (the smaller of the type's width and the length)
//   signed integer (5-7)     the same with the sign bit flipped
//   descending order         every byte of the segment's form complemented
// A packed-decimal segment (or an unknown type) ends the prefix: its bytes
// and those of every later segment are 0. The eight bytes read as a
// big-endian number give the prefix, so that comparing two prefixes
// compares the forms byte by byte. Where they differ, the keys differ the
// same way (fm_cmp's order); where they are equal, the keys must be compared.
#include <cstring>

#include "files/key_structures.h"
#include "files/memory_file.h"

namespace vorn {

namespace {

constexpr uint32_t kPrefixBytes = 8;

uint32_t integer_bytes(uint8_t type, uint16_t length) {
  const uint32_t width = (type == kPartU8 || type == kPartI8) ? 1 : (type == kPartU16 || type == kPartI16) ? 2 : 4;
  return width < length ? width : length;
}

// Appends the form of one integer segment (little-endian in the record).
uint32_t integer_form(const CompareSegment& seg, const uint8_t* p, uint8_t* out) {
  const uint32_t n = integer_bytes(seg.type, seg.length);
  for (uint32_t i = 0; i < n; ++i) out[i] = p[n - 1 - i];
  if (n > 0 && seg.type >= kPartI8 && seg.type <= kPartI32) out[0] ^= 0x80;
  return n;
}

}  // namespace

uint64_t key_prefix(const MemoryKey* key, const uint8_t* bytes, bool key_form) {
  uint8_t form[kPrefixBytes + 4] = {};
  uint32_t filled = 0;
  uint32_t key_offset = 0;
  for (uint16_t i = 0; i < key->segment_count && filled < kPrefixBytes; ++i) {
    const CompareSegment& seg = key->segments[i];
    const uint8_t* p = bytes + (key_form ? key_offset : seg.offset);
    key_offset += seg.length;
    uint8_t* out = form + filled;
    uint32_t n = 0;
    if (seg.type == kPartBytes) {
      n = seg.length < kPrefixBytes - filled ? seg.length : kPrefixBytes - filled;
      std::memcpy(out, p, n);
    } else if (seg.type >= kPartU8 && seg.type <= kPartI32 && seg.type != kPartPacked) {
      n = integer_form(seg, p, out);  // at most 4 bytes: form has room past the eighth
    } else {
      break;
    }
    if (seg.order != '+')
      for (uint32_t b = 0; b < n; ++b) out[b] = static_cast<uint8_t>(~out[b]);
    filled += n;
  }
  uint64_t prefix = 0;
  for (uint32_t i = 0; i < kPrefixBytes; ++i) prefix = (prefix << 8) | form[i];
  return prefix;
}

}  // namespace vorn
