// Writing a row of the screen as the window manager does, for tests and the
// probe program.
#pragma once

#include <string>
#include <vector>

#include "terminal/screen/screen_image.h"

namespace vorn::test {

// Text at a row and column (from 1) with the given attribute runs.
inline void write_row(TermDesc* desc, uint32_t row, uint32_t col, const std::string& text,
                      std::vector<AttrRun> runs = {}) {
  RowUpdate u;
  u.desc = desc;
  u.len = static_cast<uint32_t>(text.size());
  u.text = text.data();
  u.row = row;
  u.col = col;
  u.runs = runs.empty() ? nullptr : runs.data();
  u.run_count = static_cast<uint32_t>(runs.size());
  tm_upd_scr(u);
}

}  // namespace vorn::test
