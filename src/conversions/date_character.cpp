// Character dates (types 3 and 4) and display text: the text is laid out by
// the compiled mask, token by token.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "core/control_block.h"
#include "conversions/date_mask.h"
#include "conversions/date_stored_forms.h"
#include "core/error_report.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

constexpr int kNameWidth = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

const char* absent_mark(int element) { return ctl.date_letters + 2 * (8 - element); }

bool equal_ignoring_case(const char* a, const char* b, int len) {
  for (int i = 0; i < len; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Two characters of an element: its absent mark or two blanks (absent), or
// two digits with optional surrounding blanks.
bool read_pair(const char* p, int element, int* value) {
  if ((p[0] == ' ' && p[1] == ' ') || std::memcmp(p, absent_mark(element), 2) == 0) {
    *value = kDateAbsent;
    return true;
  }
  if (is_digit(p[0]) && is_digit(p[1])) *value = (p[0] - '0') * 10 + (p[1] - '0');
  else if (p[0] == ' ' && is_digit(p[1])) *value = p[1] - '0';
  else if (is_digit(p[0]) && p[1] == ' ') *value = p[0] - '0';
  else return false;
  return true;
}

// A number of up to `width` digits with optional surrounding blanks.
bool read_number(const char* p, int width, int* value) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  if (i == width || !is_digit(p[i])) return false;
  int v = 0;
  while (i < width && is_digit(p[i])) v = v * 10 + (p[i++] - '0');
  while (i < width && p[i] == ' ') ++i;
  if (i != width) return false;
  *value = v;
  return true;
}

// Index 1..count of the name (compared without regard to case over its own
// length) that the text starts with; 0 when none fits.
int find_name(const char* text, int left, const char* names, int name_width, const uint16_t* lens, int count) {
  for (int i = 1; i <= count; ++i) {
    const int n = lens ? lens[i] : ut_trim_len(names + i * name_width, name_width);
    if (n > 0 && n <= left && equal_ignoring_case(text, names + i * name_width, n)) return i;
  }
  return 0;
}

// Index 1..count of the name that, blank-padded to 10, equals the next 10
// characters (as many as are left).
int find_padded_name(const char* text, int left, const char* names, int count) {
  const int n = left < kNameWidth ? left : kNameWidth;
  for (int i = 1; i <= count; ++i)
    if (equal_ignoring_case(text, names + i * kNameWidth, n)) return i;
  return 0;
}

// How many characters a full name takes when read, and its index (0: none).
int read_full_name(const date_desc* desc, const char* text, int left, const char* names, const uint16_t* lens,
                   int count, int* index) {
  if (desc->display_side) {
    *index = find_padded_name(text, left, names, count);
    return left < kNameWidth ? left : kNameWidth;
  }
  *index = find_name(text, left, names, kNameWidth, lens, count);
  const int taken = *index ? lens[*index] : kNameWidth;
  return taken < left ? taken : left;
}

}  // namespace

bool ntos_date(date_desc* desc) {
  const char* text = static_cast<const char*>(desc->data);
  const int len = desc->length;
  int8_t* date = desc->date;
  if (ut_all_chr(text, ' ', len)) {
    date_set_null(date);
    return true;
  }
  date_set_absent(date);
  DateReading reading;
  int pos = 0;
  const auto tokens = date_mask_tokens(desc->mask, desc->mask_len);
  for (const DateToken& t : *tokens) {
    if (pos >= len) {
      // The text ended: what is left of the mask must be blank.
      if (t.kind != DateTokenKind::literal || !ut_all_chr(t.text, ' ', t.text_len)) return false;
      continue;
    }
    const char* p = text + pos;
    const int left = len - pos;
    switch (t.kind) {
      case DateTokenKind::element: {
        if (left < 2) {
          sys_err("CVDAT", __LINE__, "cv_ntos_date() - bad raw length");
          return false;
        }
        int v;
        if (!read_pair(p, t.element, &v)) return false;
        date_elem(date, t.element) = static_cast<int8_t>(v);
        if (t.element == kCentury) reading.century_token = true;
        pos += 2;
        break;
      }
      case DateTokenKind::ampm: {
        if (left < 2) return false;
        const char both[2] = {upper(p[0]), upper(p[1])};
        if (std::memcmp(both, ctl.ampm_letters, 2) == 0) reading.pm = false;
        else if (std::memcmp(both, ctl.ampm_letters + 2, 2) == 0) reading.pm = true;
        else return false;
        reading.ampm = true;
        pos += 2;
        break;
      }
      case DateTokenKind::day_abbrev:
        if (left < 3) return false;
        pos += 3;
        break;
      case DateTokenKind::julian: {
        if (left < 3) return false;
        reading.julian_token = true;
        int v;
        if (std::memcmp(p, ctl.julian_letters, 3) == 0 || ut_all_chr(p, ' ', 3)) reading.julian = -1;
        else if (read_number(p, 3, &v) && v <= 366) reading.julian = v;
        else return false;
        pos += 3;
        break;
      }
      case DateTokenKind::month_abbrev: {
        if (left < 3) return false;
        const int m = find_name(p, 3, &ctl.month_abbrevs[0][0], 3, nullptr, 12);
        date_elem(date, kMonth) = m ? static_cast<int8_t>(m) : kDateAbsent;
        pos += 3;
        break;
      }
      case DateTokenKind::month_name: {
        int m;
        pos += read_full_name(desc, p, left, &ctl.month_names[0][0], ctl.month_name_lens, 12, &m);
        date_elem(date, kMonth) = m ? static_cast<int8_t>(m) : kDateAbsent;
        break;
      }
      case DateTokenKind::day_name: {
        int ignored;
        pos += read_full_name(desc, p, left, &ctl.weekday_names[0][0], ctl.weekday_name_lens, 7, &ignored);
        break;
      }
      case DateTokenKind::suffix:
        if (left < 2) return false;
        pos += 2;
        break;
      case DateTokenKind::literal:
        if (left < t.text_len || std::memcmp(p, t.text, static_cast<size_t>(t.text_len)) != 0) return false;
        pos += t.text_len;
        break;
      default:
        sys_err("CVDAT", __LINE__, "cv_ntos_date() - bad mask token");
        return false;
    }
  }
  if (pos < len && !ut_all_chr(text + pos, ' ', len - pos)) return false;
  return finish_date_reading(desc, reading);
}

namespace {

// Output of a writing: everything beyond the field's length is cut.
struct DateWriter {
  char* out;
  int len;
  int pos = 0;

  void put(const char* s, int n) {
    for (int i = 0; i < n && pos < len; ++i) out[pos++] = s[i];
  }
  void fill(char c, int n) {
    for (int i = 0; i < n && pos < len; ++i) out[pos++] = c;
  }
  // A name in the token's case, blank-padded to width.
  void put_case(char letter_case, const char* s, int n, int width) {
    char buf[kNameWidth];
    const int copied = cpy_case(letter_case, buf, width < n ? width : n, s, n);
    put(buf, copied);
    fill(' ', width - copied);
  }
};

enum class NameState { present, zero, absent, unknown };

bool is_unknown(int8_t v) { return v == kDateUnknown; }

// The calendar view of the date that names, suffixes and Julian days need:
// the full year and day of the year, when year, month and day are usable.
NameState calendar_of(const date_desc* desc, int* day_of_year, int32_t* day_number) {
  const int8_t* d = desc->date;
  if (date_is_zero(d)) return NameState::zero;
  const int hi = desc->hi;
  const int8_t c = hi >= kCentury ? date_elem(d, kCentury) : 0;
  const int8_t y = date_elem(d, kYear), m = date_elem(d, kMonth), day = date_elem(d, kDay);
  if (is_unknown(c) || is_unknown(y) || is_unknown(m) || is_unknown(day)) return NameState::unknown;
  if (c < 0 || y < 0 || y > 99 || m < 1 || m > 12 || day < 1 || day > 31) return NameState::absent;
  const int full_year = date_full_year(d, hi);
  *day_of_year = days_before_month(full_year, m) + day;
  *day_number = date_day_number(full_year, *day_of_year);
  return NameState::present;
}

const char* suffix_of(int value) {
  const int tens = value % 100;
  if (tens >= 4 && tens <= 20) return "TH";
  switch (value % 10) {
    case 1: return "ST";
    case 2: return "ND";
    case 3: return "RD";
    default: return "TH";
  }
}

// An element or Julian value with its fill.
// Zero fill pads with zeros to the digits, a fixed width with blanks before
// the number, otherwise the number takes its own width (printf's %0*d, %*d
// and %d, without its cost: a date is written for every line of a report).
void put_number(DateWriter* w, int value, int digits, char fill, bool fixed) {
  char number[16];
  const int length = static_cast<int>(std::to_chars(number, number + sizeof number, value).ptr - number);
  const int padding = fill == 'Z' || fixed ? std::max(digits - length, 0) : 0;
  const int sign = fill == 'Z' && value < 0 ? 1 : 0;  // zeros go after the sign
  w->put(number, sign);
  w->fill(fill == 'Z' ? '0' : ' ', padding);
  w->put(number + sign, length - sign);
}

}  // namespace

bool ston_date(date_desc* desc) {
  char* out = static_cast<char*>(desc->data);
  std::memset(out, ' ', desc->length);
  const int8_t* d = desc->date;
  const bool fixed_display = desc->display_side && desc->fixed_width;
  if (date_is_null(d) && !fixed_display) return true;
  // Fixed-width output: every stored value, and displays of entry screens.
  const bool fixed = !desc->display_side || desc->fixed_width;

  bool ampm = false, julian = false, named_day = false;
  const auto tokens = date_mask_tokens(desc->mask, desc->mask_len);
  for (const DateToken& t : *tokens) {
    ampm |= t.kind == DateTokenKind::ampm;
    julian |= t.kind == DateTokenKind::julian;
    named_day |= t.kind == DateTokenKind::day_abbrev || t.kind == DateTokenKind::day_name;
  }
  // The calendar view only for a mask that shows a day of the year or of
  // the week; a plain date (most of them) needs none.
  int day_of_year = 0;
  int32_t day_number = 0;
  const NameState calendar = julian || named_day ? calendar_of(desc, &day_of_year, &day_number) : NameState::absent;

  DateWriter w{out, desc->length};
  for (const DateToken& t : *tokens) {
    if (w.pos >= w.len) break;
    switch (t.kind) {
      case DateTokenKind::element: {
        int v = date_elem(d, t.element);
        if (v == kDateAbsent) {
          w.put(absent_mark(t.element), 2);
        } else if (v < 0 || v > 99) {
          w.put("??", 2);
        } else {
          if (ampm && t.element == kHour) v = v == 0 ? 12 : v > 12 ? v - 12 : v;
          put_number(&w, v, 2, t.fill, fixed);
        }
        break;
      }
      case DateTokenKind::julian:
        if (calendar == NameState::present) put_number(&w, day_of_year, 3, t.fill, fixed);
        else if (calendar == NameState::zero) put_number(&w, 0, 3, t.fill, fixed);
        else if (calendar == NameState::unknown) w.put("???", 3);
        else w.put(ctl.julian_letters, 3);
        break;
      case DateTokenKind::ampm: {
        const int8_t hour = date_elem(d, kHour);
        if (is_unknown(hour)) w.put("??", 2);
        else w.put_case(t.letter_case, ctl.ampm_letters + (hour < 12 ? 0 : 2), 2, 2);
        break;
      }
      case DateTokenKind::day_abbrev:
      case DateTokenKind::day_name: {
        const bool full = t.kind == DateTokenKind::day_name;
        const int index = calendar == NameState::present ? weekday_index(day_number) : 0;
        const char* name = full ? ctl.weekday_names[index] : ctl.weekday_abbrevs[index];
        const int own = full ? ctl.weekday_name_lens[index] : 3;
        const int width = full ? kNameWidth : 3;
        if (calendar == NameState::unknown) w.fill('?', width);
        else if (calendar == NameState::absent) w.fill(' ', fixed ? width : 0);
        else w.put_case(t.letter_case, name, own, full && fixed_display ? width : own);
        break;
      }
      case DateTokenKind::month_abbrev:
      case DateTokenKind::month_name: {
        const bool full = t.kind == DateTokenKind::month_name;
        const int width = full ? kNameWidth : 3;
        const int8_t m = date_elem(d, kMonth);
        if (is_unknown(m) || m > 12) {
          w.fill('?', width);
        } else if (m < 0 && !fixed) {
          // an absent month takes no room on a variable-width display
        } else {
          const int index = m < 0 ? 0 : m;
          const char* name = full ? ctl.month_names[index] : ctl.month_abbrevs[index];
          const int own = full ? ctl.month_name_lens[index] : 3;
          // An absent full name keeps its whole width so that the text reads back.
          w.put_case(t.letter_case, name, own, full && (fixed_display || m < 0) ? width : own);
        }
        break;
      }
      case DateTokenKind::suffix: {
        // Of the day, or of the day of the year for a Julian mask.
        const int8_t day = date_elem(d, kDay);
        const bool unknown = julian ? calendar == NameState::unknown : is_unknown(day);
        const bool absent = julian ? calendar == NameState::absent : day < 0;
        const int value = !julian ? day : calendar == NameState::present ? day_of_year : 0;
        if (unknown) w.put("??", 2);
        else if (absent) w.fill(' ', fixed ? 2 : 0);
        else w.put_case(t.letter_case, suffix_of(value), 2, 2);
        break;
      }
      case DateTokenKind::literal:
        w.put(t.text, t.text_len);
        break;
      default:
        sys_err("CVDAT", __LINE__, "cv_ston_date() - bad mask token");
        return false;
    }
  }
  return true;
}

}  // namespace vorn
