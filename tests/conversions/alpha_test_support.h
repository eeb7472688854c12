// Shared helpers of the alpha conversion tests: a field with its stored
// value and display, and a small token domain in the token cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "conversions/alpha_conversion.h"
#include "conversions/alpha_field.h"
#include "core/control_block.h"
#include "session/token_cache.h"
#include "support/test_env.h"

namespace vorn::test {

// An alpha field of stored_len bytes shown in rows x columns, the display
// rows two columns apart more than its width (so that a write past a row
// shows as a changed gap).
struct AlphaFixture {
  cnv_alpha_area area{};
  std::vector<uint8_t> stored;
  std::vector<char> display;
  alpha_field f;

  AlphaFixture(int stored_len, int rows, int columns, uint8_t bits, char fill = ' ', const std::string& mask = "")
      : stored(static_cast<size_t>(stored_len), ' '),
        display(static_cast<size_t>(rows * (columns + 2)), '#') {
    area.justification = bits;
    area.fill = fill;
    std::memset(area.mask, ' ', sizeof area.mask);
    std::memcpy(area.mask, mask.data(), mask.size());
    area.always_one = 1;
    area.token_kind = kCnvNoToken;
    f.area = &area;
    f.data = stored.data();
    f.stored_len = static_cast<uint16_t>(stored_len);
    f.display = display.data();
    f.rows = rows;
    f.columns = columns;
    f.stride = static_cast<uint32_t>(columns + 2);
  }

  AlphaFixture(const AlphaFixture&) = delete;
  AlphaFixture& operator=(const AlphaFixture&) = delete;

  // The display rows joined by "|".
  std::string shown() const {
    std::string out;
    for (int r = 0; r < f.rows; ++r) {
      if (r) out += '|';
      out.append(f.row(r), static_cast<size_t>(f.columns));
    }
    return out;
  }
  // Types rows (joined by "|") into the display, each blank-padded.
  void type(const std::string& rows) {
    size_t start = 0;
    for (int r = 0; r < f.rows; ++r) {
      const size_t bar = rows.find('|', start);
      std::string row = rows.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      row.resize(static_cast<size_t>(f.columns), ' ');
      std::memcpy(f.row(r), row.data(), row.size());
      start = bar == std::string::npos ? rows.size() : bar + 1;
    }
  }
  std::string stored_text() const { return std::string(stored.begin(), stored.end()); }
  void store(const std::string& text) {
    std::memset(stored.data(), ' ', stored.size());
    std::memcpy(stored.data(), text.data(), std::min(text.size(), stored.size()));
  }
  // True when no byte between the rows was touched.
  bool gaps_untouched() const {
    for (int r = 0; r < f.rows; ++r)
      if (f.row(r)[f.columns] != '#' || f.row(r)[f.columns + 1] != '#') return false;
    return true;
  }
  std::string gathered() const {
    const alpha_text t = cv_src_text();
    return std::string(t.text, static_cast<size_t>(t.length));
  }
};

// The logic area cv_cmpl compiles from the control block's language.
inline cnv_logic_area language_logic_area() {
  sitm s;
  s.data_type = kCnvTypeLogic;
  s.stored_len = 1;
  cnv block;
  EXPECT_TRUE(cv_cmpl(block, s, nullptr));
  return block.logic;
}

// The conversion layer over memory files with the colours domain of "0LA"
// in the token cache: 1 RED, 2 GREEN, 3 BLUE.
class ColourTokens {
 public:
  ColourTokens() {
    write_token_file("0LA", {token_record(0, "COLOUR", 1, "RED"), token_record(0, "COLOUR", 2, "GREEN"),
                             token_record(0, "COLOUR", 3, "BLUE"), token_record(0, "SIZE", 1, "SMALL")});
    handle = cv_load_token("0LA", "00", 0, "COLOUR                ");
    EXPECT_NE(handle, 0);
  }
  uint16_t handle = 0;

 private:
  ConversionEngine engine_{memory_native()};
};

}  // namespace vorn::test
