#include "conversions/numeric_display.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "conversions/edit_mask.h"
#include "core/error_report.h"
#include "conversions/numeric_input.h"
#include "conversions/numeric_value.h"
#include "conversions/packed_decimal.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

// Room for a 60-character mask with its currency and sign texts and gaps.
constexpr int kLineMax = 160;

struct Line {
  char text[kLineMax];
  int n = 0;
  void put(char c) {
    if (n < kLineMax) text[n++] = c;
  }
  void put(const char* s, int k) {
    for (int i = 0; i < k; ++i) put(s[i]);
  }
  void blanks(int k) {
    for (int i = 0; i < k; ++i) put(' ');
  }
};

bool is_position(char c) { return c == '9' || c == '8' || c == '*' || c == '0'; }
bool is_sign_char(char c) { return c == '-' || c == '(' || c == ')' || c == '<' || c == '>'; }

// The characters of one mask part.
void put_part(Line& line, const char* mask, int begin, int end, bool negative, bool blank_when_positive,
              bool left_side, uint8_t currency_form) {
  for (int i = begin; i < end;) {
    const char c = mask[i];
    const int n = mask_element_len(mask, i, end);
    if (n == 2) {
      // "cr" shows the credit text for a negative value, "dr" the debit text;
      // the other text otherwise.
      const bool credit = (c == 'c') == negative;
      line.put(credit ? ctl.cr_text : ctl.dr_text, 2);
    } else if (c == '$') {
      const bool shown = currency_form != 2 || (left_side ? ctl.locale_flag == 0 : ctl.locale_flag == 1);
      if (shown) line.put(ctl.currency, ut_trim_len(ctl.currency, std::min<int>(ctl.currency_len, 3)));
    } else if (is_sign_char(c)) {
      if (negative) line.put(c);
      else if (blank_when_positive) line.put(' ');
    } else if (c != '_') {
      line.put(c);
    }
    i += n;
  }
}

// What a position shows without a digit; "9" shows nothing and is counted.
void put_fill(Line& field, char kind, int& dropped) {
  if (kind == '9') ++dropped;
  else field.put(kind == '8' ? ' ' : kind);
}

unsigned __int128 round_to_scale(unsigned __int128 magnitude, int drop) {
  if (drop > 38) return 0;
  const unsigned __int128 p = num_pow10(drop);
  unsigned __int128 q = magnitude / p;
  if ((magnitude % p) * 2 >= p) ++q;  // half away from zero, as the packed shift rounds
  return q;
}

// The magnitude's last count digits into out, the units last. Once what is
// left fits 64 bits the divisions are of 64 bits, which the compiler makes
// a multiplication; most values never need the 128-bit ones.
void write_digits(char* out, int count, unsigned __int128 m) {
  int i = count - 1;
  for (; i >= 0 && (m >> 64) != 0; --i) {
    out[i] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  }
  auto low = static_cast<uint64_t>(m);
  for (; i >= 0; --i) {
    out[i] = static_cast<char>('0' + static_cast<int>(low % 10));
    low /= 10;
  }
}

enum class Rendered { line, overflow, blank };

// The value (at most 31 digits) under the mask into line.
Rendered render(const cnv_num_area& a, const MaskPlan& plan, NumValue v, Line& line) {
  const char* mask = a.mask;
  if (v.scale > plan.dec_positions) {
    v.magnitude = round_to_scale(v.magnitude, v.scale - plan.dec_positions);
    v.scale = plan.dec_positions;
  }
  if (v.magnitude == 0) v.negative = false;
  const int sig = std::max({num_digit_count(v.magnitude), 1, v.scale});
  const int int_digits = sig - v.scale;
  if (int_digits > plan.int_positions) return Rendered::overflow;
  // The floating "-" needs a position beyond the value's integer digits; it
  // fills one from the right like a digit, so under a "0" run it takes the
  // place of a leading zero ("0.99" shows -0.50 as "-.50").
  const bool floating = v.negative && plan.sign_form == kSignNone;
  if (floating && plan.int_positions <= int_digits) return Rendered::overflow;
  const int zero_fill = floating ? std::min(plan.zero_int_positions, plan.int_positions - 1) : plan.zero_int_positions;
  const int shown_int = std::max(int_digits, zero_fill);
  if (a.zero_blank && v.magnitude == 0) return Rendered::blank;

  // The number's characters: the floating minus, the integer digits padded
  // to the zero run, the decimals.
  char text[kLineMax];
  int tn = 0;
  if (floating) text[tn++] = '-';
  for (int i = 0; i < shown_int - int_digits; ++i) text[tn++] = '0';
  char digits[kLineMax];
  write_digits(digits, sig, v.magnitude);
  std::memcpy(text + tn, digits, int_digits);
  tn += int_digits;

  Line field;
  int dropped = 0;
  int text_left = tn, positions_left = plan.int_positions, ti = 0;
  bool started = false;
  char kind = '9';
  const int int_end = plan.point >= 0 ? plan.point : plan.digits_end;
  for (int i = plan.digits_begin; i < int_end; ++i) {
    if (is_position(mask[i])) {
      kind = mask[i];
      if (text_left >= positions_left) {
        const char ch = text[ti++];
        field.put(ch);
        started = started || ch != '-';
        --text_left;
      } else {
        put_fill(field, kind, dropped);
      }
      --positions_left;
    } else if (started) {
      field.put(ctl.thousands_sep);
    } else {
      put_fill(field, kind, dropped);  // a separator before the digits shows its run's fill
    }
  }
  if (plan.point >= 0) {
    field.put(ctl.decimal_point);
    for (int j = 0; j < plan.dec_positions; ++j) {
      if (j < v.scale) field.put(digits[int_digits + j]);
      else put_fill(field, mask[plan.point + 1 + j], dropped);
    }
  }

  int sign_width = plan.leading_signs;
  const bool current = num_release_flags.current_alignment != 0;
  if (!current && v.negative && plan.sign_form == kSignNone) ++sign_width;
  if (current && v.negative && plan.sign_form != kSignNone) sign_width = 0;

  const bool right = a.right_aligned != 0, neg = v.negative;
  const bool new_masks = num_release_flags.new_masks != 0;
  put_part(line, mask, 0, plan.part1_end, neg, true, true, plan.currency_form);
  if (right && new_masks) {
    const int w = current || neg ? sign_width : 0;
    line.blanks(current ? dropped + w : dropped - std::min(w, dropped));
  }
  put_part(line, mask, plan.part2_begin, plan.digits_begin, neg, !right, true, plan.currency_form);
  if (right && !new_masks) line.blanks(dropped);
  line.put(field.text, field.n);
  put_part(line, mask, plan.digits_end, plan.part3_end, neg, right, false, plan.currency_form);
  if (!right) line.blanks(dropped);
  put_part(line, mask, plan.part4_begin, plan.len, neg, true, false, plan.currency_form);
  return Rendered::line;
}

bool fail_with(char* display, int size, uint32_t* status, uint32_t code) {
  std::memset(display, '?', size);
  *status = code;
  return false;
}

// The stored value (not a text) under the area's mask into the display.
bool display_stored(cnv_num_area& a, const uint8_t* stored, int stored_len, const uint8_t* null_value,
                    char* display, int size, uint32_t* status) {
  std::memset(display, ' ', size);
  if (a.null_check && null_value && num_is_null(a.kind, stored, null_value, stored_len)) return true;
  MaskPlan plan;
  if (!planned_num_mask(a.mask, std::min<int>(a.mask_len, kNumMaskLen), a.right_aligned != 0, plan))
    return fail_with(display, size, status, kStatusBadNumMask);
  NumValue v;
  if (!num_load(a.kind, stored, stored_len, a.decimals, plan.dec_positions, &v)) {
    sys_err("CVNUM.C", __LINE__, "num_itoe() - bad numeric kind %u", a.kind);
    return fail_with(display, size, status, kStatusBadNumType);
  }
  Line line;
  switch (render(a, plan, v, line)) {
    case Rendered::overflow: return fail_with(display, size, status, kStatusNumOverflow);
    case Rendered::blank: return true;
    case Rendered::line: break;
  }
  const int used = ut_trim_len(line.text, line.n);
  if (used > size) return fail_with(display, size, status, kStatusNumOverflow);
  std::memcpy(display, line.text, used);
  return true;
}

}  // namespace

bool num_itoe(num_field& f) {
  cnv_num_area& a = *f.area;
  if (!f.data) return fail_with(f.display, f.display_size, &f.status, kStatusNoValueAddress);
  if (f.address_mode == kAddressNoValue) {
    std::memset(f.display, ' ', f.display_size);
    return true;
  }
  if (!a.stored_as_text) return display_stored(a, f.data, f.stored_len, f.null_value, f.display, f.display_size, &f.status);
  // A number held as text is read into a private stored value; the field
  // itself is never written while it is displayed.
  uint8_t value[kPdMaxLen];
  num_text_to_stored(reinterpret_cast<const char*>(f.data), f.stored_len, a.kind, a.decimals, value);
  a.zero_blank = f.text_zero_blank;
  return display_stored(a, value, f.stored_len, f.null_value, f.display, f.display_size, &f.status);
}

void num_format_plain(const uint8_t* stored, int stored_len, uint8_t kind, uint8_t decimals, char* text, int width) {
  static const char* const kPlainMasks[] = {"999999999999999.999999999999999", "-999999999999999",
                                            "999999999999999"};
  for (const char* mask : kPlainMasks) {
    cnv_num_area a;
    uint32_t status = kCnvOk;
    if (!num_mask_area(a, kind, 0, decimals, 0, mask) ||
        !display_stored(a, stored, stored_len, nullptr, text, width, &status))
      continue;
    // A point without decimals goes, and nothing stands after the number.
    int last_digit = -1;
    for (int i = 0; i < width; ++i)
      if (text[i] >= '0' && text[i] <= '9') last_digit = i;
    for (int i = last_digit + 1; i < width; ++i) text[i] = ' ';
    return;
  }
  std::memset(text, '0', width);
}

void num_fmt_plain(uint8_t* field, int stored_len, int width, uint8_t kind, uint8_t decimals) {
  uint8_t value[kPdMaxLen];
  std::memcpy(value, field, num_stored_len(kind, stored_len));
  num_format_plain(value, stored_len, kind, decimals, reinterpret_cast<char*>(field), width);
}

}  // namespace vorn
