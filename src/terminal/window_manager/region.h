// A region: a block of rows of text a process writes into a window, with a
// row byte per row saying what must be drawn again. Regions are numbered 1
// to the window's region count in list order; each also has an id of its
// own, which the characteristic file names (numbers move as regions come
// and go, ids do not).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

struct wnd;

// Row bytes.
constexpr uint8_t kRowTextChanged = 4;
constexpr uint8_t kRowAttrChanged = 8;

struct reg {
  uint32_t id = 0;
  wnd* window = nullptr;
  int32_t top = 0, left = 0, bottom = 0, right = 0;  // on the surface (composition)
  int32_t drawn_top = 0, drawn_left = 0, drawn_bottom = 0, drawn_right = 0;
  int32_t rows = 0, columns = 0;
  uint16_t drawn_grid_column = 0;
  uint16_t grid_column = 0;  // 1-based, 0 = not placed
  uint16_t row_position = 0;  // first row in its grid column, window-relative
  uint16_t shown_rows = 0;
  // Rows hidden above the window: only the first region of a type 4
  // window, shown from below its top, has any.
  uint16_t hidden_rows = 0;
  std::vector<uint8_t> row_bytes;
  std::vector<char> text;  // rows x columns

  bool placed() const { return grid_column != 0; }
  char* row_text(int32_t row) { return text.data() + size_t(row - 1) * size_t(columns); }
};

}  // namespace vorn
