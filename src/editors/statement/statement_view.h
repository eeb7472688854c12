// Which statements of the list the region shows and where the cursor
// stands: the positioning of a load and the scroll commands, apart from the
// drawing so that the arithmetic can be checked on its own.
//
// Statements are counted from 0 here; the region's rows are screen rows
// 2 .. region_rows + 1. When the list ends inside the region the row after
// its last statement shows "[END]".
#pragma once

#include <cstdint>

namespace vorn {

struct StatementView {
  int32_t count = 0;        // statements in the list
  int32_t first = 0;        // the first statement shown
  int32_t region_rows = 18;
  int32_t cursor_row = 2;   // screen row
  int32_t cursor_col = 1;

  // The statements the region shows.
  int32_t shown() const;
  // The list ends inside the region: "[END]" is shown.
  bool end_shown() const { return count - first < region_rows; }
  // The statement under the cursor, or -1 for none.
  int32_t under_cursor() const;
};

// After a load: the statement at target (from 1; 0 or past the end: the
// first) sits under the cursor, with up to half a region of statements
// above it, and the region as full as the list allows.
void se_place_target(StatementView& v, uint32_t target);

// The scroll commands 320-325. False for any other code.
bool se_scroll(StatementView& v, uint32_t code);
void se_scroll_fwd(StatementView& v);
void se_scroll_back(StatementView& v);

// The cursor as a show returned it, kept on the editor's rows and columns
// (row 0 reads as 2, column 0 as 1).
void se_clamp_cursor(StatementView& v, int32_t row, int32_t col, int32_t width);

}  // namespace vorn
