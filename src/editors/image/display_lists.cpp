/*
 * Turns the memory copy of an image into what the window draws: row texts cut to the image's
 * width, and runs of equal attribute words. ie_bld_lchr fills a map with one word per cell, lays
 * the characteristic records over it, merges in the items, and packs the result into runs. That
 * order matters, because a characteristic replaces a cell's word while an item adds to it. The
 * first record that reaches outside the image ends the build with fits false and no runs.
 */
#include "editors/image/display_lists.h"

#include "core/characteristic_bits.h"

namespace vorn::image_editor {

namespace {

// The bits the editor marks an item's cells with: 0x1000 and 0x2000 tell
// the window manager the cell belongs to an item, 0x0C marks its first cell.
constexpr uint32_t kItemCells = 0x3000;
constexpr uint32_t kItemStart = chr::kCursorStop;
// Where a later item begins inside an earlier one's rectangle.
constexpr uint32_t kOverlap = 0x2C0;
constexpr uint32_t kAttr4000 = 0x4000;

// One attribute word per cell, stored row after row. at() checks no bounds, so a rectangle taken
// from a record must pass covers() first.
class AttributeMap {
 public:
  AttributeMap(int32_t rows, int32_t cols, uint32_t base)
      : rows_(rows), cols_(cols), words_(static_cast<size_t>(rows * cols), base) {}
  uint32_t& at(int32_t r, int32_t c) { return words_[static_cast<size_t>((r - 1) * cols_ + c - 1)]; }
  // last_of saturates, so a huge stored size fails here instead of wrapping to a small one. In a
  // 24-row image, 3 rows from row 23 end at 25 and do not fit.
  bool covers(int32_t r, int32_t c, int32_t rows, int32_t cols) const {
    return r >= 1 && c >= 1 && rows >= 1 && cols >= 1 && last_of(r, rows) <= rows_ && last_of(c, cols) <= cols_;
  }
  // A 5-column row holding A A B B B gives a run at column 1 of length 2 and one at column 3 of
  // length 3. A run ends with its row, even if the next row goes on with the same word.
  std::vector<AttributeRun> runs() {
    std::vector<AttributeRun> out;
    for (int32_t r = 1; r <= rows_; ++r) {
      for (int32_t c = 1; c <= cols_;) {
        const uint32_t word = at(r, c);
        int32_t end = c;
        while (end < cols_ && at(r, end + 1) == word) ++end;
        out.push_back({r, c, end - c + 1, word});
        c = end + 1;
      }
    }
    return out;
  }

 private:
  int32_t rows_, cols_;
  std::vector<uint32_t> words_;
};

bool flag_on(const uint8_t* bytes, std::string_view field, const RecordLayout& layout) {
  return bytes[layout.field(field).offset] == '1';
}

uint32_t item_bits(const MemItem& item) {
  const uint8_t* b = item.bytes.data();
  uint32_t bits = kItemCells;
  // An input item shows bright even when its own bright flag is off.
  if (flag_on(b, "input", kMemItem) || flag_on(b, "bright", kMemItem)) bits |= chr::kBright;
  if (flag_on(b, "underline", kMemItem)) bits |= chr::kUnderline;
  if (flag_on(b, "attr_80", kMemItem)) bits |= chr::kInverse;
  return bits;
}

bool size_unknown(const MemItem& item) {
  return item.disp_rows() == 0 || item.disp_cols() == 0 || item.disp_rows() == static_cast<int32_t>(kUnset) ||
         item.disp_cols() == static_cast<int32_t>(kUnset);
}

}  // namespace

std::vector<std::string> ie_bld_litm(const ImageDesign& design) {
  std::vector<std::string> rows;
  for (int32_t r = 1; r <= design.rows(); ++r) rows.push_back(design.text(r).substr(0, size_t(design.cols())));
  return rows;
}

uint32_t chr_record_bits(const MemChr& chr) {
  const uint8_t* b = chr.bytes.data();
  uint32_t bits = 0;
  if (flag_on(b, "attr_4000", kChr)) bits |= kAttr4000;
  if (flag_on(b, "underline", kChr)) bits |= chr::kUnderline;
  if (flag_on(b, "bright", kChr)) bits |= chr::kBright;
  if (flag_on(b, "attr_80", kChr)) bits |= chr::kInverse;
  return bits;
}

CharacteristicList ie_bld_lchr(ImageDesign& design, bool editable, const ElementDisplayLookup& lookup) {
  CharacteristicList list;
  const uint32_t base = editable ? chr::kInput : chr::kInputHigh;
  AttributeMap map(design.rows(), design.cols(), base);
  for (const auto& [cell, chr] : design.chrs()) {
    if (!map.covers(chr.row(), chr.col(), chr.rows(), chr.cols())) {
      list.fits = false;
      return list;
    }
    const uint32_t bits = chr_record_bits(chr);
    for (int32_t r = chr.row(); r <= chr.last_row(); ++r)
      for (int32_t c = chr.col(); c <= chr.last_col(); ++c) map.at(r, c) = base | bits;
  }
  const MemItem* before = nullptr;
  for (auto& [cell, item] : design.items()) {
    // Must come before the bounds check: covers() refuses a size that is still zero.
    if (size_unknown(item)) ie_cmpl_item(item, design.cols(), lookup);
    if (!map.covers(item.row(), item.col(), item.disp_rows(), item.disp_cols())) {
      list.fits = false;
      return list;
    }
    map.at(item.row(), item.col()) |= kItemStart;
    const uint32_t bits = item_bits(item);
    for (int32_t r = item.row(); r <= item.last_row(); ++r)
      for (int32_t c = item.col(); c <= item.last_col(); ++c) map.at(r, c) = (map.at(r, c) & ~chr::kInputLow) | bits;
    // A later item that starts inside an earlier one overlaps it: the
    // earlier item's cells up to the later one's column are marked.
    if (before && item.row() >= before->row() && item.row() <= before->last_row() && item.col() >= before->col() &&
        item.col() <= before->last_col()) {
      // With the earlier item at row 2, column 5, covering 3 rows by 20 columns, and the later one
      // at row 3, column 10, this marks columns 5 to 9 of rows 2 to 4.
      for (int32_t r = before->row(); r <= before->last_row(); ++r)
        for (int32_t c = before->col(); c < item.col(); ++c) map.at(r, c) |= kOverlap;
    }
    before = &item;
  }
  list.runs = map.runs();
  return list;
}

}  // namespace vorn::image_editor
