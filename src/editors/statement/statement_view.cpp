/*
 * Keeps the window's first statement and the cursor row in step. The entry under the cursor is
 * first + cursor_row - 2, so loading and single-step scrolling move the two in opposite
 * directions, and the cursor stays on its statement until it meets the region's edge. Paging
 * repeats the single step.
 */
#include "editors/statement/statement_view.h"

#include <algorithm>

#include "core/option_codes.h"
#include "editors/statement/editor_commands.h"

namespace vorn {

int32_t StatementView::shown() const { return count == 0 ? 0 : std::min(region_rows, count - first); }

int32_t StatementView::under_cursor() const {
  const int32_t i = first + cursor_row - 2;
  return cursor_row >= 2 && i >= first && i < first + shown() ? i : -1;
}

void se_place_target(StatementView& v, uint32_t target) {
  v.cursor_row = 2;
  v.cursor_col = 1;
  v.first = 0;
  if (target == 0 || target > static_cast<uint32_t>(v.count)) return;
  v.first = static_cast<int32_t>(target) - 1;
  // With 18 rows and target 30 of 100, first goes from 29 to 20 and cursor_row from 2 to 11, still
  // on entry 29.
  for (int32_t back = v.region_rows / 2; back > 0 && v.first > 0; --back) {
    --v.first;
    ++v.cursor_row;
  }
  // Near the list's end this fills the region from above: target 100 of 100 ends with first 82 and
  // the cursor on row 19.
  while (v.first > 0 && v.count - v.first < v.region_rows) {
    --v.first;
    ++v.cursor_row;
  }
}

void se_scroll_fwd(StatementView& v) {
  if (v.count == 0 || v.end_shown()) return;
  if (v.first < v.count - 1) ++v.first;
  v.cursor_row = std::max(2, v.cursor_row - 1);
}

void se_scroll_back(StatementView& v) {
  if (v.first == 0) return;
  --v.first;
  v.cursor_row = std::min(v.region_rows + 1, v.cursor_row + 1);
}

bool se_scroll(StatementView& v, uint32_t code) {
  switch (code) {
    case kOptScrollFirst: {
      const int32_t position = v.first + v.cursor_row - 1;  // of the statement under the cursor, from 1
      if (position <= v.region_rows) v.cursor_row = position + 1;
      v.first = 0;
      return true;
    }
    case kOptScrollLast:
      if (v.count == 0) return true;
      // Leaves one row for the end marker: 40 statements in 18 rows give first 23, the last one on
      // row 18.
      if (v.count >= v.region_rows) v.first = v.count - v.region_rows + 1;
      v.cursor_row = v.count - 1 - v.first + 2;
      return true;
    case kOptScrollPrevious:
      for (int32_t i = 1; i < v.region_rows; ++i) se_scroll_back(v);
      return true;
    case kOptScrollNext:
      for (int32_t i = 1; i < v.region_rows; ++i) se_scroll_fwd(v);
      return true;
    case kOptScrollUp: se_scroll_fwd(v); return true;
    case kOptScrollDown: se_scroll_back(v); return true;
    default: return false;
  }
}

void se_clamp_cursor(StatementView& v, int32_t row, int32_t col, int32_t width) {
  v.cursor_row = std::clamp(row == 0 ? 2 : row, 1, v.region_rows + 1);
  v.cursor_col = std::clamp(col == 0 ? 1 : col, 1, std::max(1, width - 1));
}

}  // namespace vorn
