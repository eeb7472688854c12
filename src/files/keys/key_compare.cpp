/*
 * Orders keys segment by segment and moves them between records and key buffers. The three
 * access-block routines first look the key up through access_key, then let block_for turn the key
 * length and buffers into a CompareBlock, and hand that to fm_cmp or fm_xfer_segs, which do the
 * byte work and can also be called with a block of the caller's own. Which side goes first
 * matters: it is the left operand of a compare and the destination of a transfer. No state is kept
 * between calls.
 */
#include "files/keys/key_compare.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"
#include "conversions/packed_decimal.h"

namespace vorn {

namespace {

// Width in bytes of an integer compare type; 0 for the others.
constexpr int integer_width(uint8_t type) {
  switch (type) {
    case kPartU8: case kPartI8: return 1;
    case kPartU16: case kPartI16: return 2;
    case kPartU32: case kPartI32: return 4;
    default: return 0;
  }
}

constexpr bool is_signed_type(uint8_t type) { return type >= kPartI8 && type <= kPartI32; }

// The little-endian integer of a segment shorter than its type's width,
// read over its own length only, so that it never reads into whatever
// follows it.
[[gnu::noinline]] int64_t short_integer_value(const uint8_t* p, uint16_t length, uint8_t type) {
  const int n = std::min<int>(integer_width(type), length);
  uint32_t u = 0;
  std::memcpy(&u, p, static_cast<size_t>(n));
  // A length of 0 must leave here as well, since the shift below would then be 32 bits, which is
  // undefined for a 32-bit value.
  if (!is_signed_type(type) || n == 0) return u;
  // Moves the segment's top bit into bit 31 so that the arithmetic right shift spreads the sign.
  // Bytes FE FF of a kPartI32 segment give u = 0xFFFE and shift = 16, and 0xFFFE0000 shifted back
  // is -2.
  const int shift = 32 - 8 * n;
  return static_cast<int32_t>(u << shift) >> shift;
}

// The little-endian integer of a segment. A key's integer segments are
// nearly always as long as their type: those are read whole, in place, as
// part of the compare that asks (a memory file's search compares several a
// probe); only a shorter one takes the byte-counted read.
[[gnu::always_inline]] inline int64_t integer_value(const uint8_t* p, uint16_t length, uint8_t type) {
  if (length >= integer_width(type)) {
    switch (type) {
      case kPartU8: return get_u8(p, 0);
      case kPartI8: return static_cast<int8_t>(get_u8(p, 0));
      case kPartU16: return get_u16(p, 0);
      case kPartI16: return get_i16(p, 0);
      case kPartU32: return get_u32(p, 0);
      case kPartI32: return get_i32(p, 0);
      default: break;
    }
  }
  return short_integer_value(p, length, type);
}

int ordered(int result, uint8_t order) { return order == '+' ? result : -result; }

// The key named by the access block, with the reports the routines give when
// it cannot be had.
bool access_key(const KeyAccess& access, const char* routine, FileKey& key) {
  if (!access.file_keys) {
    sys_err("FMREC", __LINE__, "%s() - missing current stream", routine);
    return false;
  }
  // Fails too when the key part lists were never built, as after a failed allocation in
  // fm_bld_keys, so this report does not by itself prove a wrong number.
  if (!find_file_key(*access.file_keys, access.key_number, key)) {
    sys_err("FMREC", __LINE__, "%s() - no key number %u", routine, access.key_number);
    return false;
  }
  return true;
}

CompareBlock block_for(const FileKey& key, const KeyAccess& access, bool record_first) {
  // For a full length of 10, a key length of 4 gives 4, while 0, 10 and 12 give 0, the whole key.
  const uint8_t partial = partial_length_of(access.key_length, key.description->key_len);
  if (record_first)
    return compare_block(access.record, false, access.key, true, partial, key.parts->parts, key.parts->count);
  return compare_block(access.key, true, access.record, false, partial, key.parts->parts, key.parts->count);
}

}  // namespace

int32_t fm_cmp(const CompareBlock* b) {
  const bool partial = b->partial_length != 0;
  int remaining = b->partial_length;
  uint32_t key_offset = 0;
  for (uint8_t i = 0; i < b->segment_count; ++i) {
    if (partial && remaining < 1) return 0;
    const CompareSegment& seg = b->segments[i];
    const uint8_t* x = b->first + (b->first_is_key ? key_offset : seg.offset);
    const uint8_t* y = b->second + (b->second_is_key ? key_offset : seg.offset);
    const int length = partial ? std::min<int>(seg.length, remaining) : seg.length;
    key_offset += seg.length;
    remaining -= seg.length;
    switch (seg.type) {
      case kPartU8: case kPartU16: case kPartU32:
      case kPartI8: case kPartI16: case kPartI32: {
        // Passes seg.length, not the cut length: the first bytes of a little-endian integer are
        // its least significant ones and could not order it.
        const int64_t vx = integer_value(x, seg.length, seg.type);
        const int64_t vy = integer_value(y, seg.length, seg.type);
        if (vx != vy) return ordered(vx < vy ? -1 : 1, seg.order);
        break;
      }
      case kPartPacked: {
        // Only a segment of zero length gets here with length below 1, as remaining is at least 1
        // in a partial compare; it counts as equal and pd_cmp is not asked about an empty number.
        if (length < 1) break;
        const int r = seg.order == '+' ? pd_cmp(x, length, y, length) : pd_cmp(y, length, x, length);
        if (r != 0) return r;
        break;
      }
      case kPartBytes: {
        const int r = std::memcmp(x, y, static_cast<size_t>(length));
        if (r != 0) return ordered(r < 0 ? -1 : 1, seg.order);
        break;
      }
      default:
        sys_err("FMREC", __LINE__, "fm_cmp() - CMP_TYPE %u entered default in switch", seg.type);
        return 0;
    }
  }
  return 0;
}

uint32_t fm_xfer_segs(const CompareBlock* b) {
  const bool partial = b->partial_length != 0;
  if (b->first_is_key && b->second_is_key) {
    uint32_t total = 0;
    for (uint8_t i = 0; i < b->segment_count; ++i) total += b->segments[i].length;
    // A partial length beyond the key copies the key, not the bytes behind it.
    std::memmove(b->first, b->second, partial ? std::min<uint32_t>(b->partial_length, total) : total);
    return 0;
  }
  int remaining = b->partial_length;
  uint32_t key_offset = 0;
  for (uint8_t i = 0; i < b->segment_count; ++i) {
    if (partial && remaining < 1) break;
    const CompareSegment& seg = b->segments[i];
    // Unlike fm_cmp, the transfer cuts integer segments too: key bytes beyond the partial length
    // are not written to the destination.
    const uint32_t length = partial ? std::min<uint32_t>(seg.length, static_cast<uint32_t>(remaining)) : seg.length;
    uint8_t* to = b->first + (b->first_is_key ? key_offset : seg.offset);
    const uint8_t* from = b->second + (b->second_is_key ? key_offset : seg.offset);
    std::memmove(to, from, length);
    key_offset += seg.length;
    remaining -= seg.length;
  }
  return partial && remaining > 0 ? static_cast<uint32_t>(remaining) : 0;
}

uint32_t fm_key_pos(const uint8_t* record, const uint8_t* record_byte, uint8_t segment_count,
                    const CompareSegment* segments) {
  // Subtracts addresses as integers, so record_byte need not point into the record; a byte before
  // it gives a negative offset, which matches no segment.
  const intptr_t offset = reinterpret_cast<intptr_t>(record_byte) - reinterpret_cast<intptr_t>(record);
  uint32_t key_bytes = 0;
  for (uint8_t i = 0; i < segment_count; ++i) {
    const CompareSegment& seg = segments[i];
    if (offset >= seg.offset && offset < intptr_t{seg.offset} + seg.length)
      return key_bytes + static_cast<uint32_t>(offset - seg.offset) + 1;
    key_bytes += seg.length;
  }
  return key_bytes;
}

int32_t fm_key_cmp(const KeyAccess& access) {
  FileKey key;
  // A lookup failure is reported and returns 0, the same value as equal keys.
  if (!access_key(access, "fm_key_cmp", key)) return 0;
  const CompareBlock b = block_for(key, access, true);
  return fm_cmp(&b);
}

uint32_t fm_cmprs(const KeyAccess& access) {
  FileKey key;
  if (!access_key(access, "fm_cmprs", key)) return 0;
  const uint8_t full = key.description->key_len;
  if (!access.key) {
    if (!access.partial_key_end) return full;
    return fm_key_pos(access.record, access.partial_key_end, static_cast<uint8_t>(key.parts->count),
                      key.parts->parts);
  }
  const CompareBlock b = block_for(key, access, false);
  fm_xfer_segs(&b);
  return b.partial_length != 0 ? b.partial_length : full;
}

void fm_uncmprs(const KeyAccess& access) {
  FileKey key;
  if (!access_key(access, "fm_uncmprs", key) || !access.key) return;
  // A partial length leaves the later key fields of the record as they were.
  const CompareBlock b = block_for(key, access, true);
  fm_xfer_segs(&b);
}

}  // namespace vorn
