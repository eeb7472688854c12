// Date constants: the date part of cv_get_universal.
//
// A date constant is written as a 16-character date, two characters per
// element from century to hundredths ("20240229--------"). A constant with
// fewer elements than its field becomes, in the universal form, a binary
// date of just its elements; in the field's own form the missing elements
// take their first value (month and day 1, time 0) and the others are
// brought into their limits.
#include <cstring>

#include "core/control_block.h"
#include "conversions/date_conversion.h"
#include "conversions/date_internal.h"
#include "conversions/date_stored_forms.h"
#include "conversions/universal_value.h"

namespace vorn {

namespace {

constexpr char kUniversalMask[] = "~8Z~7Z~6Z~5Z~4Z~3Z~2Z~1Z";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for the commonest text, a day written CCYYMMDD with nothing but
// blanks after it.
bool day_digits_then_blanks(const char* text, int length) {
  if (length < 8) return false;
  for (int i = 0; i < 8; ++i)
    if (!is_digit(text[i])) return false;
  for (int i = 8; i < length; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// True when every pair of the text is two digits, "--", the element's
// absent mark, "nn" for the minutes or two blanks, digits do not come back
// after a gap, and nothing but blanks follows the 16 characters.
bool readable_date_text(const char* text, int length) {
  if (day_digits_then_blanks(text, length)) return true;
  for (int i = 16; i < length; ++i)
    if (text[i] != ' ') return false;
  bool seen = false, gap = false;
  for (int e = kCentury; e >= kHundredths; --e) {
    const int at = 2 * (8 - e);
    const char a = at < length ? text[at] : ' ';
    const char b = at + 1 < length ? text[at + 1] : ' ';
    if (is_digit(a) && is_digit(b)) {
      if (gap) return false;
      seen = true;
      continue;
    }
    const char* mark = ctl.date_letters + at;
    auto same = [](char x, char y) { return (x | 0x20) == (y | 0x20); };
    const bool absent = (a == '-' && b == '-') || (a == ' ' && b == ' ') ||
                        (e == kMinute && same(a, 'n') && same(b, 'n')) || (same(a, mark[0]) && same(b, mark[1]));
    if (!absent) return false;
    gap |= seen;
  }
  return true;
}

// Brings the field's elements into their limits; a missing month or day
// becomes 1 and a missing time element 0.
void clamp_to_field(int8_t* d, int hi, int lo) {
  auto clamp = [&](int e, int low, int high) {
    if (!range_holds(hi, lo, e)) return;
    int8_t& v = date_elem(d, e);
    if (v < low) v = static_cast<int8_t>(low);
    else if (v > high) v = static_cast<int8_t>(high);
  };
  clamp(kMonth, 1, 12);
  clamp(kDay, 1, days_in_month(date_full_year(d, hi), date_elem(d, kMonth) < 1 ? 1 : date_elem(d, kMonth)));
  clamp(kHour, 0, 23);
  clamp(kMinute, 0, 59);
  clamp(kSecond, 0, 59);
  clamp(kHundredths, 0, 99);
}

}  // namespace

bool universal_date(universal_field& f, int keep_type, Pool* pool) {
  cnv_date_area& a = *f.date;
  const int size = f.display_size();
  if (!readable_date_text(f.display, size)) return false;
  date_desc text;
  text.type = kDateText16;
  text.data = const_cast<char*>(f.display);  // read only
  text.length = static_cast<uint16_t>(size);
  ntos_date15(&text);  // an inexact text (short, blank pairs) is still read as far as it goes
  int8_t date[8];
  std::memcpy(date, text.date, sizeof date);

  const bool special = date_is_null(date) || date_is_zero(date);
  const bool fewer = !special && (text.hi < a.hi || text.lo > a.lo);
  if (fewer && !keep_type) {
    // A binary date of the constant's own elements.
    const int hi = text.hi, lo = text.lo;
    std::memset(a.stored_mask, ' ', sizeof a.stored_mask);
    std::memcpy(a.stored_mask, kUniversalMask + 3 * (8 - hi), static_cast<size_t>(3 * (hi - lo + 1)));
    a.stored_mask_len = static_cast<uint8_t>(3 * (hi - lo + 1));
    a.stored_julian = 0;
    a.stored_h24 = 1;
    a.hi = static_cast<uint8_t>(hi);
    a.lo = static_cast<uint8_t>(lo);
    f.type = kDateBinary;
    f.stored_len = static_cast<uint16_t>((hi >= kDay ? 4 : 0) + (lo <= kHour ? 4 : 0));
  } else if (fewer && !date_is_zero(date)) {
    clamp_to_field(date, a.hi, a.lo);
  }

  uint8_t* value = universal_memory(f.stored_len, pool);
  if (!value) return false;
  date_desc stored;
  dat_stored_desc(&stored, a, f.type, f.stored_len, value);
  std::memcpy(stored.date, date, sizeof date);
  f.value = value;
  return cv_ston_date(&stored);
}

}  // namespace vorn
