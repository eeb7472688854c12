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
// same way (fm_cmp's order); where they are equal, the keys must be compared,
// unless the form holds the whole key (prefix_holds_key): then equal
// prefixes are equal keys and a search never goes to the records.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "files/keys/key_structures.h"
#include "files/memory/memory_file.h"

namespace vorn {

namespace {

constexpr uint32_t kPrefixBytes = 8;

uint32_t integer_bytes(uint8_t type, uint16_t length) {
  const uint32_t width = (type == kPartU8 || type == kPartI8) ? 1 : (type == kPartU16 || type == kPartI16) ? 2 : 4;
  return width < length ? width : length;
}

// The form of one integer segment (little-endian in the record) as a
// number of n bytes: the value with its sign bit flipped when signed.
uint64_t integer_form(const CompareSegment& seg, const uint8_t* p, uint32_t n) {
  uint32_t value = 0;
  // Loads of a known width: a copy of n bytes would be a call.
  if (n == 4) {
    std::memcpy(&value, p, 4);
  } else if (n == 2) {
    uint16_t half = 0;
    std::memcpy(&half, p, 2);
    value = half;
  } else {
    std::memcpy(&value, p, n);
  }
  if (seg.type >= kPartI8 && seg.type <= kPartI32) value ^= 1u << (8 * n - 1);
  return value;
}

// The first n (1 to 8) bytes at p as a big-endian number.
uint64_t bytes_form(const uint8_t* p, uint32_t n) {
  uint64_t value = 0;
  if (n == 8) std::memcpy(&value, p, 8);  // the common whole prefix, without a call
  else std::memcpy(&value, p, n);
  return byte_swap(value) >> (64 - 8 * n);
}

// Whether a segment has a form in the prefix (packed decimals have none).
bool has_form(const CompareSegment& seg) {
  return seg.type == kPartBytes || (seg.type >= kPartU8 && seg.type <= kPartI32 && seg.type != kPartPacked);
}

}  // namespace

SearchKey with_prefix(const MemoryKey* key, SearchKey search) {
  if (!search.partial) {
    search.prefix = key_prefix(key, search.bytes, search.key_form);
    search.has_prefix = true;
  }
  return search;
}

uint64_t search_prefix(const MemoryKey* key, const SearchKey& search) {
  return search.has_prefix ? search.prefix : key_prefix(key, search.bytes, search.key_form);
}

bool prefix_holds_key(const MemoryKey* key) {
  uint32_t filled = 0;
  for (uint16_t i = 0; i < key->segment_count; ++i) {
    const CompareSegment& seg = key->segments[i];
    if (!has_form(seg)) return false;
    filled += seg.type == kPartBytes ? seg.length : integer_bytes(seg.type, seg.length);
  }
  return filled <= kPrefixBytes;
}

void set_single_field_form(MemoryKey* key) {
  key->single_field_bytes = 0;
  if (key->segment_count != 1 || !has_form(key->segments[0])) return;
  const CompareSegment& seg = key->segments[0];
  key->single_field_integer = seg.type != kPartBytes;
  key->single_field_descending = seg.order != '+';
  const uint32_t n = key->single_field_integer ? integer_bytes(seg.type, seg.length)
                                               : std::min<uint32_t>(seg.length, kPrefixBytes);
  key->single_field_sign = seg.type >= kPartI8 && seg.type <= kPartI32 && n ? 1u << (8 * n - 1) : 0;
  key->single_field_bytes = static_cast<uint8_t>(n);
}

namespace {

// The prefix of a key of one field, from the form set_single_field_form
// worked out: the same number the general way makes.
uint64_t single_field_prefix(const MemoryKey* key, const uint8_t* p) {
  const uint32_t n = key->single_field_bytes;
  uint64_t form;
  if (key->single_field_integer) {
    uint32_t value = 0;
    if (n == 4) std::memcpy(&value, p, 4);
    else if (n == 1) value = p[0];
    else std::memcpy(&value, p, n);
    form = value ^ key->single_field_sign;
  } else {
    form = bytes_form(p, n);
  }
  if (key->single_field_descending) form = ~form & (~uint64_t{0} >> (64 - 8 * n));
  return form << (8 * (kPrefixBytes - n));
}

}  // namespace

uint64_t key_prefix(const MemoryKey* key, const uint8_t* bytes, bool key_form) {
  if (key->single_field_bytes)
    return single_field_prefix(key, bytes + (key_form ? 0 : key->segments[0].offset));
  uint64_t prefix = 0;
  uint32_t filled = 0;  // bytes of the form so far, from the prefix's top
  uint32_t key_offset = 0;
  for (uint16_t i = 0; i < key->segment_count && filled < kPrefixBytes; ++i) {
    const CompareSegment& seg = key->segments[i];
    const uint8_t* p = bytes + (key_form ? key_offset : seg.offset);
    key_offset += seg.length;
    if (!has_form(seg)) break;
    const uint32_t room = kPrefixBytes - filled;
    // The segment's form, n bytes, of which the first `taken` fit.
    uint32_t n = 0;
    uint64_t form = 0;
    if (seg.type == kPartBytes) {
      n = std::min<uint32_t>(seg.length, room);
      if (n) form = bytes_form(p, n);
    } else {
      n = integer_bytes(seg.type, seg.length);
      if (n) form = integer_form(seg, p, n);
    }
    if (n == 0) continue;
    const uint32_t taken = std::min(n, room);
    form >>= 8 * (n - taken);
    if (seg.order != '+') form = ~form & (~uint64_t{0} >> (64 - 8 * taken));
    prefix |= form << (8 * (room - taken));
    filled += taken;
  }
  return prefix;
}

}  // namespace vorn
