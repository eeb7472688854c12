#include "conversions/numeric_input.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "conversions/edit_mask.h"
#include "core/error_report.h"
#include "conversions/numeric_display.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

constexpr int kDigitsMax = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits and sign a reading found.
struct Reading {
  char int_digits[kDigitsMax];
  int n_int = 0;
  char dec_digits[kDigitsMax];
  int n_dec = 0;
  bool negative = false;
};

// A text being read from both ends: [pos, end).
struct Cursor {
  const char* text;
  int pos;
  int end;
  int tail;       // the end of the text without its trailing blanks
  int spare = 0;  // blanks skipped as fill just before pos

  bool at(char c) const { return pos < end && text[pos] == c; }
  // Takes s (k characters) at the front, or at the back when backward.
  bool take(const char* s, int k, bool backward) {
    if (k <= 0 || end - pos < k) return false;
    const int from = backward ? end - k : pos;
    if (std::memcmp(text + from, s, k) != 0) return false;
    if (backward) end -= k;
    else pos += k, spare = 0;
    return true;
  }
  bool take(char c, bool backward) { return take(&c, 1, backward); }
  // A literal blank of the mask: a blank of the text, one that was skipped
  // as fill just before, or one gone with the display's trailing blanks.
  bool take_blank(bool backward) {
    if (take(' ', backward)) return true;
    if (backward) return end == tail;
    if (spare > 0) return --spare, true;
    return pos == tail;
  }
  void skip_fill(bool stars) {
    spare = 0;
    for (; pos < end && (text[pos] == ' ' || (stars && text[pos] == '*')); ++pos) spare += text[pos] == ' ';
  }
  // A run of digits, at most max of them; false when there are more.
  bool digits(char* out, int& n, int max) {
    while (pos < end && is_digit(text[pos])) {
      if (n >= max || n >= kDigitsMax) return false;
      out[n++] = text[pos++];
    }
    return true;
  }
};

// The sign and bracket state of the strict reading.
struct SignState {
  bool minus = false;
  char open = 0;
  char close = 0;
};

// Whether a "$" on this side of the number is displayed: with one on each
// side the language's currency-position flag shows only one of them.
bool currency_shown(uint8_t currency_form, bool left_side) {
  return currency_form != 2 || (left_side ? ctl.locale_flag == 0 : ctl.locale_flag == 1);
}

// One element of a mask part against the text. Sign elements, which show
// only for negative values, may be missing or stand as a blank; a "$" and
// literal text must be there wherever the mask displays them. A "$" the
// language's currency position hides may be typed all the same: text that
// has everything the display shows is read. A literal blank at the end of
// the text may have gone with the display's trailing blanks.
bool match_element(const char* mask, int i, int n, Cursor& cur, SignState& sign, const MaskPlan& plan,
                   bool left_side, bool backward) {
  const char c = mask[i];
  if (n == 2) {
    // "cr": the credit forms record a minus, the debit forms are the
    // positive display; "dr" the other way round.
    const bool credit_is_minus = c == 'c';
    if (cur.take("cr", 2, backward) || cur.take(ctl.cr_text, 2, backward)) sign.minus |= credit_is_minus;
    else if (cur.take("dr", 2, backward) || cur.take(ctl.dr_text, 2, backward)) sign.minus |= !credit_is_minus;
    return true;
  }
  switch (c) {
    case '_':
      return true;
    case '$': {
      const int k = ut_trim_len(ctl.currency, std::min<int>(ctl.currency_len, 3));
      if (k == 0) return true;
      return cur.take(ctl.currency, k, backward) || !currency_shown(plan.currency_form, left_side);
    }
    case '-':
      if (cur.take('-', backward)) sign.minus = true;
      else cur.take(' ', backward);
      return true;
    case '(':
    case '<':
      if (cur.take(c, backward)) sign.open = c;
      else cur.take(' ', backward);
      return true;
    case ')':
    case '>':
      if (cur.take(c, backward)) sign.close = c;
      else cur.take(' ', backward);
      return true;
    case ' ':
      return cur.take_blank(backward);
    case '.':
      return cur.take('.', backward) || cur.take(ctl.decimal_point, backward);
    case ',':
      return cur.take(',', backward) || cur.take(ctl.thousands_sep, backward);
    default:
      return cur.take(c, backward);
  }
}

bool match_forward(const MaskPlan& plan, const char* mask, int begin, int end, bool left_side, Cursor& cur,
                   SignState& sign) {
  for (int i = begin; i < end;) {
    const int n = mask_element_len(mask, i, end);
    if (!match_element(mask, i, n, cur, sign, plan, left_side, false)) return false;
    i += n;
  }
  return true;
}

bool match_backward(const MaskPlan& plan, const char* mask, int begin, int end, Cursor& cur, SignState& sign) {
  int starts[kNumMaskLen];
  int count = 0;
  for (int i = begin; i < end; i += mask_element_len(mask, i, end)) starts[count++] = i;
  for (int k = count - 1; k >= 0; --k)
    if (!match_element(mask, starts[k], mask_element_len(mask, starts[k], end), cur, sign, plan, false, true))
      return false;
  return true;
}

// Integer digits with the language's separators (required every three digits
// when the mask has separators), then the point and the decimals.
bool read_number(const MaskPlan& plan, Cursor& cur, Reading& r) {
  if (cur.pos < cur.end && is_digit(cur.text[cur.pos])) {
    if (!cur.digits(r.int_digits, r.n_int, plan.int_positions)) return false;
    if (plan.has_separators) {
      if (r.n_int > 3) return false;  // a missing separator
      while (cur.at(ctl.thousands_sep) && cur.end - cur.pos >= 4 && is_digit(cur.text[cur.pos + 1]) &&
             is_digit(cur.text[cur.pos + 2]) && is_digit(cur.text[cur.pos + 3]) &&
             !(cur.end - cur.pos > 4 && is_digit(cur.text[cur.pos + 4]))) {
        if (r.n_int + 3 > plan.int_positions) return false;
        std::memcpy(r.int_digits + r.n_int, cur.text + cur.pos + 1, 3);
        r.n_int += 3;
        cur.pos += 4;
      }
    }
  } else if (!(plan.point >= 0 && cur.at(ctl.decimal_point))) {
    return false;
  }
  if (plan.point >= 0 && cur.at(ctl.decimal_point)) {
    ++cur.pos;
    if (!cur.digits(r.dec_digits, r.n_dec, plan.dec_positions)) return false;
  }
  return r.n_int + r.n_dec > 0;
}

bool read_strict(const MaskPlan& plan, const char* mask, const char* text, int len, Reading& r) {
  const int tail = ut_trim_len(text, len);
  Cursor cur{text, 0, tail, tail};
  SignState sign;
  // Part 4 stands at the right edge: taken first, so that the fill after the
  // number cannot run into it.
  if (!match_backward(plan, mask, plan.part4_begin, plan.len, cur, sign)) return false;
  if (!match_forward(plan, mask, 0, plan.part1_end, true, cur, sign)) return false;
  cur.skip_fill(false);  // the alignment gap
  if (!match_forward(plan, mask, plan.part2_begin, plan.digits_begin, true, cur, sign)) return false;
  cur.skip_fill(plan.star_positions);
  if (plan.sign_form == kSignNone && cur.at('-')) {  // a floating minus
    sign.minus = true;
    ++cur.pos;
  }
  if (!read_number(plan, cur, r)) return false;
  cur.skip_fill(plan.star_positions);
  if (!match_forward(plan, mask, plan.digits_end, plan.part3_end, false, cur, sign)) return false;
  for (int i = cur.pos; i < cur.end; ++i)
    if (text[i] != ' ') return false;
  // A bracket closes the one that opened, and an open one must close.
  if (sign.close && sign.open != (sign.close == ')' ? '(' : '<')) return false;
  if (sign.open && !sign.close) return false;
  r.negative = sign.minus || sign.close;
  return true;
}

bool read_free(const MaskPlan& plan, const char* text, int len, Reading& r) {
  r = Reading{};
  Cursor cur{text, 0, len, len};
  cur.skip_fill(false);
  char lead = 0;
  if (cur.at('-') || cur.at('(') || cur.at('<')) {
    lead = text[cur.pos++];
    cur.skip_fill(false);
  }
  if (!(cur.pos < cur.end && (is_digit(text[cur.pos]) || text[cur.pos] == ctl.decimal_point))) return false;
  if (!cur.digits(r.int_digits, r.n_int, plan.int_positions)) return false;
  if (cur.at(ctl.decimal_point)) {
    ++cur.pos;
    if (!cur.digits(r.dec_digits, r.n_dec, plan.dec_positions)) return false;
  }
  if (r.n_int + r.n_dec == 0) return false;
  bool trailing_minus = false;
  if (!lead && cur.at('-')) {
    trailing_minus = true;
    ++cur.pos;
  } else if ((lead == '(' && cur.at(')')) || (lead == '<' && cur.at('>'))) {
    ++cur.pos;
  }
  cur.skip_fill(false);
  if (cur.pos != cur.end) return false;
  r.negative = lead != 0 || trailing_minus;
  return true;
}

// Upper and lower bounds of a kind (magnitudes; lower is the bound's size
// below zero).
void bounds_of(const cnv_num_area& a, unsigned __int128* upper, unsigned __int128* lower) {
  switch (a.kind) {
    case kNumSigned8: *upper = *lower = 127; return;
    case kNumUnsigned8: *upper = 255; *lower = 0; return;
    case kNumSigned16: *upper = *lower = 32767; return;
    case kNumUnsigned16: *upper = 65535; *lower = 0; return;
    case kNumSigned32: *upper = *lower = 2147483647; return;
    case kNumUnsigned32: *upper = 4294967295U; *lower = 0; return;
    case kNumPacked: *upper = kNum31Nines; *lower = a.is_signed ? kNum31Nines : 0; return;
    default: *upper = *lower = kNum31Nines; return;
  }
}

// The digits read as the element's value: status 1, or why not.
uint32_t value_of(const cnv_num_area& a, const Reading& r, NumValue* v) {
  int lead = 0;
  while (lead < r.n_int && r.int_digits[lead] == '0') ++lead;
  const int sig_int = r.n_int - lead;
  if (r.n_dec > a.decimals || sig_int > a.int_digits || sig_int + r.n_dec > 31) return kStatusTooBig;
  unsigned __int128 m = 0;
  for (int i = lead; i < r.n_int; ++i) m = m * 10 + (r.int_digits[i] - '0');
  for (int i = 0; i < r.n_dec; ++i) m = m * 10 + (r.dec_digits[i] - '0');
  int scale = r.n_dec;
  if (a.kind != kNumPackedScaled) {
    m *= num_pow10(a.decimals - r.n_dec);
    if (m > kNum31Nines) return kStatusTooBig;
    scale = a.decimals;
  }
  v->magnitude = m;
  v->negative = r.negative && m != 0;
  v->scale = scale;
  unsigned __int128 upper, lower;
  bounds_of(a, &upper, &lower);
  if (!v->negative && m > upper) return kStatusTooBig;
  if (v->negative && m > lower) return kStatusTooSmall;
  return kCnvOk;
}

bool fail(num_field& f, uint32_t status) {
  f.status = status;
  return false;
}

}  // namespace

bool num_etoi(num_field& f) {
  cnv_num_area& a = *f.area;
  if (a.kind < kNumSigned8 || a.kind > kNumPackedScaled) {
    sys_err("CVNUM.C", __LINE__, "cvnum.c, num_etoi entered default in switch");
    return fail(f, kStatusBadNumType);
  }
  if (!f.data) return fail(f, kStatusNoValueAddress);
  const char* text = f.display;
  const int len = f.display_size;
  if (ut_all_chr(text, ' ', len)) {
    if (a.stored_as_text) std::memset(f.data, ' ', f.stored_len);
    else if (a.null_check && f.null_value) std::memcpy(f.data, f.null_value, num_stored_len(a.kind, f.stored_len));
    else num_store_zero(a.kind, f.data, f.stored_len);
    return true;
  }
  MaskPlan plan;
  if (!plan_num_mask(a.mask, std::min<int>(a.mask_len, kNumMaskLen), a.right_aligned != 0, plan))
    return fail(f, kStatusBadNumMask);
  Reading r;
  if (!read_strict(plan, a.mask, text, len, r) && !read_free(plan, text, len, r)) return fail(f, kStatusNotNumber);
  NumValue v;
  if (const uint32_t status = value_of(a, r, &v); status != kCnvOk) return fail(f, status);
  if (!a.stored_as_text) return num_store(a.kind, v, f.data, f.stored_len) || fail(f, kStatusTooBig);
  uint8_t value[kPdMaxLen];
  if (!num_store(a.kind, v, value, f.stored_len)) return fail(f, kStatusTooBig);
  num_format_plain(value, f.stored_len, a.kind, a.decimals, reinterpret_cast<char*>(f.data), f.stored_len);
  a.zero_blank = f.text_zero_blank;
  return true;
}

void num_text_to_stored(const char* text, int length, uint8_t kind, uint8_t decimals, uint8_t* stored) {
  cnv_num_area a;
  num_mask_area(a, kind, static_cast<uint8_t>(std::clamp(std::max(31, length) - decimals, 0, 255)), decimals, 1,
                "-999999999999999.999999999999999");
  // stored may be the text itself: the reading is complete before anything
  // is stored.
  num_field f;
  f.area = &a;
  f.data = stored;
  f.stored_len = static_cast<uint16_t>(length);
  f.display = const_cast<char*>(text);
  f.display_size = static_cast<uint16_t>(length);
  if (!num_etoi(f)) num_store_zero(kind, stored, length);
}

void num_text_to_val(uint8_t* field, int length, uint8_t kind, uint8_t decimals) {
  num_text_to_stored(reinterpret_cast<const char*>(field), length, kind, decimals, field);
}

}  // namespace vorn
