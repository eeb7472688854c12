/*
 * Turns each region's grid place into inclusive surface rectangles, then derives from those how
 * far down each grid column is filled. The grid place and the shown and hidden row counts must
 * already be set, since reset_wnd only reads them through region_parts. Fill marks are one-based
 * within the window, unlike the rectangles.
 */
#include "terminal/window_manager/region_layout.h"

#include <algorithm>

#include "core/error_report.h"

namespace vorn {

std::vector<RegionPart> region_parts(const wnd* window, const reg* region) {
  std::vector<RegionPart> parts;
  if (!region->placed()) return parts;
  const wm_attach_block& a = window->attach;
  const int32_t width = a.region_columns, window_bottom = window->top() + a.rows - 1;
  RegionPart first;
  first.top = window->top() + region->row_position - 1;
  first.origin_row = first.top - region->hidden_rows;
  first.left = window->left() + (region->grid_column - 1) * width;
  first.right = first.left + width - 1;
  first.bottom = first.top + region->shown_rows - 1;
  if (a.scroll_type != 4 || first.bottom <= window_bottom) {
    parts.push_back(first);
    return parts;
  }
  // Type 4: cut at the window's bottom and, unless this is the last grid
  // column, continued at the top of the next one.
  first.bottom = window_bottom;
  parts.push_back(first);
  if (region->grid_column >= window->grid_columns) return parts;
  // Counted from the origin, so hidden rows are included and row numbers run on in the second
  // part. With 10 window rows, 8 region rows, none hidden, and row position 6, the first part
  // holds rows 1 to 5 and the rest starts with row 6.
  const int32_t rows_in_first = first.bottom - first.origin_row + 1;
  RegionPart rest;
  rest.top = window->top();
  rest.origin_row = rest.top - rows_in_first;
  rest.left = first.right + 1;
  rest.right = rest.left + width - 1;
  rest.bottom = std::min(rest.origin_row + region->rows - 1, window_bottom);
  parts.push_back(rest);
  return parts;
}

void reset_wnd(wnd* window) {
  const wm_attach_block& a = window->attach;
  if (a.scroll_type > 4) {
    sys_err("WM1", __LINE__, "reset_wnd() - bad window scroll type");
    return;
  }
  const int32_t window_rows = a.rows, width = a.region_columns;
  // A mark of 1 means the column is empty from its first row.
  std::vector<int32_t> marks(window->grid_columns, 1);
  uint16_t last_column = 0;
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    const std::vector<RegionPart> parts = region_parts(window, r);
    if (parts.empty()) continue;
    r->top = parts[0].origin_row;
    r->left = parts[0].left;
    r->bottom = parts[0].bottom;
    r->right = parts[0].right;
    for (const RegionPart& part : parts) {
      const auto column = static_cast<uint16_t>((part.left - window->left()) / width);
      last_column = std::max<uint16_t>(last_column, column + 1u);
      // A part ending on window row 3 has bottom = top + 2, which gives mark 4; the maximum keeps
      // the lowest part whatever the region order.
      marks[column] = std::max(marks[column], part.bottom - window->top() + 2);
    }
  }
  // In cell layouts a column the regions have passed is full to the bottom.
  if (a.scroll_type <= 1)
    for (uint16_t g = 1; g < last_column; ++g) marks[g - 1u] = window_rows + 1;
  for (uint16_t g = 0; g < window->grid_columns; ++g)
    window->fill_marks[g] = {static_cast<uint32_t>(marks[g]), static_cast<uint32_t>(g * width + 1)};
  window->flags |= kWndLayoutRecomputed;
}

}  // namespace vorn
