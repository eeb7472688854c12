// Editing of multi-row text fields on their display: the window manager's
// end of a paragraph, "move the rest to the end" and "close the gap".
//
// The display of a block is rows x columns characters, row r starting at
// (r - 1) x row stride. The routines see the field as one run of positions
// across row ends: position k is row k / columns, column k % columns.
#include <algorithm>
#include <cstdint>

#include "core/control_block.h"
#include "conversions/conversion_block.h"

namespace vorn {

namespace {

// The field's positions as one run over the display.
class TextRun {
 public:
  explicit TextRun(cnv& c)
      : display_(c.display), columns_(c.columns > 0 ? c.columns : 0), stride_(c.row_stride),
        count_(positions(c)) {}

  int32_t count() const { return count_; }
  char& at(int32_t k) { return display_[(k / columns_) * static_cast<int64_t>(stride_) + k % columns_]; }
  bool blank(int32_t k) { return at(k) == ' '; }
  // The run index of a position, or -1 when it lies outside the field.
  int32_t index_of(const cnv_position& p) const {
    if (p.row < 1 || p.column < 1 || p.column > columns_) return -1;
    const int64_t k = int64_t{p.row - 1} * columns_ + (p.column - 1);
    return k < count_ ? static_cast<int32_t>(k) : -1;
  }
  // Moves n positions from `from` to `to`; the ranges may overlap.
  void move(int32_t from, int32_t to, int32_t n) {
    if (to < from)
      for (int32_t i = 0; i < n; ++i) at(to + i) = at(from + i);
    else
      for (int32_t i = n - 1; i >= 0; --i) at(to + i) = at(from + i);
  }
  void blank_out(int32_t from, int32_t n) {
    for (int32_t i = 0; i < n; ++i) at(from + i) = ' ';
  }

 private:
  // Rows x columns, never more than the display size says.
  static int32_t positions(const cnv& c) {
    if (c.rows <= 0 || c.columns <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(int64_t{c.rows} * c.columns, c.display_size));
  }

  char* display_;
  int32_t columns_;
  uint32_t stride_;
  int32_t count_;
};

// Text routines work on alpha fields with a display only.
bool text_field(cnv& c) {
  if (cnv_type_is_alpha(c.data_type) && c.display) return true;
  if (!cnv_type_is_alpha(c.data_type)) c.status = kCnvStatusNotText;
  return false;
}

}  // namespace

bool cv_txt_put(cnv& c, cnv_position& position) {
  if (!text_field(c)) return false;
  TextRun run(c);
  const int32_t k = run.index_of(position);
  if (k < 0) return false;
  run.at(k) = ctl.fill_char;
  cv_to_int(c);
  c.address_mode = kCnvAddressDirect;
  if (position.row < c.rows) {
    ++position.row;
    position.column = 1;
  } else {
    ++position.column;
  }
  return cv_to_ext(c);
}

bool cv_txt_end(cnv& c, const cnv_position& position) {
  if (!text_field(c)) return false;
  TextRun run(c);
  const int32_t k = run.index_of(position);
  if (k < 0) return false;
  int32_t last = run.count() - 1;
  while (last >= 0 && run.blank(last)) --last;
  if (last == run.count() - 1) return false;
  if (last >= k) {
    const int32_t shift = run.count() - 1 - last;
    run.move(k, k + shift, last - k + 1);
    run.blank_out(k, shift);
  }
  return cv_to_int(c);
}

bool cv_txt_pull(cnv& c, const cnv_position& position) {
  if (!text_field(c)) return false;
  TextRun run(c);
  const int32_t k = run.index_of(position);
  if (k < 0 || k == run.count() - 1) return false;
  const int32_t start = k + 1;
  int32_t next = start;
  while (next < run.count() && run.blank(next)) ++next;
  if (next == start || next == run.count()) return false;
  const int32_t n = run.count() - next;
  run.move(next, start, n);
  run.blank_out(start + n, next - start);
  cv_to_int(c);
  return cv_to_ext(c);
}

}  // namespace vorn
