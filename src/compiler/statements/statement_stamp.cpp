// The stamp text of an event point's stamp line. Nothing reads it back, so
// any deterministic scramble of its inputs serves; this one mixes them with
// the finaliser of splitmix64.
#include <cstdio>

#include "compiler/statements/statement_compiler.h"

namespace vorn {

namespace {

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void append_hex(std::string& out, uint64_t value, int digits) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  out.append(buf + (std::string_view(buf).size() - static_cast<size_t>(digits)));
}

}  // namespace

std::string sc_stamp(uint32_t word1, uint32_t word2, uint8_t byte) {
  const uint64_t a = mix((uint64_t{word1} << 32) | word2);
  const uint64_t b = mix(a ^ byte);
  const uint64_t c = mix(b ^ word1);
  std::string out;
  append_hex(out, a, 16);
  append_hex(out, b & 0xF, 1);
  append_hex(out, b, 16);
  append_hex(out, c & 0xF, 1);
  append_hex(out, c, 16);
  return out;
}

}  // namespace vorn
