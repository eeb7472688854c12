// The memory copy of one image's design that the editor changes: its row
// texts (the row-text cache), its items, its characteristic records and
// the cursor records. Nothing here touches a file; loading and writing
// back are in design_files.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "editors/image/image_layouts.h"

namespace vorn::image_editor {

using ImageKey = std::array<uint8_t, kImageKeySize>;
using ItemBytes = std::array<uint8_t, 212>;
using ChrBytes = std::array<uint8_t, 64>;
using CursorBytes = std::array<uint8_t, 40>;

// The 40-byte key of an image from its IMAGE record.
ImageKey image_key_of(const uint8_t* image_record);

// A cell, 1-based.
struct Cell {
  int32_t row = 0, col = 0;
  auto operator<=>(const Cell&) const = default;
};

// The last of `count` cells from `first`, held to the range of int32_t.
int32_t last_of(int32_t first, int32_t count);

// One item of the image with its display size.
struct MemItem {
  ItemBytes bytes{};
  int32_t row() const;
  int32_t col() const;
  int32_t disp_rows() const;
  int32_t disp_cols() const;
  void set_cell(Cell at);
  void set_disp(int32_t rows, int32_t cols);
  std::string_view appl() const;
  std::string_view field() const;  // without trailing blanks
  uint16_t occurs() const;
  // Whether column c of the item's first row lies in it (from its first
  // column up to first column + display columns).
  bool spans(int32_t c) const;
  // The last cells the item covers. Stored sizes are not trusted: the sum
  // saturates instead of overflowing.
  int32_t last_row() const { return last_of(row(), disp_rows()); }
  int32_t last_col() const { return last_of(col(), disp_cols()); }
};

// A characteristic record (64 bytes).
struct MemChr {
  ChrBytes bytes{};
  int32_t row() const;
  int32_t col() const;
  int32_t rows() const;
  int32_t cols() const;
  void set_cell(Cell at);
  void set_size(int32_t rows, int32_t cols);
  int32_t last_row() const { return last_of(row(), rows()); }
  int32_t last_col() const { return last_of(col(), cols()); }
};

// The field, occurrence and count a cursor record is keyed by.
using CursorKey = std::tuple<std::string, std::string, uint16_t, uint16_t>;

class ImageDesign {
 public:
  ImageDesign(const ImageKey& key, int32_t rows, int32_t cols);

  const ImageKey& key() const { return key_; }
  int32_t rows() const { return rows_; }
  int32_t cols() const { return cols_; }
  bool inside(Cell c) const { return c.row >= 1 && c.row <= rows_ && c.col >= 1 && c.col <= cols_; }

  // Row texts, kRowTextWidth characters each; row r at index r - 1.
  std::string& text(int32_t row) { return text_[static_cast<size_t>(row - 1)]; }
  const std::string& text(int32_t row) const { return text_[static_cast<size_t>(row - 1)]; }
  // Blank over the image's width.
  bool row_blank(int32_t row) const;
  bool text_blank(int32_t row, int32_t col, int32_t width) const;

  std::map<Cell, MemItem>& items() { return items_; }
  const std::map<Cell, MemItem>& items() const { return items_; }
  std::map<Cell, MemChr>& chrs() { return chrs_; }
  const std::map<Cell, MemChr>& chrs() const { return chrs_; }
  std::map<CursorKey, CursorBytes>& cursors() { return cursors_; }
  const std::map<CursorKey, CursorBytes>& cursors() const { return cursors_; }

  // The item of row r whose columns contain column c.
  const MemItem* item_containing(int32_t r, int32_t c) const;
  // The count of an item among those of its field and occurrence, in key
  // order, from 1.
  uint16_t item_count(const MemItem& item) const;
  // The count-th item of a field and occurrence.
  const MemItem* nth_item(std::string_view appl, std::string_view field, uint16_t occurs, uint16_t count) const;

  // Blank item and CHR records carrying this image's key.
  MemItem blank_item(Cell at) const;
  MemChr blank_chr(Cell at, int32_t rows, int32_t cols) const;

  // Moves every item and CHR record that begins on row `from` to row `to`
  // (a row that is then replaced is emptied first by the caller).
  void move_row_records(int32_t from, int32_t to);
  // Removes the items and CHR records that begin on a row.
  void drop_row_records(int32_t row);

 private:
  ImageKey key_;
  int32_t rows_, cols_;
  std::vector<std::string> text_;
  std::map<Cell, MemItem> items_;
  std::map<Cell, MemChr> chrs_;
  std::map<CursorKey, CursorBytes> cursors_;
};

// The cursor record's key fields.
CursorKey cursor_key(const CursorBytes& record);
CursorBytes blank_cursor_record(std::string_view appl, std::string_view field, uint16_t occurs, uint16_t count);

}  // namespace vorn::image_editor
