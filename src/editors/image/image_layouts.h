// The byte layouts the image editor shares with the design process that
// calls it, and its limits.
//
// ie_blk, the parameter block the design process owns and passes to
// IE_INIT and IE_EDIT (23 bytes, packed, integers little-endian):
//   offset 0   3  application id      offset 13  1  request mode
//   offset 3   2  version             offset 14  1  editable: '1' or '0'
//   offset 5  u32 cursor row          offset 15 u32 message number to queue
//   offset 9  u32 cursor column       offset 19 u32 editor handle
// The editor handle is a number the editor hands out, never an address:
// ILF data can be overwritten by any statement, so IE_EDIT checks the
// handle against its own table on every call.
//
// The cursor record (40 bytes; key: application id, field name, blank,
// occurrence, item count): which of the image's ten cursor positions
// designate the count-th item of one field and occurrence.
//
// The memory item (212 bytes): the ITEM record followed by the item's
// display rows and columns (u32 each).
#pragma once

#include <cstdint>

#include "core/design_records.h"
#include "core/record_layout.h"

namespace vorn::image_editor {

inline constexpr FieldLayout kIeBlkFields[] = {
    {"appl", 0, 3, FieldKind::text},
    {"version", 3, 2, FieldKind::text},
    {"cursor_row", 5, 4, FieldKind::uint_le},
    {"cursor_col", 9, 4, FieldKind::uint_le},
    {"mode", 13, 1, FieldKind::uint_le},
    {"editable", 14, 1, FieldKind::text},
    {"message", 15, 4, FieldKind::uint_le},
    {"handle", 19, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kIeBlk{"ie_blk", 23, kIeBlkFields};
static_assert(kIeBlk.valid());

inline constexpr FieldLayout kCursorRecordFields[] = {
    {"appl", 0, 3, FieldKind::text},
    {"field_name", 3, 22, FieldKind::text},
    {"blank", 25, 1, FieldKind::text},
    {"occurs", 26, 2, FieldKind::uint_le},
    {"count", 28, 2, FieldKind::uint_le},
    {"flags", 30, 1, FieldKind::text, 10},
};
inline constexpr RecordLayout kCursorRecord{"IE_CURS", 40, kCursorRecordFields};
static_assert(kCursorRecord.valid());

inline constexpr FieldLayout kMemItemTailFields[] = {
    {"disp_rows", 204, 4, FieldKind::uint_le},
    {"disp_cols", 208, 4, FieldKind::uint_le},
};
inline constexpr auto kMemItemFields = concat_fields(kItemFields, kMemItemTailFields);
inline constexpr RecordLayout kMemItem{"memory item", 212, kMemItemFields};
static_assert(kMemItem.valid());

// The request modes of ie_blk (values on entry and on return).
namespace mode {
constexpr uint8_t kContinue = 'c';
constexpr uint8_t kPutItem = 1;
constexpr uint8_t kWriteRange = 2;
constexpr uint8_t kOption15 = 3;
constexpr uint8_t kInquire = 4;
constexpr uint8_t kHelpOnItem = 5;
constexpr uint8_t kCursorRecord = 6;
constexpr uint8_t kOption0 = 8;
constexpr uint8_t kEndedSaved = static_cast<uint8_t>(-1);
constexpr uint8_t kEndedUnsaved = static_cast<uint8_t>(-2);
constexpr uint8_t kEndedOption11 = static_cast<uint8_t>(-3);
}  // namespace mode

constexpr uint32_t kUnset = 32767;         // an unset cursor position, a size "to the frame's edge"
constexpr int32_t kMaxRows = 49;           // the row-text cache holds 50 slots, slot 0 unused
constexpr int32_t kMaxDepth = 9;           // editors open at once
constexpr int32_t kRowTextWidth = 250;     // the characters of a ROW record the editor keeps
constexpr size_t kImageKeySize = 40;
constexpr size_t kImageKeyUsed = 37;       // the IMAGE key; 3 blanks follow
constexpr uint32_t kCursorPositions = 10;
constexpr uint32_t kMsgNotForOutput = 101860;
constexpr uint32_t kMsgItemNotShown = 101861;  // ~1 the item's field, ~2 why its conversion failed

}  // namespace vorn::image_editor
