// Utility instructions that lay values out through edit masks, with the
// conversion layer doing the layout:
//   144  the text in a work register into an alpha field (operand 1)
//   146  a number (operand 2) into display text in work register 1
//   182  an alpha field (operand 1) laid out again in place
// Each carries its mask as the instruction's trailing text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "conversions/alpha_conversion.h"
#include "conversions/edit_mask.h"
#include "conversions/numeric_display.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/text_utils.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

// Marks that keep a value's own characters through the re-layout of 182:
// the alpha conversion strips fill characters at the ends of what it
// gathers, and these are never fill.
constexpr char kMarkFill = 29;
constexpr char kMarkFirst = 2;
constexpr char kMarkLast = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal point with no digits after it goes: replaced by a blank, or,
// when a minus follows it, by the minus, whose place becomes blank.
void drop_bare_point(char* text, int n) {
  for (int k = 0; k < n; ++k) {
    if (text[k] != ctl.decimal_point || (k + 1 < n && is_digit(text[k + 1]))) continue;
    if (k > 0 && !is_digit(text[k - 1])) continue;  // a literal point, not the number's
    if (k + 1 < n && text[k + 1] == '-') {
      text[k] = '-';
      text[k + 1] = ' ';
    } else {
      text[k] = ' ';
    }
    return;
  }
}

bool signed_kind(uint8_t kind) { return kind > kNumUnsigned32 || kind % 2 == 1; }

// The scratch buffer of 182: it grows to the largest field it is asked for
// and lasts for the run.
char* scratch(size_t size) {
  static std::vector<char> buffer;
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// What 182 marked, to put back once the value is laid out.
struct Marks {
  char fill;
  char first = ' ';
  char last = ' ';
};

Marks mark(char* text, int n, char fill) {
  Marks m{fill};
  int first = 0;
  while (first < n && text[first] == ' ') ++first;
  int last = n - 1;
  while (last > first && text[last] == ' ') --last;
  if (first < n) m.first = text[first], m.last = text[last];
  // Blanks are what justification moves: a blank pad marks nothing, or a
  // right-justified or centred field could never move its value.
  if (fill != ' ') std::replace(text, text + n, fill, kMarkFill);
  if (first < n) text[first] = kMarkFirst, text[last] = kMarkLast;
  return m;
}

void unmark(uint8_t* field, int n, const Marks& m) {
  for (int k = 0; k < n; ++k) {
    const char c = static_cast<char>(field[k]);
    if (c == kMarkFill) field[k] = static_cast<uint8_t>(m.fill);
    else if (c == kMarkFirst) field[k] = static_cast<uint8_t>(m.first);
    else if (c == kMarkLast) field[k] = static_cast<uint8_t>(m.last);
  }
}

}  // namespace

// The text of work register N, trailing blanks dropped, into operand 1 as an
// alpha field of the destination length; operand 1's length becomes the
// text's. A failed conversion is a run-time error with its status.
void text_to_alpha(ep_ctx& ctx, ii_blk& blk) {
  const inst::text_to_alpha i = operands_of<inst::text_to_alpha>(blk);
  const uint32_t size = encoded_size(i);
  const int reg = register_index(i.reg, "inst_fmt_alp", __LINE__);
  if (reg < 0) return advance(blk, size);
  const char* text = reinterpret_cast<const char*>(blk.work[reg]);
  const int n = ut_trim_len(text, kWorkRegisterSize);
  blk.len[0] = static_cast<uint16_t>(n);
  uint32_t status = kCnvOk;
  if (!cv_to_alpha({blk.opnd[0], i.length, i.mask, i.justification, i.pad}, text, n, &status)) {
    ii_raise(blk, ctx, status);
    return;
  }
  advance(blk, size);
}

// The number of operand 2 as display text through the mask into work
// register 1; the number's own display, but without a bare decimal point.
void num_to_text(ep_ctx&, ii_blk& blk) {
  const inst::num_to_text i = operands_of<inst::num_to_text>(blk);
  char* text = reinterpret_cast<char*>(blk.work[0]);
  cnv_num_area area;
  bool ok = num_mask_area(area, i.kind, i.digits, i.scale, signed_kind(i.kind), i.mask);
  if (ok) {
    num_field f;
    f.area = &area;
    f.data = blk.opnd[1];
    f.stored_len = i.source_length;
    f.display = text;
    f.display_size = kWorkRegisterSize;
    ok = num_itoe(f);
  }
  if (ok) drop_bare_point(text, kWorkRegisterSize);
  else sys_err("II", __LINE__, "NUM_TO_ALP conversion unsuccessful");
  advance(blk, encoded_size(i));
}

// Operand 1's alpha value laid out again through the mask, pad character
// and justification, in place. Its fill characters and its first and last
// characters are marked first so that the layout keeps them as text.
void format_alpha(ep_ctx&, ii_blk& blk) {
  const inst::format_alpha i = operands_of<inst::format_alpha>(blk);
  const int n = std::max(i.source_length, i.length);
  char* text = scratch(static_cast<size_t>(n));
  std::memcpy(text, blk.opnd[0], i.source_length);
  std::memset(text + i.source_length, ' ', static_cast<size_t>(n - i.source_length));
  const Marks marks = mark(text, n, static_cast<char>(i.pad));
  uint32_t status = kCnvOk;
  if (!cv_to_alpha({blk.opnd[0], i.length, i.mask, i.justification, i.pad}, text, n, &status))
    sys_err("II", __LINE__, "FMT_ALP: alp_etoi() call unsuccessful");
  unmark(blk.opnd[0], i.length, marks);
  advance(blk, encoded_size(i));
}

}  // namespace vorn::handlers
