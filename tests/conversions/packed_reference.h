// Test helpers for packed values: hex literals as tables write them ("001C"
// is the 2-byte +1), and a reference encoder and decoder that go through
// decimal text, independent of the engine's own routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "support/test_env.h"

namespace vorn::test {

using i128 = __int128;
using u128 = unsigned __int128;
using Bytes = std::vector<uint8_t>;

inline Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string to_hex(const uint8_t* p, int len) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < len; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 0x0F];
  }
  return s;
}
inline std::string to_hex(const Bytes& b) { return to_hex(b.data(), static_cast<int>(b.size())); }

inline std::string decimal(u128 v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}

inline u128 power_of_ten(int n) {
  u128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

inline u128 magnitude(i128 v) { return v < 0 ? u128(0) - u128(v) : u128(v); }

// len bytes holding the low 2len-1 digits of mag and the sign nibble.
inline Bytes encode(u128 mag, int len, uint8_t nibble) {
  std::string digits = decimal(mag % power_of_ten(2 * len - 1));
  digits.insert(0, static_cast<size_t>(2 * len - 1) - digits.size(), '0');
  return hex(digits + "0123456789ABCDEF"[nibble]);
}

// The magnitude the digits of a value say.
inline u128 digits_of(const uint8_t* p, int len) {
  const std::string h = to_hex(p, len);
  u128 v = 0;
  for (size_t i = 0; i + 1 < h.size(); ++i) v = v * 10 + static_cast<unsigned>(h[i] - '0');
  return v;
}

// Sets the sign nibbles ("CD", "FB") and starts a fresh engine with them.
inline void use_sign_nibbles(const char* pair) {
  setenv("VORN_PD_SIGNS", pair, 1);
  fresh_engine();
  unsetenv("VORN_PD_SIGNS");
}

// Random packed operands: a length, a magnitude of a random number of digits
// (so that short, long, zero and full values all occur) and a sign nibble that
// is the positive one, the negative one, or another nibble that reads as
// positive.
struct RandomPacked {
  int len;
  u128 mag;
  uint8_t nibble;
  Bytes bytes;
  bool negative() const { return nibble == pd_negative_nibble(); }
  i128 value() const { return negative() ? -i128(mag) : i128(mag); }
};

class PackedRandom {
 public:
  explicit PackedRandom(uint32_t seed) : gen_(seed) {}

  int length() { return std::uniform_int_distribution<int>(1, 16)(gen_); }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

  u128 magnitude_with_digits(int digits) {
    u128 v = 0;
    for (int i = 0; i < digits; ++i) v = v * 10 + static_cast<unsigned>(below(10));
    return v;
  }

  uint8_t nibble() {
    switch (below(3)) {
      case 0: return pd_positive_nibble();
      case 1: return pd_negative_nibble();
      default:
        for (;;) {
          const auto n = static_cast<uint8_t>(10 + below(6));
          if (n != pd_negative_nibble() && n != pd_positive_nibble()) return n;
        }
    }
  }

  RandomPacked value(int len) {
    RandomPacked r;
    r.len = len;
    r.mag = magnitude_with_digits(below(2 * len));  // 0 .. 2len-1 digits
    r.nibble = nibble();
    r.bytes = encode(r.mag, len, r.nibble);
    return r;
  }
  RandomPacked value() { return value(length()); }

 private:
  std::mt19937 gen_;
};

}  // namespace vorn::test
