// Blank-padded text fields of a print request, as the tests of print files
// fill them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace vorn::test {

template <size_t N>
void set_text(char (&field)[N], const std::string& text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

}  // namespace vorn::test
