#include "terminal/region_layout.h"

#include <algorithm>

#include "core/error_report.h"

namespace vorn {

void reset_wnd(wnd* window) {
  const wm_attach_block& a = window->attach;
  if (a.scroll_type > 4) {
    sys_err("WM1", __LINE__, "reset_wnd() - bad window scroll type");
    return;
  }
  const int32_t window_rows = a.rows, width = a.region_columns;
  std::vector<int32_t> marks(window->grid_columns, 1);
  uint16_t last_column = 0;
  for (const auto& owned : window->regions) {
    reg* r = owned.get();
    if (!r->placed()) continue;
    last_column = std::max(last_column, r->grid_column);
    r->top = window->top() + r->row_position - 1;
    r->left = window->left() + (r->grid_column - 1) * width;
    r->bottom = r->top + r->shown_rows - 1;
    r->right = r->left + width - 1;
    int32_t& mark = marks[r->grid_column - 1u];
    mark = std::max(mark, r->row_position + r->shown_rows);
    if (a.scroll_type == 4 && r->row_position + r->rows - 1 > window_rows && r->grid_column < window->grid_columns) {
      // It runs past the bottom and goes on at the top of the next column.
      r->bottom = window->top() + window_rows - 1;
      mark = window_rows + 1;
      int32_t& next = marks[r->grid_column];
      next = std::max(next, r->row_position + r->rows - window_rows);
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
