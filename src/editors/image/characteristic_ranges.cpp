/*
 * Marks rectangles of display attributes and merges them into the per-row CHR records of a design.
 * define_range builds a buffer from two corners, and write_range applies such a buffer row by row
 * through merge_row. There a row's records are spread into one word per column, changed, and
 * gathered again into runs of equal words. A flag has three states, on, off and blank, and a blank
 * flag in the buffer leaves a column's flag as it was.
 */
#include "editors/image/characteristic_ranges.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vorn::image_editor {

namespace {

// One column's word while a row is merged: each flag's bit, its "off" mark
// (the flag given as '0'), and the extra attribute byte in the top byte.
struct Flag {
  // The on and off bits all lie below bit 24, which leaves the top byte of the word to the extra
  // attribute.
  uint32_t offset;  // in the CHR record
  uint32_t on, off;
};
constexpr std::array<Flag, 4> kFlags{{{56, 0x4000, 0x20000}, {57, 0x100, 0x80000}, {58, 0x40, 0x10000},
                                      {59, 0x80, 0x40000}}};
constexpr uint32_t kExtraShift = 24;
constexpr uint32_t kExtraOffset = 60;

// A blank flag sets neither bit. With '1' at offset 56 and an extra byte of 5 the word is
// 0x05004000.
uint32_t word_of(const MemChr& chr) {
  uint32_t w = uint32_t{chr.bytes[kExtraOffset]} << kExtraShift;
  for (const Flag& f : kFlags) {
    if (chr.bytes[f.offset] == '1') w |= f.on;
    if (chr.bytes[f.offset] == '0') w |= f.off;
  }
  return w;
}

// Setting one mark clears its opposite, so a word never carries both for a flag. The extra byte of
// the column passes through unchanged.
uint32_t apply(uint32_t w, const MemChr& range) {
  for (const Flag& f : kFlags) {
    if (range.bytes[f.offset] == '1') w = (w | f.on) & ~f.off;
    if (range.bytes[f.offset] == '0') w = (w & ~f.on) | f.off;
  }
  return w;
}

// Off marks alone do not count: a run without an on flag or an extra byte gets no record.
bool worth_keeping(uint32_t w) {
  if (w >> kExtraShift) return true;
  return std::any_of(kFlags.begin(), kFlags.end(), [w](const Flag& f) { return (w & f.on) != 0; });
}

void set_flags(MemChr& chr, uint32_t w) {
  for (const Flag& f : kFlags) chr.bytes[f.offset] = (w & f.on) ? '1' : (w & f.off) ? '0' : ' ';
  chr.bytes[kExtraOffset] = static_cast<uint8_t>(w >> kExtraShift);
}

void merge_row(ImageDesign& design, int32_t r, const MemChr& range) {
  auto& chrs = design.chrs();
  auto first = chrs.lower_bound({r, 0}), end = chrs.lower_bound({r + 1, 0});
  // A row without records needs no merge: the buffer, cut to this row, becomes its record, extra
  // byte included.
  if (first == end) {
    MemChr one = range;
    one.set_cell({r, range.col()});
    one.set_size(1, range.cols());
    chrs[{r, range.col()}] = one;
    return;
  }
  // Indexed by column from 1; entry 0 is unused. Where old records overlap, the later one in key
  // order wins.
  std::vector<uint32_t> map(static_cast<size_t>(design.cols()) + 1, 0);
  for (auto it = first; it != end; ++it) {
    const MemChr& c = it->second;
    const uint32_t w = word_of(c);
    for (int32_t col = std::max(c.col(), 1); col <= std::min(c.last_col(), design.cols()); ++col)
      map[static_cast<size_t>(col)] = w;
  }
  // The old records go only after their words are in the map, and before new runs are stored under
  // keys that may be the same.
  chrs.erase(first, end);
  for (int32_t col = range.col(); col <= range.last_col(); ++col)
    map[static_cast<size_t>(col)] = apply(map[static_cast<size_t>(col)], range);
  // If columns 5-10 held 0x4000 and the range sets 0x100 on 8-12, the runs become 5-7 with 0x4000,
  // 8-10 with 0x4100 and 11-12 with 0x100.
  for (int32_t col = 1; col <= design.cols();) {
    const uint32_t w = map[static_cast<size_t>(col)];
    int32_t last = col;
    while (last < design.cols() && map[static_cast<size_t>(last + 1)] == w) ++last;
    if (worth_keeping(w)) {
      MemChr run = design.blank_chr({r, col}, 1, last - col + 1);
      set_flags(run, w);
      chrs[{r, col}] = run;
    }
    col = last + 1;
  }
}

}  // namespace

std::optional<MemChr> define_range(const ImageDesign& design, Cell start, Cell end) {
  // Only the end is clamped; a start outside the image gives no range. Start (5,20) and end (3,10)
  // give corner (3,10) with 3 rows and 11 columns.
  if (!design.inside(start)) return std::nullopt;
  end.row = std::clamp(end.row, 1, design.rows());
  end.col = std::clamp(end.col, 1, design.cols());
  const Cell low{std::min(start.row, end.row), std::min(start.col, end.col)};
  MemChr range = design.blank_chr(low, std::abs(end.row - start.row) + 1, std::abs(end.col - start.col) + 1);
  auto& chrs = design.chrs();
  // The scan begins at the row's first record, since one that starts further left may still cover
  // the start column.
  for (auto it = chrs.lower_bound({start.row, 0}); it != chrs.end() && it->first.row == start.row; ++it) {
    const MemChr& c = it->second;
    if (start.col >= c.col() && start.col <= c.last_col()) {
      std::memcpy(range.bytes.data() + 56, c.bytes.data() + 56, 5);
      break;
    }
  }
  return range;
}

bool write_range(ImageDesign& design, const MemChr& range) {
  if (range.rows() < 1 || range.cols() < 1 || !design.inside({range.row(), range.col()}) ||
      !design.inside({range.last_row(), range.last_col()}))
    return false;
  // The copy takes this design's image key, so a row that stores the buffer itself files it under
  // the right image.
  MemChr own = range;
  std::copy(design.key().begin(), design.key().end(), own.bytes.begin());
  for (int32_t r = range.row(); r <= range.last_row(); ++r) merge_row(design, r, own);
  return true;
}

}  // namespace vorn::image_editor
