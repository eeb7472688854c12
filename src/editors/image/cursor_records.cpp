/*
 * Converts between the cursor positions of an IMAGE record and per-item records that hold one flag
 * for each position. Loading ties a position to the item at its cell, and storing looks that item
 * up again by identity, so a position follows an item that has moved. The records live in
 * design.cursors(), which these functions share.
 */
#include "editors/image/cursor_records.h"

#include "core/bytes.h"

namespace vorn::image_editor {

namespace {

// Each position takes 8 bytes, the row first and the column 4 bytes later.
uint32_t position_offset(uint32_t i) { return kImage.field("cursors").offset + i * 8; }

// The count tells items of equal application, field and occurrence apart; nth_item takes it to
// find the item again.
CursorKey key_of(const MemItem& item, uint16_t count) {
  return {std::string(item.appl()), std::string(item.field()), item.occurs(), count};
}

// The reference points into the design's map, so writing through it changes the stored record.
CursorBytes& record_for(ImageDesign& design, const MemItem& item) {
  const uint16_t count = design.item_count(item);
  auto [it, added] = design.cursors().try_emplace(key_of(item, count));
  if (added) it->second = blank_cursor_record(item.appl(), item.field(), item.occurs(), count);
  return it->second;
}

}  // namespace

void load_cursor_positions(ImageDesign& design, uint8_t* image_record) {
  const uint32_t flags_at = kCursorRecord.field("flags").offset;
  for (uint32_t i = 0; i < kCursorPositions; ++i) {
    const uint32_t row = get_u32(image_record, position_offset(i)), col = get_u32(image_record, position_offset(i) + 4);
    if (row == 0 || row == kUnset || col == 0 || col == kUnset) continue;
    auto found = design.items().find({static_cast<int32_t>(row), static_cast<int32_t>(col)});
    if (found == design.items().end()) {
      put_u32(image_record, position_offset(i), kUnset);
      put_u32(image_record, position_offset(i) + 4, kUnset);
      continue;
    }
    // Flag i stands for position i, so one item can hold several positions in a single record.
    record_for(design, found->second)[flags_at + i] = '1';
  }
}

std::optional<CursorBytes> cursor_record_at(ImageDesign& design, Cell at) {
  auto found = design.items().find(at);
  if (found == design.items().end()) return std::nullopt;
  // The caller gets a copy; its changes count only once they come back through
  // rewrite_cursor_record.
  return record_for(design, found->second);
}

void rewrite_cursor_record(ImageDesign& design, const CursorBytes& record) {
  // The key is taken from the record's own contents, so a record whose identity was altered lands
  // under another key.
  design.cursors()[cursor_key(record)] = record;
}

void store_cursor_positions(const ImageDesign& design, uint8_t* image_record) {
  // Unsetting all positions first means that those no record claims do not keep old cells.
  for (uint32_t i = 0; i < kCursorPositions; ++i) {
    put_u32(image_record, position_offset(i), kUnset);
    put_u32(image_record, position_offset(i) + 4, kUnset);
  }
  const uint32_t flags_at = kCursorRecord.field("flags").offset;
  for (const auto& [key, record] : design.cursors()) {
    const auto& [appl, field, occurs, count] = key;
    const MemItem* item = design.nth_item(appl, field, occurs, count);
    // The item is no longer in the design, so its positions stay unset.
    if (!item) continue;
    for (uint32_t i = 0; i < kCursorPositions; ++i) {
      if (record[flags_at + i] != '1') continue;
      put_u32(image_record, position_offset(i), static_cast<uint32_t>(item->row()));
      put_u32(image_record, position_offset(i) + 4, static_cast<uint32_t>(item->col()));
    }
  }
}

}  // namespace vorn::image_editor
