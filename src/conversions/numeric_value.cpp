#include "conversions/numeric_value.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bytes.h"
#include "conversions/packed_decimal.h"

namespace vorn {

namespace {

constexpr int kPackedPartLen = 8;  // the packed part of kind 8

bool is_binary(uint8_t kind) { return kind >= kNumSigned8 && kind <= kNumUnsigned32; }
int binary_len(uint8_t kind) { return kind <= kNumUnsigned8 ? 1 : kind <= kNumUnsigned16 ? 2 : 4; }
bool binary_signed(uint8_t kind) { return kind % 2 == 1; }

NumValue from_signed(__int128 v, int scale) {
  NumValue out;
  out.negative = v < 0;
  out.magnitude = v < 0 ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
  out.scale = scale;
  return out;
}

__int128 to_signed(const NumValue& v) {
  const __int128 m = static_cast<__int128>(v.magnitude);
  return v.negative ? -m : m;
}

}  // namespace

namespace {

// The powers of ten up to 10^38, the largest below 2^128.
constexpr auto kPowersOfTen = [] {
  std::array<unsigned __int128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

}  // namespace

unsigned __int128 num_pow10(int n) { return kPowersOfTen[static_cast<size_t>(std::clamp(n, 0, 38))]; }

int num_digit_count(unsigned __int128 magnitude) {
  // Counted against the powers rather than by dividing: a division of 128
  // bits costs some thirty instructions a digit, and every number a report
  // line shows is counted.
  // Below 2^64 the bit length puts the count at t or t + 1, t being
  // floor(bits x log10 2) (1233 / 4096 is below log10 2 and close enough up
  // to 64 bits): one comparison decides.
  if ((magnitude >> 64) == 0) {
    const auto m = static_cast<uint64_t>(magnitude);
    if (m == 0) return 0;
    const int t = ((64 - __builtin_clzll(m)) * 1233) >> 12;
    return t + (magnitude >= kPowersOfTen[static_cast<size_t>(t)] ? 1 : 0);
  }
  int n = 20;
  while (n < 39 && magnitude >= kPowersOfTen[static_cast<size_t>(n)]) ++n;
  return n;
}

int num_stored_len(uint8_t kind, int stored_len) {
  if (is_binary(kind)) return binary_len(kind);
  if (kind == kNumPackedScaled) return kNumScaledLen;
  return std::clamp(stored_len, 1, kPdMaxLen);
}

bool num_load(uint8_t kind, const uint8_t* bytes, int stored_len, int decimals, int zero_scale, NumValue* out) {
  if (is_binary(kind)) {
    int64_t v = 0;
    switch (binary_len(kind)) {
      case 1: v = binary_signed(kind) ? static_cast<int8_t>(bytes[0]) : bytes[0]; break;
      case 2: v = binary_signed(kind) ? get_i16(bytes, 0) : get_u16(bytes, 0); break;
      default: v = binary_signed(kind) ? static_cast<int64_t>(get_i32(bytes, 0)) : get_u32(bytes, 0); break;
    }
    *out = from_signed(v, decimals);
    return true;
  }
  if (kind == kNumPacked) {
    *out = from_signed(pd_to_int128(bytes, num_stored_len(kind, stored_len)), decimals);
    return true;
  }
  if (kind == kNumPackedScaled) {
    *out = from_signed(pd_to_int128(bytes, kPackedPartLen), bytes[kPackedPartLen]);
    if (out->magnitude == 0) out->scale = zero_scale;
    return true;
  }
  return false;
}

bool num_is_null(uint8_t kind, const uint8_t* bytes, const uint8_t* null_value, int stored_len) {
  if (is_binary(kind)) return std::memcmp(bytes, null_value, binary_len(kind)) == 0;
  if (kind == kNumPacked) {
    const int len = num_stored_len(kind, stored_len);
    return pd_cmp(bytes, len, null_value, len) == 0;
  }
  return pd_cmp(bytes, kPackedPartLen, null_value, kPackedPartLen) == 0 &&
         bytes[kPackedPartLen] == null_value[kPackedPartLen];
}

bool num_store(uint8_t kind, const NumValue& value, uint8_t* bytes, int stored_len) {
  const __int128 v = to_signed(value);
  if (is_binary(kind)) {
    // The caller has checked the kind's range; the low bytes are stored.
    switch (binary_len(kind)) {
      case 1: bytes[0] = static_cast<uint8_t>(v); break;
      case 2: put_u16(bytes, 0, static_cast<uint16_t>(v)); break;
      default: put_u32(bytes, 0, static_cast<uint32_t>(v)); break;
    }
    return true;
  }
  if (kind == kNumPacked) {
    const int len = num_stored_len(kind, stored_len);
    if (!pd_fits(v, len)) return false;
    return pd_from_int128(bytes, len, v);
  }
  if (kind == kNumPackedScaled) {
    if (!pd_fits(v, kPackedPartLen) || value.scale < 0 || value.scale > 255) return false;
    pd_from_int128(bytes, kPackedPartLen, v);
    bytes[kPackedPartLen] = static_cast<uint8_t>(value.scale);
    return true;
  }
  return false;
}

void num_store_zero(uint8_t kind, uint8_t* bytes, int stored_len) {
  num_store(kind, NumValue{}, bytes, stored_len);
}

}  // namespace vorn
