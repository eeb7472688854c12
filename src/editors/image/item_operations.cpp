/*
 * Takes items out of an image's memory copy and puts them back, keeping text and items from
 * sharing cells. Items are stored under their own first cell, so a cursor elsewhere on an item is
 * resolved through item_containing first.
 */
#include "editors/image/item_operations.h"

#include <algorithm>

#include "core/bytes.h"

namespace vorn::image_editor {

namespace {

bool blank_name(const MemItem& item) { return item.field().empty(); }

}  // namespace

std::optional<MemItem> pick_item(ImageDesign& design, Cell at, PickKind kind) {
  // inside comes first because it guards the index; columns count from 1, so column 1 reads
  // character 0.
  if (!design.inside(at) || design.text(at.row)[static_cast<size_t>(at.col - 1)] != ' ') return std::nullopt;
  const MemItem* found = design.item_containing(at.row, at.col);
  if (kind == PickKind::add) {
    if (found) return std::nullopt;
    return design.blank_item(at);
  }
  if (!found) return std::nullopt;
  // Copied before the erase, which would leave found dangling.
  MemItem item = *found;
  design.items().erase({item.row(), item.col()});
  return item;
}

PutResult put_item(ImageDesign& design, MemItem item, const ElementDisplayLookup& lookup) {
  if (blank_name(item)) return PutResult::dropped;
  // The key is the image's own whatever the design process left in it.
  std::copy(design.key().begin(), design.key().end(), item.bytes.begin());
  // Sizing must precede the bounds test, which uses the last row and column. A refusal returns
  // before any text is blanked.
  ie_cmpl_item(item, design.cols(), lookup);
  if (!design.inside({item.row(), item.col()}) || !design.inside({item.last_row(), item.last_col()}))
    return PutResult::refused;
  for (int32_t r = item.row(); r <= item.last_row(); ++r)
    std::fill_n(design.text(r).begin() + (item.col() - 1), item.disp_cols(), ' ');
  design.items()[{item.row(), item.col()}] = item;
  return PutResult::put;
}

std::optional<MemItem> take_item(ImageDesign& design, Cell at) {
  const MemItem* found = design.inside(at) ? design.item_containing(at.row, at.col) : nullptr;
  if (!found) return std::nullopt;
  MemItem item = *found;
  design.items().erase({item.row(), item.col()});
  return item;
}

bool item_fits_at(const ImageDesign& design, const MemItem& item, Cell at) {
  const Cell last{last_of(at.row, item.disp_rows()), last_of(at.col, item.disp_cols())};
  if (!design.inside(at) || !design.inside(last) || design.item_containing(at.row, at.col)) return false;
  // The bounds test above guarantees that these rows exist.
  for (int32_t r = at.row; r <= last.row; ++r)
    if (!design.text_blank(r, at.col, item.disp_cols())) return false;
  return true;
}

}  // namespace vorn::image_editor
