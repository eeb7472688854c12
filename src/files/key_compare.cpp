/*
 * Compares and copies multi-segment keys whose two sides may each be in record form or key form.
 * fm_cmp and fm_xfer_segs walk the segment list, addressing a side in key form by a running
 * key_offset and a side in record form by the segment's own offset, while remaining counts down
 * the partial length. fm_key_pos maps a record byte back to its position in the key.
 */
#include "files/key_compare.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/packed_decimal.h"

namespace vorn {

namespace {

// Signed or unsigned integer value of a whole segment, widened.
int64_t integer_value(const uint8_t* p, uint8_t type) {
  switch (type) {
    case 1: return get_u8(p, 0);
    case 2: return get_u16(p, 0);
    case 3: return get_u32(p, 0);
    case 5: return static_cast<int8_t>(get_u8(p, 0));
    case 6: return get_i16(p, 0);
    default: return get_i32(p, 0);
  }
}

int ordered(int result, uint8_t order) { return order == '+' ? result : -result; }

}  // namespace

int32_t fm_cmp(const CompareBlock* b) {
  const bool partial = b->partial_length != 0;
  int remaining = b->partial_length;
  uint32_t key_offset = 0;
  for (uint8_t i = 0; i < b->segment_count; ++i) {
    const CompareSegment& seg = b->segments[i];
    if (partial && remaining < 1) return 0;
    const uint8_t* a = b->first + (b->first_is_key ? key_offset : seg.offset);
    const uint8_t* c = b->second + (b->second_is_key ? key_offset : seg.offset);
    const int len = partial ? std::min<int>(seg.length, remaining) : seg.length;
    // Both counters move by the full segment length even when the compare is cut. With segments of
    // 4 and 6 bytes and a partial length of 6, remaining goes 6, 2, -4: the second segment is
    // compared over 2 bytes and a third would end the loop.
    key_offset += seg.length;
    remaining -= seg.length;
    switch (seg.type) {
      case 1: case 2: case 3: case 5: case 6: case 7: {
        // Integers ignore len: the type alone fixes how many bytes are read, even where the
        // partial length ends inside the segment.
        const int64_t x = integer_value(a, seg.type), y = integer_value(c, seg.type);
        if (x != y) return ordered(x < y ? -1 : 1, seg.order);
        break;
      }
      case 4: {
        // A descending packed segment swaps the operands, so the result is returned without
        // ordered().
        const int r = seg.order == '+' ? pd_cmp(a, len, c, len) : pd_cmp(c, len, a, len);
        if (r != 0) return r;
        break;
      }
      case 8: {
        const int r = std::memcmp(a, c, static_cast<size_t>(len));
        if (r != 0) return ordered(r < 0 ? -1 : 1, seg.order);
        break;
      }
      default:
        sys_err("FMREC", __LINE__, "fmrec.c, CMP_TYPE entered default in switch");
        return 0;
    }
  }
  return 0;
}

uint32_t fm_xfer_segs(const CompareBlock* b) {
  const bool partial = b->partial_length != 0;
  int remaining = b->partial_length;
  if (b->first_is_key && b->second_is_key) {
    uint32_t total = 0;
    for (uint8_t i = 0; i < b->segment_count; ++i) total += b->segments[i].length;
    std::memmove(b->first, b->second, partial ? b->partial_length : total);
    return 0;
  }
  uint32_t key_offset = 0;
  for (uint8_t i = 0; i < b->segment_count; ++i) {
    const CompareSegment& seg = b->segments[i];
    if (partial && remaining < 1) break;
    const uint32_t len = partial ? std::min<uint32_t>(seg.length, static_cast<uint32_t>(remaining)) : seg.length;
    uint8_t* to = b->first + (b->first_is_key ? key_offset : seg.offset);
    const uint8_t* from = b->second + (b->second_is_key ? key_offset : seg.offset);
    std::memmove(to, from, len);
    key_offset += seg.length;
    remaining -= seg.length;
  }
  return partial && remaining > 0 ? static_cast<uint32_t>(remaining) : 0;
}

uint32_t fm_key_pos(const uint8_t* record, const uint8_t* record_byte, uint8_t segment_count,
                    const CompareSegment* segments) {
  const auto offset = record_byte - record;
  uint32_t key_bytes = 0;
  for (uint8_t i = 0; i < segment_count; ++i) {
    const CompareSegment& seg = segments[i];
    // With segments at offset 10 length 4 and offset 2 length 3, record byte 3 misses the first,
    // which adds 4, and is the second byte of the second, giving 4 + 1 + 1 = 6.
    if (offset >= seg.offset && offset < seg.offset + seg.length)
      return key_bytes + static_cast<uint32_t>(offset - seg.offset) + 1;
    key_bytes += seg.length;
  }
  return key_bytes;
}

}  // namespace vorn
