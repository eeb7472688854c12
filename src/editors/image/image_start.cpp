/*
 * Opens an image editor from the caller's byte blocks and runs one editing call on it. ie_init
 * completes the IMAGE record if needed, loads the design, builds a session and registers it,
 * leaving its handle in ie_blk. ie_edit finds the session by that handle, finishes the request the
 * previous call returned, runs the loop and writes the outcome back to ie_blk and the buffers.
 * Between calls, ie_blk carries the handle, mode and cursor, while the design itself stays in the
 * registered session.
 */
#include "editors/image/image_start.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/bytes.h"
#include "core/process_request.h"
#include "editors/image/cursor_records.h"
#include "editors/image/design_files.h"
#include "editors/image/editor_registry.h"
#include "editors/image/image_session.h"

namespace vorn::image_editor {

namespace {

// An OUTPUT image with this frame class does not count as an output image here, so option 15 still
// returns to the design process.
constexpr uint8_t kTotalsFrameKey = 14;

uint32_t blk_u32(const uint8_t* blk, std::string_view name) { return get_u32(blk, kIeBlk.field(name).offset); }
void set_blk_u32(uint8_t* blk, std::string_view name, uint32_t v) { put_u32(blk, kIeBlk.field(name).offset, v); }
uint8_t& blk_byte(uint8_t* blk, std::string_view name) { return blk[kIeBlk.field(name).offset]; }

std::string blk_text(const uint8_t* blk, std::string_view name) {
  return std::string(field_text(blk, kIeBlk.field(name)));
}

bool output_image(const uint8_t* image_record) {
  return image_record[kImage.field("proc_type").offset] == kProcOutput &&
         image_record[kImage.field("frame_class").offset] != kTotalsFrameKey;
}

// An image has at least one row and column: a record with neither is a
// key that the design process could not read the rest of itself.
bool key_only(const uint8_t* image_record) {
  // Both must be zero; a record with only one zero side is taken as read, and ie_init then opens
  // it protected.
  return get_u32(image_record, kImage.field("rows").offset) == 0 &&
         get_u32(image_record, kImage.field("cols").offset) == 0;
}

}  // namespace

Cell resolved_image_size(const uint8_t* image_record, ScreenSize screen) {
  auto side = [&](std::string_view name, int32_t room) {
    const uint32_t v = get_u32(image_record, kImage.field(name).offset);
    // The cap keeps the cast from turning negative: 4294967295 becomes 1048576, which ie_init
    // still sees as too large. An unset side takes the room instead, so a 24 by 80 screen gives 21
    // rows and 80 columns.
    return v == kUnset ? room : static_cast<int32_t>(std::min<uint32_t>(v, 1u << 20));
  };
  return {side("rows", screen.rows - 3), side("cols", screen.cols)};
}

bool ie_init(uint8_t* image_record, uint8_t* ie_blk, ScreenSize screen, ElementDisplayLookup lookup) {
  const std::string appl = blk_text(ie_blk, "appl"), ver = blk_text(ie_blk, "version");
  if (key_only(image_record) && !read_image_record(image_record, appl, ver)) return false;
  const Cell size = resolved_image_size(image_record, screen);
  // Above the row cache or the kept row text the image is shown cut, and
  // never written back: saving it would lose what is not shown.
  const bool fits = size.row >= 1 && size.row <= kMaxRows && size.col >= 1 && size.col <= kRowTextWidth;
  // fits was worked out from the unclamped size, so it still records the cut: 60 rows by 300
  // columns opens as 49 by 250, protected.
  ImageDesign design(image_key_of(image_record), std::clamp(size.row, 1, kMaxRows),
                     std::clamp(size.col, 1, kRowTextWidth));
  const LoadOutcome loaded = load_design(design, appl, ver);
  if (!loaded.read) return false;
  load_cursor_positions(design, image_record);
  const bool editable = fits && loaded.editable && blk_byte(ie_blk, "editable") == '1';
  auto session = std::make_unique<ImageSession>(std::move(design), appl, ver, editable, output_image(image_record),
                                                std::move(lookup));
  session->rebuild();
  // Read after rebuild, which may have withdrawn editing, and before the session is moved away on
  // the next line.
  const bool editable_now = session->editable();
  const uint32_t handle = open_editor(std::move(session));
  if (handle == 0) return false;
  // ie_blk is written only from here on, so a failed start leaves it as the caller passed it.
  set_blk_u32(ie_blk, "handle", handle);
  set_blk_u32(ie_blk, "cursor_row", 1);
  set_blk_u32(ie_blk, "cursor_col", 1);
  blk_byte(ie_blk, "mode") = mode::kContinue;
  blk_byte(ie_blk, "editable") = editable_now ? '1' : '0';
  return true;
}

bool ie_edit(uint8_t* image_record, EditBuffers buffers, uint8_t* ie_blk, EditorScreen& screen) {
  const uint32_t handle = blk_u32(ie_blk, "handle");
  ImageSession* session = find_editor(handle);
  if (!session) return false;
  // The previous request must be finished before the loop shows the image, since a changed item is
  // still missing from the design. Modes not listed need no completion.
  switch (blk_byte(ie_blk, "mode")) {
    case mode::kPutItem: session->put_item(buffers.item); break;
    case mode::kWriteRange: session->write_range(buffers.range); break;
    case mode::kInquire: session->rebuild(); break;
    case mode::kCursorRecord: session->rewrite_cursor(buffers.cursor); break;
    default: break;
  }
  const uint32_t message = blk_u32(ie_blk, "message");
  // Cleared once read, so the same message is not queued again by the next call.
  set_blk_u32(ie_blk, "message", 0);
  const Cell cursor{static_cast<int32_t>(blk_u32(ie_blk, "cursor_row")),
                    static_cast<int32_t>(blk_u32(ie_blk, "cursor_col"))};
  const EditResult r = session->edit(screen, cursor, message, image_record, buffers.item);
  blk_byte(ie_blk, "mode") = r.mode;
  blk_byte(ie_blk, "editable") = session->editable() ? '1' : '0';
  if (r.store_cursor) {
    set_blk_u32(ie_blk, "cursor_row", static_cast<uint32_t>(r.cursor.row));
    set_blk_u32(ie_blk, "cursor_col", static_cast<uint32_t>(r.cursor.col));
  }
  // Only the buffer belonging to the returned request is overwritten; the others keep the caller's
  // bytes.
  if (r.item) buffers.item = r.item->bytes;
  if (r.range) buffers.range = r.range->bytes;
  if (r.cursor_record) buffers.cursor = *r.cursor_record;
  if (r.mode == mode::kEndedSaved || r.mode == mode::kEndedUnsaved || r.mode == mode::kEndedOption11) {
    // Comes last because editable() is still read from the session above; the pointer must not be
    // used after this.
    close_editor(handle);
    set_blk_u32(ie_blk, "handle", 0);
  }
  return true;
}

}  // namespace vorn::image_editor
