/*
 * Edits an image design in whole rows, keeping each row's text together with the item and CHR
 * records that begin on it. Shifting and centring stay within one row and give its records new
 * columns through shift_records. Deleting, inserting and moving build on close_row and open_row,
 * which pass text and records between neighbouring rows while the number of rows stays the same.
 * Operations that can refuse make their tests before the first change.
 */
#include "editors/image/row_operations.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vorn::image_editor {

namespace {

size_t at(int32_t col) { return static_cast<size_t>(col - 1); }

// Moves the items and CHR records of row r that begin right of column c by
// delta columns; a CHR run that would reach past the image is shortened.
// A shift keeps a CHR record that begins in the last column where it is:
// the column it would move to is off the image.
void shift_records(ImageDesign& design, int32_t r, int32_t c, int32_t delta, bool keep_last_col = true) {
  // The records are keyed by cell, so all are taken out before any goes back; one put back a
  // column further right would be met again by this loop.
  std::vector<MemItem> items;
  auto& all_items = design.items();
  for (auto it = all_items.lower_bound({r, c + 1}); it != all_items.end() && it->first.row == r;) {
    items.push_back(it->second);
    it = all_items.erase(it);
  }
  for (MemItem& i : items) {
    i.set_cell({r, i.col() + delta});
    all_items[{r, i.col()}] = i;
  }
  std::vector<MemChr> chrs;
  auto& all_chrs = design.chrs();
  for (auto it = all_chrs.lower_bound({r, c + 1}); it != all_chrs.end() && it->first.row == r;) {
    if (keep_last_col && it->first.col >= design.cols()) break;
    chrs.push_back(it->second);
    it = all_chrs.erase(it);
  }
  for (MemChr& ch : chrs) {
    ch.set_cell({r, ch.col() + delta});
    // With 80 columns, a run over columns 70 to 80 moved right by one begins at 71 and is cut to
    // 80 - 71 + 1 = 10 columns.
    ch.set_size(ch.rows(), std::max(1, std::min(ch.last_col(), design.cols()) - ch.col() + 1));
    all_chrs[{r, ch.col()}] = ch;
  }
}

// Moves everything of row r (text within the image, items, CHR records)
// by delta columns.
void move_row_columns(ImageDesign& design, int32_t r, int32_t delta) {
  if (delta == 0) return;
  std::string& t = design.text(r);
  std::string moved(t.size(), ' ');
  std::copy(t.begin() + design.cols(), t.end(), moved.begin() + design.cols());
  for (int32_t c = 1; c <= design.cols(); ++c) {
    const int32_t to = c + delta;
    if (to >= 1 && to <= design.cols()) moved[at(to)] = t[at(c)];
  }
  t = moved;
  shift_records(design, r, 0, delta, false);
}

// Rows from..rows() move up by one; the last row becomes empty.
void close_row(ImageDesign& design, int32_t from) {
  // The old records go first, so that those coming up find the row clear. When from is the last
  // row, the loop does nothing and the row is just emptied.
  design.drop_row_records(from);
  for (int32_t r = from; r < design.rows(); ++r) {
    design.text(r) = design.text(r + 1);
    design.move_row_records(r + 1, r);
  }
  design.text(design.rows()).assign(kRowTextWidth, ' ');
}

// Rows r..rows()-1 move down by one; row r becomes empty. The last row
// must be empty.
void open_row(ImageDesign& design, int32_t r) {
  // Runs from the bottom up, so each row is copied down before it is overwritten.
  for (int32_t from = design.rows() - 1; from >= r; --from) {
    design.text(from + 1) = design.text(from);
    design.move_row_records(from, from + 1);
  }
  design.text(r).assign(kRowTextWidth, ' ');
}


RowBlock take_row(ImageDesign& design, int32_t r) {
  RowBlock b{design.text(r), {}, {}};
  for (const auto& [cell, item] : design.items())
    if (cell.row == r) b.items.push_back(item);
  for (const auto& [cell, chr] : design.chrs())
    if (cell.row == r) b.chrs.push_back(chr);
  return b;
}

void put_row(ImageDesign& design, int32_t r, RowBlock& b) {
  design.text(r) = b.text;
  for (MemItem& i : b.items) {
    i.set_cell({r, i.col()});
    design.items()[{r, i.col()}] = i;
  }
  for (MemChr& c : b.chrs) {
    c.set_cell({r, c.col()});
    design.chrs()[{r, c.col()}] = c;
  }
}

}  // namespace

bool row_empty(const ImageDesign& design, int32_t r) {
  if (!design.row_blank(r)) return false;
  // All records are scanned, because one that begins on a higher row may reach down to r and a
  // lookup by key would miss it.
  for (const auto& [cell, item] : design.items())
    if (r >= item.row() && r <= item.last_row()) return false;
  for (const auto& [cell, chr] : design.chrs())
    if (r >= chr.row() && r <= chr.last_row()) return false;
  return true;
}

bool shift_row(ImageDesign& design, int32_t r, int32_t c, bool right) {
  if (!design.inside({r, c}) || design.item_containing(r, c)) return false;
  if (right) {
    for (auto it = design.items().lower_bound({r, 0}); it != design.items().end() && it->first.row == r; ++it)
      if (it->second.last_col() >= design.cols()) return false;
  }
  std::string& t = design.text(r);
  const size_t first = at(c), last = at(design.cols());
  if (right) {
    // Starts at the right end so that each character is read before it is overwritten; the one in
    // the last column drops out.
    for (size_t i = last; i > first; --i) t[i] = t[i - 1];
    t[first] = ' ';
  } else {
    for (size_t i = first; i < last; ++i) t[i] = t[i + 1];
    t[last] = ' ';
  }
  shift_records(design, r, c, right ? 1 : -1);
  return true;
}

int32_t centred_first_column(int32_t image_cols, int32_t used) {
  // An odd spare column goes to the right. For 80 columns and 9 used, the start is 40 - 4 = 36,
  // leaving 35 blank on the left and 36 on the right; with 10 used it is 40 - 5 + 1 = 36, leaving
  // 35 on both sides.
  const bool drop_one = image_cols % 2 == 0 && used % 2 == 1;
  return image_cols / 2 - used / 2 + (drop_one ? 0 : 1);
}

void centre_row(ImageDesign& design, int32_t r) {
  const int32_t w = design.cols();
  int32_t first = w + 1, last = 0;
  const std::string& t = design.text(r);
  for (int32_t c = 1; c <= w; ++c) {
    if (t[at(c)] == ' ') continue;
    first = std::min(first, c);
    last = std::max(last, c);
  }
  for (const auto& [cell, item] : design.items()) {
    if (cell.row != r) continue;
    first = std::min(first, item.col());
    last = std::max(last, item.last_col());
  }
  for (const auto& [cell, chr] : design.chrs()) {
    if (cell.row != r) continue;
    first = std::min(first, chr.col());
    last = std::max(last, chr.last_col());
  }
  const int32_t used = last - first + 1;
  if (last == 0 || used <= 0 || used >= w) return;
  move_row_columns(design, r, centred_first_column(w, used) - first);
}

void delete_row(ImageDesign& design, int32_t r) { close_row(design, r); }

bool insert_row(ImageDesign& design, int32_t r) {
  if (r < 1 || r > design.rows() || !row_empty(design, design.rows())) return false;
  open_row(design, r);
  return true;
}

RowBlocks take_rows(ImageDesign& design, int32_t first, int32_t last) {
  if (first > last) std::swap(first, last);
  first = std::max(first, 1);
  last = std::min(last, design.rows());
  RowBlocks block;
  for (int32_t r = first; r <= last; ++r) block.push_back(take_row(design, r));
  // Each close brings the next row up to first, so for rows 3 to 5 row 3 is closed three times.
  // The copies are made before this, while the row numbers still hold.
  for (int32_t r = first; r <= last; ++r) close_row(design, first);
  return block;
}

bool place_rows(ImageDesign& design, int32_t target, RowBlocks& block) {
  const auto n = static_cast<int32_t>(block.size());
  if (target < 1 || target + n - 1 > design.rows()) return false;
  // Each opening pushes the last row out, so the last n rows must be empty, as take_rows leaves
  // them.
  for (int32_t i = 0; i < n; ++i) open_row(design, target);
  for (int32_t i = 0; i < n; ++i) put_row(design, target + i, block[static_cast<size_t>(i)]);
  return true;
}

bool move_rows(ImageDesign& design, int32_t first, int32_t last, int32_t target) {
  const int32_t n = std::abs(last - first) + 1;
  // Tested before take_rows changes the design. With 24 rows, a block of 3 can begin at row 22 at
  // the latest.
  if (target < 1 || target + n - 1 > design.rows()) return false;
  RowBlocks block = take_rows(design, first, last);
  return place_rows(design, target, block);
}

}  // namespace vorn::image_editor
