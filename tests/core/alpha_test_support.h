// Shared helpers of the alpha conversion tests: a field with its stored
// value and display, and a small token domain behind the token seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/alpha_area.h"
#include "core/alpha_conversion.h"
#include "core/control_block.h"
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
    area.token_kind = 255;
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

// The colours domain: 1 RED, 2 GREEN, 3 BLUE, in group 7.
class ColourTokens {
 public:
  static constexpr uint16_t kGroup = 7;
  ColourTokens() { previous_ = set_token_lookup(&lookup); }
  ~ColourTokens() { set_token_lookup(previous_); }

 private:
  static const token_entry* lookup(uint16_t handle, const char* text, int32_t n, bool exact) {
    static token_entry answer;
    static const char* const names[] = {"RED", "GREEN", "BLUE"};
    if (handle != kGroup) return nullptr;
    answer.handle = handle;
    std::memset(answer.text, ' ', sizeof answer.text);
    if (text) {
      std::string wanted(text, static_cast<size_t>(std::min(n, 30)));
      wanted.erase(wanted.find_last_not_of(' ') + 1);
      if (wanted.empty()) {
        answer.number = -1;
        return &answer;
      }
      std::memcpy(answer.text, wanted.data(), wanted.size());
      for (int i = 0; i < 3; ++i)
        if (wanted == names[i]) {
          answer.number = i + 1;
          return &answer;
        }
      if (exact) return nullptr;
      answer.number = -1;
      std::memset(answer.text, ' ', sizeof answer.text);
      return &answer;
    }
    answer.number = n;
    if (n == -1) return &answer;
    if (n < 1 || n > 3) return nullptr;
    std::memcpy(answer.text, names[n - 1], std::strlen(names[n - 1]));
    return &answer;
  }
  TokenLookup previous_;
};

}  // namespace vorn::test
