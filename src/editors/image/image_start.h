// IE_INIT and IE_EDIT over the byte blocks the design process passes: the
// IMAGE record, ie_blk and the item, cursor and characteristic buffers
// (layouts in image_layouts.h). The CALL entry points (image_calls.h)
// check the arguments' lengths and hand them here.
#pragma once

#include <cstdint>

#include "editors/image/editor_screen.h"
#include "editors/image/item_size.h"

namespace vorn::image_editor {

struct ScreenSize {
  int32_t rows = 24, cols = 80;
};

// Loads the image into a new editor and stores its handle, the cursor
// (1, 1), the request mode 'c' and the editable flag in ie_blk. An image
// the editor cannot show whole (more than 49 rows, wider than 250 columns,
// text or characteristics outside it) opens not editable. False (nothing
// opened) when nine editors are open already or the design files cannot
// be read.
bool ie_init(uint8_t* image_record, uint8_t* ie_blk, ScreenSize screen, ElementDisplayLookup lookup);

struct EditBuffers {
  ItemBytes& item;
  CursorBytes& cursor;
  ChrBytes& range;
};

// One IE_EDIT call: completes the request mode of ie_blk, runs the loop on
// the screen, and leaves the next request mode (negative: the editor has
// ended and its handle is gone). False when ie_blk's handle names no open
// editor.
bool ie_edit(uint8_t* image_record, EditBuffers buffers, uint8_t* ie_blk, EditorScreen& screen);

// The image's size with "to the frame's edge" (32767) resolved against the
// room the editor has on the screen.
Cell resolved_image_size(const uint8_t* image_record, ScreenSize screen);

}  // namespace vorn::image_editor
