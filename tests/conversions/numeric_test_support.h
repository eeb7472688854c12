// Shared helpers of the numeric conversion tests: a language, a numeric area
// compiled from a mask, stored values, and one display or input conversion.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/edit_mask.h"
#include "conversions/numeric_display.h"
#include "conversions/numeric_input.h"
#include "conversions/packed_decimal.h"
#include "core/text_utils.h"
#include "support/test_env.h"

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

// The language's texts of numbers.
inline void use_language(char point, char separator, const char* currency = "", uint8_t currency_after = 0,
                         const char* credit = "CR", const char* debit = "DR") {
  ctl.decimal_point = point;
  ctl.thousands_sep = separator;
  std::memset(ctl.currency, ' ', 3);
  std::memcpy(ctl.currency, currency, std::strlen(currency));
  ctl.currency_len = static_cast<uint16_t>(std::strlen(currency));
  ctl.locale_flag = currency_after;
  std::memcpy(ctl.cr_text, credit, 2);
  std::memcpy(ctl.dr_text, debit, 2);
}

// A fresh engine with the English texts and both release switches on.
inline void numeric_engine() {
  fresh_engine();
  use_language('.', ',', "$");
  num_release_flags = NumReleaseFlags{};
}

// What an element and its item give the numeric set-up.
struct Element {
  uint8_t type = 8;
  uint16_t len = 8;
  uint8_t digits = 9;
  uint8_t decimals = 2;
  bool right = false;
  bool is_signed = true;
};

inline num_source source_for(const char* mask, const Element& e, bool own = true) {
  num_source src;
  src.data_type = e.type;
  src.stored_len = e.len;
  src.justification = e.right ? 2 : 0;
  src.digits = e.digits;
  src.decimals = e.decimals;
  src.is_signed = e.is_signed;
  src.mask_own = own;
  ut_cpy_pad(src.display_mask, mask, kNumMaskLen);
  return src;
}

// The area the set-up compiles from the element's own mask; fails the test
// when the set-up refuses it.
inline cnv_num_area area_for(const char* mask, const Element& e = {}) {
  cnv_num_area area{};
  uint16_t columns = 0;
  uint32_t status = kCnvOk;
  const bool ok = set_cnv_num(area, source_for(mask, e), &columns, &status);
  EXPECT_TRUE(ok) << "mask " << mask << " status " << status;
  return area;
}

// The stored form of value (the number times 10^decimals for binary and
// packed kinds; kind 8 takes scale as its own).
inline Bytes stored_value(const cnv_num_area& a, __int128 value, uint16_t len, int scale = 0) {
  Bytes b(std::max<int>(len, 16), 0);
  switch (a.kind) {
    case kNumSigned8: case kNumUnsigned8: b[0] = static_cast<uint8_t>(value); break;
    case kNumSigned16: case kNumUnsigned16: put_u16(b.data(), 0, static_cast<uint16_t>(value)); break;
    case kNumSigned32: case kNumUnsigned32: put_u32(b.data(), 0, static_cast<uint32_t>(value)); break;
    case kNumPacked: pd_from_int128(b.data(), len, value); break;
    default: pd_from_int128(b.data(), 8, value); b[8] = static_cast<uint8_t>(scale); break;
  }
  b.resize(len);
  return b;
}

struct Shown {
  bool ok;
  std::string text;
  uint32_t status;
};

// Displays stored under the area into a display as wide as the mask (or width).
inline Shown show(cnv_num_area& a, Bytes& stored, int width = -1) {
  std::string display(width < 0 ? a.mask_len : width, '#');
  num_field f;
  f.area = &a;
  f.data = stored.data();
  f.stored_len = static_cast<uint16_t>(stored.size());
  f.display = display.data();
  f.display_size = static_cast<uint16_t>(display.size());
  const bool ok = num_itoe(f);
  return {ok, display, f.status};
}

struct Typed {
  bool ok;
  Bytes stored;
  uint32_t status;
};

// Reads text (padded to the mask's width) into a stored value that starts
// as `before`.
inline Typed type_in(cnv_num_area& a, const std::string& text, Bytes before, const uint8_t* null_value = nullptr) {
  std::string display = text;
  if (display.size() < a.mask_len) display.resize(a.mask_len, ' ');
  num_field f;
  f.area = &a;
  f.data = before.data();
  f.stored_len = static_cast<uint16_t>(before.size());
  f.null_value = null_value;
  f.display = display.data();
  f.display_size = static_cast<uint16_t>(display.size());
  const bool ok = num_etoi(f);
  return {ok, before, f.status};
}

}  // namespace vorn::test
