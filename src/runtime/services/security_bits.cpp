// RT_SECR_BITS: a bit string of user rights read and set as rows of "1" and
// "0" characters, 100 bits at a time. Bit n is bit n mod 8 of byte n div 8.
//
// The routine knows the bit string's length from its argument: bits past it
// read as "0" and are never written, whatever first bit number the caller
// asks for.
#include <algorithm>

#include "runtime/process/call_arguments.h"
#include "runtime/services/runtime_services.h"

namespace vorn {

using namespace services;

namespace {

constexpr uint32_t kRowBits = 100;
constexpr size_t kFirstBit = 0, kRow = 1, kBits = 2, kMode = 4;

}  // namespace

uint32_t RT_SECR_BITS(pcb*, std::span<const CallArg> args) {
  const auto first = has_arg(args, kFirstBit) ? arg_uint(args[kFirstBit]) : std::nullopt;
  if (!first || !has_arg(args, kRow) || !has_arg(args, kBits)) return 0;
  const bool write = has_arg(args, kMode) && args[kMode].address[0] == '1';
  const uint32_t characters = std::min(kRowBits, args[kRow].length);
  const uint64_t bit_count = uint64_t{args[kBits].length} * 8;
  uint8_t* row = args[kRow].address;
  uint8_t* bits = args[kBits].address;
  for (uint32_t i = 0; i < characters; ++i) {
    const uint64_t n = uint64_t{*first} + i;
    const bool inside = n < bit_count;
    const auto mask = static_cast<uint8_t>(1u << (n % 8));
    if (write) {
      if (!inside) continue;
      if (row[i] == '1')
        bits[n / 8] |= mask;
      else
        bits[n / 8] &= static_cast<uint8_t>(~mask);
    } else {
      row[i] = inside && (bits[n / 8] & mask) ? '1' : '0';
    }
  }
  return 1;
}

}  // namespace vorn
