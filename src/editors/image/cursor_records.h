// The cursor records: which of the image's ten cursor positions designate
// which item. IE_INIT makes them from the IMAGE record's positions, the
// design process changes their flags (option 4, mode 6), and the
// write-back turns them into positions again.
#pragma once

#include <optional>

#include "editors/image/image_design.h"

namespace vorn::image_editor {

// From the IMAGE record: a set position on a cell without an item becomes
// unset (32767, 32767) in the record.
void load_cursor_positions(ImageDesign& design, uint8_t* image_record);

// Option 4: the cursor record of the item whose first cell is the cursor,
// created with blank flags when there is none.
std::optional<CursorBytes> cursor_record_at(ImageDesign& design, Cell at);

// Mode 6: the design process's record replaces the stored one.
void rewrite_cursor_record(ImageDesign& design, const CursorBytes& record);

// The ten positions written into the IMAGE record from the cursor records.
void store_cursor_positions(const ImageDesign& design, uint8_t* image_record);

}  // namespace vorn::image_editor
