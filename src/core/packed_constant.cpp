/*
 * Turns a signed binary integer into packed-decimal bytes from the last byte backwards: the lowest
 * digit shares its byte with the sign, then each earlier byte takes two digits.
 */
#include "core/packed_constant.h"

#include <cstring>

namespace vorn {

namespace {

template <typename Unsigned>
bool pack_magnitude(uint8_t* dst, int len, Unsigned mag, uint8_t sign) {
  // 12345 in 3 bytes with sign C gives 5C here, then 34 and 12 in the loop.
  dst[len - 1] = static_cast<uint8_t>(((mag % 10) << 4) | sign);
  mag /= 10;
  int i = len - 2;
  for (; i >= 0 && mag != 0; --i) {
    const auto pair = static_cast<unsigned>(mag % 100);
    mag /= 100;
    dst[i] = static_cast<uint8_t>(((pair / 10) << 4) | (pair % 10));
  }
  // The bytes before the value's first digit are zeros.
  if (i >= 0) std::memset(dst, 0, static_cast<size_t>(i) + 1);
  return mag == 0;
}

}  // namespace

bool pd_pack(uint8_t* dst, int len, __int128 value, uint8_t positive_nibble, uint8_t negative_nibble) {
  using u128 = unsigned __int128;
  // Negated as unsigned, because the lowest __int128 has no positive counterpart and would
  // overflow.
  const u128 mag = value < 0 ? u128(0) - static_cast<u128>(value) : static_cast<u128>(value);
  const uint8_t sign = value < 0 ? negative_nibble : positive_nibble;
  // 64-bit division is much cheaper; most values fit.
  if (mag <= UINT64_MAX) return pack_magnitude(dst, len, static_cast<uint64_t>(mag), sign);
  return pack_magnitude(dst, len, mag, sign);
}

}  // namespace vorn
