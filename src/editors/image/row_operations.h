// The row options of the image editor: shift part of a row, centre a row,
// delete, insert and move rows. Each moves the row's text together with
// the items and characteristic records that begin on it. A refused
// operation returns false and changes nothing (the caller beeps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/image/image_design.h"

namespace vorn::image_editor {

// Rows taken out of an image, with their items and characteristics.
struct RowBlock {
  std::string text;
  std::vector<MemItem> items;
  std::vector<MemChr> chrs;
};
using RowBlocks = std::vector<RowBlock>;

// Option 1 (right) and 2 (left) at row r, column c.
bool shift_row(ImageDesign& design, int32_t r, int32_t c, bool right);
// Option 5.
void centre_row(ImageDesign& design, int32_t r);
// The first column of the row once centred (cols of the image, n used).
int32_t centred_first_column(int32_t image_cols, int32_t used);
// Option 6.
void delete_row(ImageDesign& design, int32_t r);
// Option 7: refused unless nothing lies on the last row.
bool insert_row(ImageDesign& design, int32_t r);
// Option 8: rows first..last (either order) go to begin at row target of
// the image as it is once they are taken out; refused when they would not
// fit there.
bool move_rows(ImageDesign& design, int32_t first, int32_t last, int32_t target);
// The two steps of option 8: the rows first..last (either order, cut at
// the image) are taken out and the rows below close the gap; then they go
// in at row target, refused when they would pass the image's last row.
RowBlocks take_rows(ImageDesign& design, int32_t first, int32_t last);
bool place_rows(ImageDesign& design, int32_t target, RowBlocks& block);
// Whether nothing (text, item, characteristic) lies on a row.
bool row_empty(const ImageDesign& design, int32_t r);

}  // namespace vorn::image_editor
