/*
 * Gives typed access to the raw item, characteristic and cursor records, and keeps an image's
 * rows, items and characteristics together in memory. Items and characteristics sit in maps
 * ordered by row, then column, which makes the records of one row a contiguous range and gives
 * repeated fields their count. A record's cell is stored twice, in its bytes and as its map key,
 * and the two must change together, as move_row_records does.
 */
#include "editors/image/image_design.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace vorn::image_editor {

namespace {

int32_t field_i32(const uint8_t* bytes, std::string_view name, const RecordLayout& layout) {
  return static_cast<int32_t>(get_u32(bytes, layout.field(name).offset));
}

// Drops NULs as well as blanks from the end; the result still points into the caller's bytes.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The sum is made in 64 bits and then clamped: 3 cells from 5 end at 7, and a count of 0 gives the
// cell before the first.
int32_t last_of(int32_t first, int32_t count) {
  const int64_t last = int64_t{first} + count - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX));
}

ImageKey image_key_of(const uint8_t* image_record) {
  ImageKey key;
  // Bytes past the used part of the key become blanks whatever the record holds there, so equal
  // images get equal keys.
  key.fill(' ');
  std::memcpy(key.data(), image_record, kImageKeyUsed);
  return key;
}

int32_t MemItem::row() const { return field_i32(bytes.data(), "row", kMemItem); }
int32_t MemItem::col() const { return field_i32(bytes.data(), "col", kMemItem); }
int32_t MemItem::disp_rows() const { return field_i32(bytes.data(), "disp_rows", kMemItem); }
int32_t MemItem::disp_cols() const { return field_i32(bytes.data(), "disp_cols", kMemItem); }
void MemItem::set_cell(Cell at) {
  put_u32(bytes.data(), kMemItem.field("row").offset, static_cast<uint32_t>(at.row));
  put_u32(bytes.data(), kMemItem.field("col").offset, static_cast<uint32_t>(at.col));
}
void MemItem::set_disp(int32_t rows, int32_t cols) {
  put_u32(bytes.data(), kMemItem.field("disp_rows").offset, static_cast<uint32_t>(rows));
  put_u32(bytes.data(), kMemItem.field("disp_cols").offset, static_cast<uint32_t>(cols));
}
std::string_view MemItem::appl() const { return field_text(bytes.data(), kMemItem.field("field_appl")); }
std::string_view MemItem::field() const { return trimmed(field_text(bytes.data(), kMemItem.field("field_name"))); }
uint16_t MemItem::occurs() const { return get_u16(bytes.data(), kMemItem.field("occurs").offset); }
// The cell just after the item counts too: an item at column 10 with 5 display columns spans 10 to
// 15, although last_col() is 14.
bool MemItem::spans(int32_t c) const { return c >= col() && c <= last_of(col(), disp_cols()) + 1; }

int32_t MemChr::row() const { return field_i32(bytes.data(), "row", kChr); }
int32_t MemChr::col() const { return field_i32(bytes.data(), "col", kChr); }
int32_t MemChr::rows() const { return field_i32(bytes.data(), "rows", kChr); }
int32_t MemChr::cols() const { return field_i32(bytes.data(), "cols", kChr); }
void MemChr::set_cell(Cell at) {
  put_u32(bytes.data(), kChr.field("row").offset, static_cast<uint32_t>(at.row));
  put_u32(bytes.data(), kChr.field("col").offset, static_cast<uint32_t>(at.col));
}
void MemChr::set_size(int32_t rows, int32_t cols) {
  put_u32(bytes.data(), kChr.field("rows").offset, static_cast<uint32_t>(rows));
  put_u32(bytes.data(), kChr.field("cols").offset, static_cast<uint32_t>(cols));
}

ImageDesign::ImageDesign(const ImageKey& key, int32_t rows, int32_t cols)
    : key_(key), rows_(rows), cols_(cols), text_(static_cast<size_t>(rows), std::string(kRowTextWidth, ' ')) {}

bool ImageDesign::row_blank(int32_t row) const { return text_blank(row, 1, cols_); }

// The range is clipped to the image: in 80 columns, width 10 from column 78 tests 78 to 80. A
// range left empty counts as blank. The row itself is not checked and must lie within the image.
bool ImageDesign::text_blank(int32_t row, int32_t col, int32_t width) const {
  const std::string& t = text(row);
  const int32_t end = std::min(col + width - 1, cols_);
  for (int32_t c = std::max(col, 1); c <= end; ++c)
    if (t[static_cast<size_t>(c - 1)] != ' ') return false;
  return true;
}

// Looks only at items that begin on row r, not at taller ones reaching down from above. Column 0
// sorts before every real column, so the search starts at the row's first item, and the leftmost
// match wins.
const MemItem* ImageDesign::item_containing(int32_t r, int32_t c) const {
  for (auto it = items_.lower_bound({r, 0}); it != items_.end() && it->first.row == r; ++it)
    if (it->second.spans(c)) return &it->second;
  return nullptr;
}

// Counts matches up to and including the item's own cell. With the same field and occurrence at
// rows 2, 4 and 6, the item on row 4 gets 2, and nth_item with count 2 finds it again.
uint16_t ImageDesign::item_count(const MemItem& item) const {
  uint16_t count = 0;
  for (const auto& [cell, other] : items_) {
    if (other.appl() == item.appl() && other.field() == item.field() && other.occurs() == item.occurs()) ++count;
    if (cell == Cell{item.row(), item.col()}) break;
  }
  return count;
}

const MemItem* ImageDesign::nth_item(std::string_view appl, std::string_view field, uint16_t occurs,
                                     uint16_t count) const {
  uint16_t seen = 0;
  // seen advances only when all three key parts match, so a count of 0 finds nothing. The field is
  // compared without trailing blanks and must be passed that way.
  for (const auto& [cell, item] : items_)
    if (item.appl() == appl && item.field() == field && item.occurs() == occurs && ++seen == count) return &item;
  return nullptr;
}

// Text fields become blanks and numbers stay zero, so ie_bld_lchr takes the display size as
// unknown and has it derived. The key is copied after the fill so that the fill cannot blank it.
MemItem ImageDesign::blank_item(Cell at) const {
  MemItem item;
  for (const FieldLayout& f : kMemItemFields) {
    if (f.kind == FieldKind::text) std::memset(item.bytes.data() + f.offset, ' ', f.span());
  }
  std::memcpy(item.bytes.data(), key_.data(), kImageKeySize);
  item.set_cell(at);
  return item;
}

MemChr ImageDesign::blank_chr(Cell at, int32_t rows, int32_t cols) const {
  MemChr chr;
  std::memcpy(chr.bytes.data(), key_.data(), kImageKeySize);
  // Blanks the four flags in one go, which relies on them lying side by side from attr_4000 on; a
  // blank flag reads as off.
  std::memset(chr.bytes.data() + kChr.field("attr_4000").offset, ' ', 4);
  chr.set_cell(at);
  chr.set_size(rows, cols);
  return chr;
}

// Takes the records out of both maps before putting any back, so a moved record is never met again
// by the scan. A record already at the same cell of the target row is overwritten; others there
// stay. Row texts are not moved.
void ImageDesign::move_row_records(int32_t from, int32_t to) {
  std::vector<MemItem> items;
  for (auto it = items_.lower_bound({from, 0}); it != items_.end() && it->first.row == from;) {
    items.push_back(it->second);
    it = items_.erase(it);
  }
  std::vector<MemChr> chrs;
  for (auto it = chrs_.lower_bound({from, 0}); it != chrs_.end() && it->first.row == from;) {
    chrs.push_back(it->second);
    it = chrs_.erase(it);
  }
  for (MemItem& i : items) {
    i.set_cell({to, i.col()});
    items_[{to, i.col()}] = i;
  }
  for (MemChr& c : chrs) {
    c.set_cell({to, c.col()});
    chrs_[{to, c.col()}] = c;
  }
}

void ImageDesign::drop_row_records(int32_t row) {
  // The range runs up to, but not including, the start of the next row; records that begin higher
  // up and reach into this row stay.
  items_.erase(items_.lower_bound({row, 0}), items_.lower_bound({row + 1, 0}));
  chrs_.erase(chrs_.lower_bound({row, 0}), chrs_.lower_bound({row + 1, 0}));
}

// The field name loses its trailing blanks, as in MemItem::field(), while the application is taken
// as stored.
CursorKey cursor_key(const CursorBytes& record) {
  return {std::string(field_text(record.data(), kCursorRecord.field("appl"))),
          std::string(trimmed(field_text(record.data(), kCursorRecord.field("field_name")))),
          get_u16(record.data(), kCursorRecord.field("occurs").offset),
          get_u16(record.data(), kCursorRecord.field("count").offset)};
}

CursorBytes blank_cursor_record(std::string_view appl, std::string_view field, uint16_t occurs, uint16_t count) {
  CursorBytes r;
  // Blanks first, so that bytes outside the four fields set below are not left uninitialized.
  r.fill(' ');
  put_text(r.data(), kCursorRecord.field("appl"), appl);
  put_text(r.data(), kCursorRecord.field("field_name"), field);
  put_u16(r.data(), kCursorRecord.field("occurs").offset, occurs);
  put_u16(r.data(), kCursorRecord.field("count").offset, count);
  return r;
}

}  // namespace vorn::image_editor
