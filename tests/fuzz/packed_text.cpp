// Packed decimals from text: numeric text into packed fields of every
// length and scale, and numbers stored as text into each numeric kind.
#include <cstring>
#include <string>

#include "conversions/numeric_input.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_conversions.h"
#include "conversions/packed_decimal.h"
#include "fuzz_support.h"

using namespace vorn;

// The first four bytes pick length, scale, kind and decimal sign; the remaining text then goes
// through three separate conversions whose results are not checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  const uint8_t len = static_cast<uint8_t>(1 + in.byte() % kPdMaxLen);
  // At most 2 * len - 1, the digits that fit beside the sign: 3 bytes give scales 0 to 5.
  const uint8_t scale = static_cast<uint8_t>(in.byte() % (2 * len));
  const uint8_t kind = static_cast<uint8_t>(1 + in.byte() % 8);
  const char decimal = in.byte() & 1 ? ',' : '.';
  const std::string text(in.rest());

  uint8_t packed[kPdMaxLen] = {};
  pd_desc desc{packed, len, scale, 0};
  // Capped before the cast, since a length of 65536 would wrap to 0.
  pd_from_text(text.data(), static_cast<uint16_t>(std::min<size_t>(text.size(), 65535)), decimal, &desc);

  uint8_t stored[kPdMaxLen + 1] = {};
  num_text_to_stored(text.data(), static_cast<int>(std::min<size_t>(text.size(), 255)), kind, scale % 32, stored);
  std::string in_place = text.substr(0, 255);
  // The value overwrites its own text, so a text shorter than the kind's stored length is skipped.
  if (in_place.size() >= static_cast<size_t>(num_stored_len(kind, static_cast<int>(in_place.size()))))
    num_text_to_val(reinterpret_cast<uint8_t*>(in_place.data()), static_cast<int>(in_place.size()), kind, scale % 32);
  return 0;
}
