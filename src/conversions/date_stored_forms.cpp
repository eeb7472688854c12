// Binary, packed and 16-character dates, the checks shared by the readings,
// and the dispatch by storage type. Character dates are in date_character.cpp.
#include "conversions/date_stored_forms.h"

#include <cctype>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/date_mask.h"
#include "core/error_report.h"
#include "conversions/packed_decimal.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

bool usable(int8_t v, int low, int high) { return v >= low && v <= high; }

// A 16-character or binary value's element is used when it lies in the range.
bool all_in_range(const int8_t* d, int hi, int lo, int8_t value) {
  for (int e = lo; e <= hi && e > 0; ++e)
    if (date_elem(d, e) != value) return false;
  return true;
}

// Century, year, month and day of the range present and forming a date.
bool calendar_elements_valid(const int8_t* d, int hi, int lo) {
  if (range_holds(hi, lo, kCentury) && !usable(date_elem(d, kCentury), 0, 99)) return false;
  if (range_holds(hi, lo, kYear) && !usable(date_elem(d, kYear), 0, 99)) return false;
  const int year = date_full_year(d, hi);
  if (range_holds(hi, lo, kMonth) && !usable(date_elem(d, kMonth), 1, 12)) return false;
  if (range_holds(hi, lo, kDay)) {
    const int month = range_holds(hi, lo, kMonth) ? date_elem(d, kMonth) : 0;
    if (!usable(date_elem(d, kDay), 1, static_cast<int>(days_in_month(year, month)))) return false;
  }
  return true;
}

// Hour (0-24), minute, second and hundredths of the range present.
bool time_elements_valid(const int8_t* d, int hi, int lo) {
  static constexpr int kHigh[5] = {0, 99, 59, 59, 24};
  for (int e = kHundredths; e <= kHour; ++e)
    if (range_holds(hi, lo, e) && !usable(date_elem(d, e), 0, kHigh[e])) return false;
  return true;
}

}  // namespace

// ---- checks shared by character and packed readings ----

bool finish_date_reading(date_desc* desc, const DateReading& r) {
  int8_t* d = desc->date;
  const int hi = desc->hi, lo = desc->lo;
  if (r.julian_token && r.julian == 0) date_elem(d, kMonth) = date_elem(d, kDay) = 0;
  if (all_in_range(d, hi, lo, kDateAbsent)) {
    date_set_null(d);
    return true;
  }
  if (all_in_range(d, hi, lo, 0)) {
    date_set_zero(d);
    return true;
  }
  if (range_holds(hi, lo, kCentury) && !r.century_token)
    date_elem(d, kCentury) = static_cast<int8_t>(current_year() / 100);
  if (range_holds(hi, lo, kCentury) && date_elem(d, kCentury) < 0) return false;
  if (range_holds(hi, lo, kYear) && date_elem(d, kYear) < 0) return false;
  const int year = date_full_year(d, hi);
  if (r.julian_token && r.julian > 0) {
    if (r.julian > days_before_month(year, 13)) return false;
    const int month = month_of_day_of_year(year, r.julian);
    date_elem(d, kMonth) = static_cast<int8_t>(month);
    date_elem(d, kDay) = static_cast<int8_t>(r.julian - days_before_month(year, month));
  }
  const int8_t month = date_elem(d, kMonth);
  if (range_holds(hi, lo, kMonth) && month != kDateAbsent && !usable(month, 1, 12)) return false;
  const int8_t day = date_elem(d, kDay);
  if (range_holds(hi, lo, kDay) && day != kDateAbsent && !usable(day, 1, days_in_month(year, month))) return false;
  int8_t& hour = date_elem(d, kHour);
  if (range_holds(hi, lo, kHour) && hour != kDateAbsent) {
    if (r.ampm) {
      if (!usable(hour, 1, 12)) return false;
      if (r.pm && hour != 12) hour = static_cast<int8_t>(hour + 12);
      if (!r.pm && hour == 12) hour = 0;
    } else if (!usable(hour, 0, 24)) {
      return false;
    }
  }
  for (int e : {kMinute, kSecond}) {
    const int8_t v = date_elem(d, e);
    if (range_holds(hi, lo, e) && v != kDateAbsent && !usable(v, 0, 59)) return false;
  }
  return true;
}

// ---- binary: types 6 and 7 ----

int32_t binary_date_word(int full_year, int day_of_year) {
  const int32_t n = date_day_number(full_year, day_of_year);
  return n > 0 ? n - kBinaryDayOffset : n;
}

bool binary_word_date(int32_t w, int* full_year, int* day_of_year) {
  // Three words the arithmetic below gets wrong, read as what they stand for.
  switch (w) {
    case 730115: *full_year = 1999; *day_of_year = 365; return true;
    case 657432: *full_year = 1801; *day_of_year = 1; return true;
    case 693956: *full_year = 1901; *day_of_year = 1; return true;
    default: break;
  }
  // Range-checked before the arithmetic: a word read from a file may be
  // anything, and no year above 9999 has a word.
  if (w < 0 || w > binary_date_word(9999, 365)) return false;
  const int32_t v = w + 369;
  int y = 400 * (v / 146097) + 100 * ((v % 146097) / 36524) + 4 * ((v % 146097 % 36524) / 1461);
  int r = v % 146097 % 36524 % 1461;
  if (r > 365) {
    r -= 366;
    y += r / 365 + 1;
    r %= 365;
  }
  if (y > 9999 || r + 1 > days_before_month(y, 13)) return false;
  *full_year = y;
  *day_of_year = r + 1;
  return true;
}

namespace {

// Where the words of a binary date stand: offsets of the date and time
// words, -1 for none.
struct BinaryWords {
  int date_at = -1;
  int time_at = -1;
};

BinaryWords binary_words(const date_desc* desc) {
  BinaryWords w;
  const int hi = desc->hi, lo = desc->lo;
  if (hi >= kDay || desc->length > 4) {
    w.date_at = 0;
    if ((lo > 0 && lo <= kHour) || desc->length > 4) w.time_at = desc->length >= 8 ? 4 : -1;
  } else {
    w.time_at = 0;
  }
  return w;
}

// The time word of a date and time: -1 when the hour is absent; minutes,
// seconds and hundredths absent under a present hour count as 0. False for
// an unknown or impossible element.
bool time_word(const int8_t* d, int hi, int lo, int32_t* word) {
  if (range_holds(hi, lo, kHour) && date_elem(d, kHour) == kDateAbsent) {
    *word = -1;
    return true;
  }
  static constexpr int kHigh[5] = {0, 99, 59, 59, 24};
  int32_t part[5] = {0, 0, 0, 0, 0};
  for (int e = kHundredths; e <= kHour; ++e) {
    if (!range_holds(hi, lo, e) || (e != kHour && date_elem(d, e) == kDateAbsent)) continue;
    if (!usable(date_elem(d, e), 0, kHigh[e])) return false;
    part[e] = date_elem(d, e);
  }
  *word = ((part[kHour] * 60 + part[kMinute]) * 60 + part[kSecond]) * 100 + part[kHundredths];
  return true;
}

}  // namespace

bool ston_bin_date(date_desc* desc) {
  if (desc->length < 4) return false;
  const int8_t* d = desc->date;
  const int hi = desc->hi, lo = desc->lo;
  const BinaryWords words = binary_words(desc);
  int32_t date_word = 0, time = 0;
  if (date_is_null(d)) {
    date_word = time = -1;
  } else if (!date_is_zero(d)) {
    // Absent or unknown calendar elements have no binary form: refuse them.
    // Only a date and time may leave its hour absent (time word -1).
    if (!calendar_elements_valid(d, hi, lo)) return false;
    if (hi < kDay && !time_elements_valid(d, hi, lo)) return false;
    if (!time_word(d, hi, lo, &time)) return false;
    const int day_of_year = date_day_of_year(d, hi, lo);
    if (desc->type == kDateBinaryJulian) {
      // With the century in the range the word holds the full year (century
      // 0 standing for 2000, as in the day numbering); without it the year.
      const int year = hi >= kCentury ? date_full_year(d, hi) : (hi >= kYear ? date_elem(d, kYear) : 0);
      date_word = year * 1000 + day_of_year;
    } else {
      date_word = binary_date_word(date_full_year(d, hi), day_of_year);
    }
  }
  uint8_t* out = static_cast<uint8_t*>(desc->data);
  if (words.date_at >= 0) put_i32(out, static_cast<size_t>(words.date_at), date_word);
  if (words.time_at >= 0) put_i32(out, static_cast<size_t>(words.time_at), time);
  return true;
}

bool ntos_bin_date(date_desc* desc) {
  if (desc->length < 4) return false;
  const uint8_t* in = static_cast<const uint8_t*>(desc->data);
  int8_t* d = desc->date;
  if (get_i32(in, 0) == -1) {
    date_set_null(d);
    return true;
  }
  const BinaryWords words = binary_words(desc);
  const int32_t date_word = words.date_at >= 0 ? get_i32(in, static_cast<size_t>(words.date_at)) : 0;
  const int32_t time = words.time_at >= 0 ? get_i32(in, static_cast<size_t>(words.time_at)) : 0;
  if (date_word == 0 && time == 0) {
    date_set_zero(d);
    return true;
  }
  date_set_absent(d);
  if (words.date_at >= 0) {
    int year, day_of_year;
    if (desc->type == kDateBinaryJulian) {
      if (date_word < 0 || date_word > 9999999) return false;
      year = date_word / 1000;
      day_of_year = date_word % 1000;
      if (day_of_year < 1 || day_of_year > days_before_month(year, 13)) return false;
    } else if (!binary_word_date(date_word, &year, &day_of_year)) {
      return false;
    }
    const int month = month_of_day_of_year(year, day_of_year);
    date_elem(d, kCentury) = static_cast<int8_t>(year / 100);
    date_elem(d, kYear) = static_cast<int8_t>(year % 100);
    date_elem(d, kMonth) = static_cast<int8_t>(month);
    date_elem(d, kDay) = static_cast<int8_t>(day_of_year - days_before_month(year, month));
  }
  if (words.time_at >= 0 && time != -1) {
    if (time < 0) return false;
    const int32_t hour = time / 360000;
    if (hour > 23) return false;
    date_elem(d, kHour) = static_cast<int8_t>(hour);
    date_elem(d, kMinute) = static_cast<int8_t>(time / 6000 % 60);
    date_elem(d, kSecond) = static_cast<int8_t>(time / 100 % 60);
    date_elem(d, kHundredths) = static_cast<int8_t>(time % 100);
  }
  return true;
}

// ---- packed: types 9 and 10 ----

namespace {

// Digits a token contributes to a packed date.
int packed_digits(const DateToken& t) {
  switch (t.kind) {
    case DateTokenKind::element:
    case DateTokenKind::month_abbrev:
    case DateTokenKind::month_name: return 2;
    case DateTokenKind::julian: return 3;
    default: return 0;
  }
}

int mask_packed_digits(const date_desc* desc) {
  int total = 0;
  DateToken t;
  for (int mp = 0; mp < desc->mask_len; mp += t.length) {
    date_mask_token(desc->mask, desc->mask_len, mp, false, &t);
    total += packed_digits(t);
  }
  return total;
}

int digit_at(const uint8_t* value, int k) { return k % 2 == 0 ? value[k / 2] >> 4 : value[k / 2] & 0x0F; }

}  // namespace

bool ston_pd_date(date_desc* desc) {
  const int len = desc->length;
  if (len < 1 || len > kPdMaxLen) return false;
  uint8_t* out = static_cast<uint8_t*>(desc->data);
  const int8_t* d = desc->date;
  if (date_is_null(d)) return pd_from_int128(out, len, -1);
  __int128 value = 0;
  if (!date_is_zero(d)) {
    const int hi = desc->hi, lo = desc->lo;
    // Absent or unknown elements have no packed form: refuse them.
    if (!calendar_elements_valid(d, hi, lo) || !time_elements_valid(d, hi, lo)) return false;
    int count = 0;
    DateToken t;
    for (int mp = 0; mp < desc->mask_len; mp += t.length) {
      date_mask_token(desc->mask, desc->mask_len, mp, false, &t);
      const int digits = packed_digits(t);
      if (digits == 0) continue;
      int v;
      if (t.kind == DateTokenKind::julian) v = date_day_of_year(d, hi, lo);
      else if (t.kind == DateTokenKind::element) v = date_elem(d, t.element);
      else v = date_elem(d, kMonth);
      if (v < 0) return false;  // an element outside the range
      count += digits;
      if (count > pd_digit_count(len)) {
        sys_err("CVDAT", __LINE__, "add_digits() - bad number of digits");
        return false;
      }
      value = value * (digits == 3 ? 1000 : 100) + v;
    }
  }
  return pd_from_int128(out, len, value);
}

bool ntos_pd_date(date_desc* desc) {
  const int len = desc->length;
  if (len < 1 || len > kPdMaxLen) return false;
  const uint8_t* in = static_cast<const uint8_t*>(desc->data);
  int8_t* d = desc->date;
  const int capacity = pd_digit_count(len);
  bool all_zero = true;
  for (int k = 0; k < capacity; ++k) {
    const int digit = digit_at(in, k);
    if (digit > 9) return false;
    all_zero &= digit == 0;
  }
  if (pd_is_negative(in, len)) {
    if (pd_to_int128(in, len) != -1) return false;
    date_set_null(d);
    return true;
  }
  if (all_zero) {
    date_set_zero(d);
    return true;
  }
  const int total = mask_packed_digits(desc);
  if (total > capacity) return false;
  date_set_absent(d);
  DateReading reading;
  int k = capacity - total;  // leading digits the mask does not use
  DateToken t;
  for (int mp = 0; mp < desc->mask_len; mp += t.length) {
    date_mask_token(desc->mask, desc->mask_len, mp, false, &t);
    const int digits = packed_digits(t);
    int v = 0;
    for (int i = 0; i < digits; ++i) v = v * 10 + digit_at(in, k++);
    switch (t.kind) {
      case DateTokenKind::element:
        date_elem(d, t.element) = static_cast<int8_t>(v);
        reading.century_token |= t.element == kCentury;
        break;
      case DateTokenKind::julian:
        if (v < 1 || v > 366) return false;
        reading.julian_token = true;
        reading.julian = v;
        break;
      case DateTokenKind::month_abbrev:
      case DateTokenKind::month_name:
        date_elem(d, kMonth) = static_cast<int8_t>(v);
        break;
      default:
        break;
    }
  }
  return finish_date_reading(desc, reading);
}

// ---- sixteen characters: type 15 ----

bool ston_date15(date_desc* desc) {
  char* out = static_cast<char*>(desc->data);
  const int len = desc->length;
  std::memset(out, ' ', static_cast<size_t>(len));
  const int8_t* d = desc->date;
  if (date_is_null(d)) return true;
  const bool zero = date_is_zero(d);
  char text[16];
  for (int e = kCentury; e >= kHundredths; --e) {
    char* pair = text + 2 * (8 - e);
    const int8_t v = date_elem(d, e);
    if (zero) {
      std::memcpy(pair, "00", 2);
    } else if (!range_holds(desc->hi, desc->lo, e) || v == kDateAbsent) {
      std::memcpy(pair, "--", 2);
    } else if (usable(v, 0, 99)) {
      pair[0] = static_cast<char>('0' + v / 10);
      pair[1] = static_cast<char>('0' + v % 10);
    } else {
      return false;  // unknown, or no element value at all
    }
  }
  std::memcpy(out, text, static_cast<size_t>(len < 16 ? len : 16));
  return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class PairKind { digits, absent };

// One pair of a 16-character date: its value, or absent; `inexact` is set
// for a half-read pair or one that is neither digits nor an absent form.
PairKind read_pair16(const char* p, int element, int* value, bool* inexact) {
  const char* mark = ctl.date_letters + 2 * (8 - element);
  auto eq = [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); };
  if (is_digit(p[0]) && is_digit(p[1])) {
    *value = (p[0] - '0') * 10 + (p[1] - '0');
    return PairKind::digits;
  }
  if (is_digit(p[0]) || is_digit(p[1])) {
    *value = is_digit(p[0]) ? (p[0] - '0') * 10 : p[1] - '0';
    *inexact = true;
    return PairKind::digits;
  }
  const bool minutes_n = element == kMinute && eq(p[0], 'n') && eq(p[1], 'n');
  if (!(p[0] == '-' && p[1] == '-') && !minutes_n && !(eq(p[0], mark[0]) && eq(p[1], mark[1]))) *inexact = true;
  return PairKind::absent;
}

// True when the 16 characters are eight digits followed by blanks.
bool day_digits_only(const char* text) {
  for (int i = 0; i < 8; ++i)
    if (!is_digit(text[i])) return false;
  for (int i = 8; i < 16; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// Brings month, day, hour, minute and second into their limits; true when
// something had to change.
bool clamp_elements(int8_t* d) {
  bool changed = false;
  auto clamp = [&](int e, int low, int high) {
    int8_t& v = date_elem(d, e);
    if (v == kDateAbsent) return;
    const int8_t c = static_cast<int8_t>(v < low ? low : v > high ? high : v);
    changed |= c != v;
    v = c;
  };
  clamp(kMonth, 1, 12);
  const int8_t century = date_elem(d, kCentury), year = date_elem(d, kYear);
  const int full_year = year < 0 ? 2000 : century <= 0 ? 2000 + year : century * 100 + year;
  clamp(kDay, 1, days_in_month(full_year, date_elem(d, kMonth)));
  clamp(kHour, 0, 23);
  clamp(kMinute, 0, 59);
  clamp(kSecond, 0, 59);
  return changed;
}

}  // namespace

bool ntos_date15(date_desc* desc) {
  char text[16];
  const int len = desc->length;
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, desc->data, static_cast<size_t>(len < 16 ? len : 16));
  int8_t* d = desc->date;
  if (ut_all_chr(text, ' ', 16)) {
    date_set_null(d);
    desc->hi = kCentury;
    desc->lo = kHundredths;
    return true;
  }
  bool inexact = len < 16;
  int hi = 0, lo = 0;
  bool gap = false;  // an absent pair followed the range
  bool all_zero = true;
  date_set_absent(d);
  // The commonest text, a day written CCYYMMDD and nothing after it, read
  // without looking at the absent pairs one by one.
  // Its blank time pairs are absent, inexact unless the language's letters
  // for them are blanks, as read_pair16 has them.
  if (day_digits_only(text)) {
    for (int e = kCentury; e >= kDay; --e) {
      const char* p = text + 2 * (8 - e);
      date_elem(d, e) = static_cast<int8_t>((p[0] - '0') * 10 + (p[1] - '0'));
      all_zero &= p[0] == '0' && p[1] == '0';
    }
    hi = kCentury;
    lo = kDay;
    if (!ut_all_chr(ctl.date_letters + 2 * (8 - kHour), ' ', 8)) inexact = true;
  }
  for (int e = hi == 0 ? kCentury : kHundredths - 1; e >= kHundredths; --e) {
    int v = 0;
    if (read_pair16(text + 2 * (8 - e), e, &v, &inexact) == PairKind::absent) {
      gap |= hi != 0;
      continue;
    }
    date_elem(d, e) = static_cast<int8_t>(v);
    all_zero &= v == 0;
    if (gap) {
      inexact = true;  // keeps its value, outside the range
    } else {
      if (hi == 0) hi = e;
      lo = e;
    }
  }
  if (hi == 0) {
    date_set_null(d);
    desc->hi = kCentury;
    desc->lo = kHundredths;
    return !inexact;
  }
  desc->hi = static_cast<uint8_t>(hi);
  desc->lo = static_cast<uint8_t>(lo);
  if (all_zero) {
    // A text of zeros is the zero date, as the writing gives it.
    date_set_zero(d);
    return !inexact;
  }
  if (clamp_elements(d)) inexact = true;
  return !inexact;
}

// ---- dispatch ----

bool cv_ntos_date(date_desc* desc) {
  if (!desc->data) return false;
  switch (desc->type) {
    case kDateCharJulian:
    case kDateChar: return ntos_date(desc);
    case kDateBinaryJulian:
    case kDateBinary: return ntos_bin_date(desc);
    case kDatePackedJulian:
    case kDatePacked: return ntos_pd_date(desc);
    case kDateText16: return ntos_date15(desc);
    default:
      sys_err("CVDAT", __LINE__, "cv_ntos_date() - bad storage type");
      return false;
  }
}

bool cv_ston_date(date_desc* desc) {
  if (!desc->data) return false;
  switch (desc->type) {
    case kDateCharJulian:
    case kDateChar: return ston_date(desc);
    case kDateBinaryJulian:
    case kDateBinary: return ston_bin_date(desc);
    case kDatePackedJulian:
    case kDatePacked: return ston_pd_date(desc);
    case kDateText16: return ston_date15(desc);
    default:
      sys_err("CVDAT", __LINE__, "cv_ston_date() - bad storage type");
      return false;
  }
}

int32_t cv_day_of_year(const date_desc* desc, int julian) {
  const int8_t* d = desc->date;
  if (date_is_null(d)) return -1;
  if (date_is_zero(d)) return 0;
  const int hi = desc->hi;
  if ((hi >= kCentury && !usable(date_elem(d, kCentury), 0, 99)) || !usable(date_elem(d, kYear), 0, 99) ||
      !usable(date_elem(d, kMonth), 1, 12) || !usable(date_elem(d, kDay), 1, 31))
    return -1;
  const int year = date_full_year(d, hi);
  const int day_of_year = days_before_month(year, date_elem(d, kMonth)) + date_elem(d, kDay);
  return julian ? day_of_year : date_day_number(year, day_of_year);
}

// ---- value descriptors

void mc_desc15(date_desc* desc, void* address, uint16_t length) {
  desc->length = length;
  desc->data = address;
  desc->type = kDateText16;
}

bool mc_date_desc(date_desc* desc, void* address) {
  desc->length = 8;
  desc->data = address;
  desc->hi = 8;
  desc->lo = 1;
  desc->type = kDateBinary;
  desc->julian = 0;
  return cv_ntos_date(desc);
}

}  // namespace vorn
