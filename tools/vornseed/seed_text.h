// Blank-padded texts of records, as the seed tool compares and builds them.
#pragma once

#include <string>
#include <string_view>

namespace vorn::seed {

// The text without its trailing blanks.
inline std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// A text blank-padded (or cut) to a width.
inline std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace vorn::seed
