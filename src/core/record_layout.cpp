/*
 * Moves values between a raw record and its fields as a FieldLayout describes them, choosing the
 * access by width and, for unsigned values, by byte order. The functions work on f.length bytes at
 * f.offset, so an array field passed whole means its element 0; at(i) selects another.
 */
#include "core/record_layout.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vorn {

uint64_t get_uint(const void* rec, const FieldLayout& f) {
  const bool be = f.kind == FieldKind::uint_be;
  switch (f.length) {
    case 1: return get_u8(rec, f.offset);
    case 2: return be ? get_u16be(rec, f.offset) : get_u16(rec, f.offset);
    case 4: return be ? get_u32be(rec, f.offset) : get_u32(rec, f.offset);
    case 8: return be ? get_be<uint64_t>(rec, f.offset) : get_u64(rec, f.offset);
  }
  // The negated string literal is false, so the assert fires; with NDEBUG defined the result is 0.
  assert(!"integer field of unsupported width");
  return 0;
}

int64_t get_int(const void* rec, const FieldLayout& f) {
  switch (f.length) {
    // The cast carries the sign: byte 0xFF comes back as -1, not 255.
    case 1: return static_cast<int8_t>(get_u8(rec, f.offset));
    case 2: return get_i16(rec, f.offset);
    case 4: return get_i32(rec, f.offset);
    case 8: return get_le<int64_t>(rec, f.offset);
  }
  assert(!"integer field of unsupported width");
  return 0;
}

void put_uint(void* rec, const FieldLayout& f, uint64_t v) {
  const bool be = f.kind == FieldKind::uint_be;
  switch (f.length) {
    // Narrowing keeps the low bytes without a range check: 0x1234 put into a one-byte field stores
    // 0x34.
    case 1: put_u8(rec, f.offset, static_cast<uint8_t>(v)); return;
    case 2: be ? put_u16be(rec, f.offset, static_cast<uint16_t>(v)) : put_u16(rec, f.offset, static_cast<uint16_t>(v)); return;
    case 4: be ? put_u32be(rec, f.offset, static_cast<uint32_t>(v)) : put_u32(rec, f.offset, static_cast<uint32_t>(v)); return;
    case 8: be ? put_be<uint64_t>(rec, f.offset, v) : put_u64(rec, f.offset, v); return;
  }
  assert(!"integer field of unsupported width");
}

void put_text(void* rec, const FieldLayout& f, std::string_view text) {
  char* dst = static_cast<char*>(rec) + f.offset;
  // In a 3-byte field "ABCDE" is cut to "ABC" with no padding, while "A" is followed by two
  // blanks.
  const size_t n = std::min<size_t>(text.size(), f.length);
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, ' ', f.length - n);
}

}  // namespace vorn
