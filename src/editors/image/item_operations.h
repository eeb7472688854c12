// Items picked, put, deleted and moved on the memory copy of an image. A
// refused operation returns nothing or false and changes nothing.
#pragma once

#include <optional>

#include "editors/image/image_design.h"
#include "editors/image/item_size.h"

namespace vorn::image_editor {

enum class PickKind { add, change };

// ADD MODE and CHANGE MODE at a cell: the blank item to define (ADD, on a
// blank cell outside every item) or the item taken out of the image
// (CHANGE, on an item's cell). Nothing when the cell does not allow it.
std::optional<MemItem> pick_item(ImageDesign& design, Cell at, PickKind kind);

enum class PutResult { put, dropped, refused };

// Puts an item (mode 1, and the end of a move). An item whose field name
// is blank is dropped; one whose display reaches outside the image is
// refused. The text under the item's cells is blanked.
PutResult put_item(ImageDesign& design, MemItem item, const ElementDisplayLookup& lookup);

// DELETE MODE: takes the item of the cell's row containing its column out.
std::optional<MemItem> take_item(ImageDesign& design, Cell at);

// The end of a move: whether the taken item may be placed at a cell (inside
// the image, no other item of that row contains the column, the text under
// the item's area is blank).
bool item_fits_at(const ImageDesign& design, const MemItem& item, Cell at);

}  // namespace vorn::image_editor
