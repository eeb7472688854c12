// Word wrap of a multi-row text field over its display rows.
//
// Row by row, from the gathered text: a paragraph mark within the row's
// width ends the row (in a text field the mark shows as a blank); else the
// row breaks at its last blank (a blank just after a full row counts); else
// the word is longer than a row and is cut into whole rows. Rows are placed
// by the field's justification; a spread field spreads over one column less
// and places the last row of a paragraph left-justified. The rows get no
// fill: a word-wrapped field reads its rows back without stripping fill, so
// fill characters would turn into text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "conversions/alpha_conversion.h"
#include "conversions/alpha_text.h"
#include "core/control_block.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

struct Wrapper {
  alpha_field& f;
  const char* text;
  int end;  // the text without trailing blanks
  int width;
  uint8_t bits;
  char fill;
  char paragraph;
  bool text_field;
  int pos = 0;  // next character of the text
  int row = 0;  // next row of the display
  std::vector<char> piece;

  char at(int i) const { return i < end ? text[i] : ' '; }
  bool rows_left() const { return row < f.rows; }

  void place(const char* s, int length, int row_width, uint8_t row_bits) {
    if (rows_left()) cv_justify(f.row(row), row_width, s, length, row_bits, fill);
    ++row;
  }

  void copy_row(int length) {
    if (rows_left()) std::memcpy(f.row(row), text + pos, static_cast<size_t>(length));
    pos += length;
    ++row;
  }

  // A paragraph mark within the row: the row ends with it.
  bool paragraph_row() {
    const int limit = std::min(pos + width, end);
    const char* mark = static_cast<const char*>(std::memchr(text + pos, paragraph, static_cast<size_t>(std::max(limit - pos, 0))));
    if (!mark) return false;
    const int n = static_cast<int>(mark - text) - pos + 1;
    piece.assign(text + pos, text + pos + n);
    if (text_field) piece[static_cast<size_t>(n) - 1] = ' ';
    place(piece.data(), n, width, (bits & kJustSpread) ? static_cast<uint8_t>(kJustLeft) : bits);
    // A right-justified row that the mark fills to its last column leaves
    // the mark to the next row.
    const bool keep_mark = (bits & kJustRight) && n == width && n > 1;
    pos += keep_mark ? n - 1 : n;
    return true;
  }

  // Breaks the row at its last blank.
  bool blank_row() {
    const int row_width = (bits & kJustSpread) && width > 1 ? width - 1 : width;
    for (int i = std::min(pos + row_width, end); i >= pos; --i) {
      if (at(i) != ' ') continue;
      place(text + pos, i - pos, row_width, bits);
      pos = i + 1;
      return true;
    }
    return false;
  }

  // A word longer than a row.
  void long_word() {
    int word_end = pos;
    while (word_end < end && text[word_end] != ' ' && text[word_end] != paragraph) ++word_end;
    const int length = word_end - pos;
    const int rest = length % width;
    if (bits & kJustRight) {
      // The part beyond whole rows first, right-justified; a word of whole
      // rows leaves one row empty and starts with a full row.
      if (rest == 0) ++row;
      const int head = rest ? rest : width;
      place(text + pos, head, width, bits);
      pos += head;
      while (pos + width <= word_end) copy_row(width);
      if (at(pos) == ' ') ++pos;
      return;
    }
    while (pos + width <= word_end) copy_row(width);
    if (!(bits & kJustCentre)) {
      if (rest == 0 && at(pos) == ' ') ++pos;
      return;  // the rest of the word starts the next row
    }
    // Centred: the rest of the word at the start of the next row, and the
    // mark that ended the word after it (not shown in a text field).
    const bool at_mark = word_end < end && text[word_end] == paragraph;
    if (rest > 0 || at_mark) {
      if (rows_left()) {
        char* out = f.row(row);
        std::memcpy(out, text + pos, static_cast<size_t>(rest));
        if (at_mark && !text_field && rest < width) out[rest] = paragraph;
      }
      ++row;
    }
    pos = word_end;
    if (pos < end && (text[pos] == ' ' || text[pos] == paragraph)) ++pos;
  }
};

}  // namespace

void cv_wrap_text(alpha_field& f) {
  const alpha_text src = cv_src_text();
  const cnv_alpha_area& a = *f.area;
  if (f.columns <= 0) return;
  Wrapper w{f,
            src.text,
            ut_trim_len(src.text, src.length),
            f.columns,
            static_cast<uint8_t>(a.justification & ~kJustWordWrap),
            ' ',  // the rows read back as text, fill and all: no fill
            ctl.fill_char,
            a.text_flag != 0,
            0,
            0,
            {}};
  while (w.rows_left() && w.pos < w.end) {
    if (w.paragraph_row() || w.blank_row()) continue;
    w.long_word();
  }
  if (!w.text_field) return;
  // The second mark shows as a blank in a text field.
  for (int r = 0; r < f.rows; ++r) std::replace(f.row(r), f.row(r) + f.columns, ctl.char_182, ' ');
}

}  // namespace vorn
