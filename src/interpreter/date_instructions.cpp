// The date instructions (200-231): the date statements (SET DATE, DATE ADD,
// DATE BTW, SET DAY, SET MNTH) and the date conversions of SET and SET TOT.
//
// Each reads the stored date of a field into the 8-byte internal date
// through a descriptor and compiled mask the instruction carries
// (compiled/date_descriptors.h), changes or compares it, and writes it back
// through the descriptor. The descriptors are pointed at the operand and at
// the instruction's mask on every run, so the stored instruction never holds
// an address; none of these instructions has a reference to resolve, so
// both members of each pair run the same handler.
//
// Day arithmetic runs on a day count and the hundredths of the day: the
// proleptic Gregorian count, which for 1901 to 2099 equals the clock's day
// number and the stored binary date word (conversions/day_count.h).
// Operand register 1 is the destination (or the first date), 2 the source
// (or the second date, or the number); DATE BTW writes its result to the
// field the compiler loaded into register 3.
//
// Every failure is run-time error 102540: a stored date that does not
// convert either way, a result outside the range of dates, a blank date in
// DATE BTW.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "compiled/date_descriptors.h"
#include "conversions/date_stored_forms.h"
#include "conversions/day_count.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/system_services.h"
#include "core/text_utils.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

constexpr uint32_t kMsgDateError = 102540;
constexpr int32_t kDayHundredths = 8640000;
// Months from year 0 up to which DATE ADD may count.
constexpr int64_t kMonthsLimit = 119989;
constexpr uint8_t kTypeBinary = 5, kTypePacked = 8, kTypeScaled = 12;
constexpr uint16_t kResultLength = 8;

[[noreturn]] void date_error(ep_ctx& ctx, ii_blk& blk) {
  ii_raise(blk, ctx, kMsgDateError);
  ii_fail(ctx, blk, __LINE__, "ii_date() - run-time error returned");
}

// One date operand: its descriptor pointed at the value and at a copy of
// the mask.
struct DateOperand {
  DateMaskSlot mask;
  date_desc d;
};

void load(ep_ctx& ctx, ii_blk& blk, const DateDescBytes& desc, const DateMaskSlot& mask, uint8_t* value,
          DateOperand& out) {
  out.mask = mask;
  if (!load_date_slot(desc, out.mask, value, out.d)) ii_fail(ctx, blk, __LINE__, "ii_date() - bad date descriptor");
}

void write_date(ep_ctx& ctx, ii_blk& blk, DateOperand& o) {
  if (!cv_ston_date(&o.d)) date_error(ctx, blk);
}

// The blank date: every byte 0xFF.
bool is_null(const int8_t* date) { return date_is_null(date); }

// The first value of an element: 1 for month and day, else 0.
int8_t first_value(int element) { return element == kMonth || element == kDay ? 1 : 0; }

// Every element outside hi..lo reset to its first value; the blank and the
// zero date stay as they are.
void truncate(int8_t* date, int hi, int lo) {
  if (is_null(date) || date_is_zero(date)) return;
  for (int e = kHundredths; e <= kCentury; ++e)
    if (e > hi || e < lo) date_elem(date, e) = first_value(e);
}

// The stored date read; the elements outside its range (which the
// reading leaves absent) take their first values.
void read_date(ep_ctx& ctx, ii_blk& blk, DateOperand& o) {
  if (!cv_ntos_date(&o.d)) date_error(ctx, blk);
  truncate(o.d.date, o.d.hi, o.d.lo);
}

int full_year(const int8_t* date) { return 100 * date_elem(date, kCentury) + date_elem(date, kYear); }

// Every element inside hi..lo brought within its limits, every one
// outside reset.
void clamp(int8_t* date, int hi, int lo) {
  if (is_null(date) || date_is_zero(date)) return;
  truncate(date, hi, lo);
  auto limit = [&](int e, int low, int high) {
    int8_t& v = date_elem(date, e);
    if (e <= hi && e >= lo) v = static_cast<int8_t>(v < low ? low : v > high ? high : v);
  };
  limit(kCentury, 0, 99);
  limit(kYear, 0, 99);
  limit(kMonth, 1, 12);
  limit(kDay, 1, days_in_month(full_year(date), date_elem(date, kMonth)));
  limit(kHour, 0, 23);
  limit(kMinute, 0, 59);
  limit(kSecond, 0, 59);
  limit(kHundredths, 0, 99);
}

// ---- day count and hundredths of the day ----

struct DayTime {
  int32_t day = 0;
  int32_t time = 0;
};

int element_or_zero(const int8_t* date, int element) { return std::max<int>(date_elem(date, element), 0); }

// The internal date (every element of it) as its day on the proleptic
// Gregorian count and the hundredths of its day; a time element that is
// absent counts as 0. The count, not the stored binary word, so that the
// turn of 1900 and 2100 neither skips nor doubles a day. The zero date is
// day 0 at time 0, as its stored words are.
bool to_day_time(const int8_t* date, DayTime& out) {
  if (is_null(date)) return false;
  if (date_is_zero(date)) {
    out = {};
    return true;
  }
  const int year = date_full_year(date, kCentury);
  const int month = date_elem(date, kMonth), day = date_elem(date, kDay);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  const int64_t count = gregorian_day(year, month, day);
  if (count < 0 || count > INT32_MAX) return false;
  out.day = static_cast<int32_t>(count);
  out.time = ((element_or_zero(date, kHour) * 60 + element_or_zero(date, kMinute)) * 60 +
              element_or_zero(date, kSecond)) * 100 + element_or_zero(date, kHundredths);
  return true;
}

// The inverse; day 0 at time 0 is the zero date. Years beyond 9999 have
// no internal date.
bool from_day_time(const DayTime& t, int8_t* date) {
  if (t.day < 0 || t.time < 0 || t.time >= kDayHundredths) return false;
  if (t.day == 0 && t.time == 0) {
    date_set_zero(date);
    return true;
  }
  int year = 0, month = 0, day = 0;
  gregorian_date(t.day, year, month, day);
  if (year < 0 || year > 9999) return false;
  const int8_t elements[8] = {static_cast<int8_t>(year / 100),        static_cast<int8_t>(year % 100),
                              static_cast<int8_t>(month),             static_cast<int8_t>(day),
                              static_cast<int8_t>(t.time / 360000),   static_cast<int8_t>(t.time / 6000 % 60),
                              static_cast<int8_t>(t.time / 100 % 60), static_cast<int8_t>(t.time % 100)};
  std::memcpy(date, elements, 8);
  return true;
}

// ---- numbers ----

__int128 pow10(int n) {
  __int128 v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// v / 10^scale, rounded half away from zero as the packed shifts round.
__int128 descale(__int128 v, int scale) {
  if (scale <= 0) return v;
  const __int128 unit = pow10(scale);
  const __int128 q = v / unit, r = v % unit;
  if (2 * (r < 0 ? -r : r) >= unit) return v < 0 ? q - 1 : q + 1;
  return q;
}

int64_t read_binary(const uint8_t* p, uint8_t length, bool is_signed) {
  switch (length) {
    case 1: return is_signed ? int64_t{static_cast<int8_t>(p[0])} : p[0];
    case 2: return is_signed ? int64_t{static_cast<int16_t>(get_u16(p, 0))} : get_u16(p, 0);
    default: return is_signed ? int64_t{static_cast<int32_t>(get_u32(p, 0))} : get_u32(p, 0);
  }
}

// The amount of DATE ADD as an integer: a binary by its length and sign, a
// packed or type-12 value shifted to whole units by its scale.
__int128 read_amount(const uint8_t* p, uint8_t type, uint8_t length, bool is_signed, uint8_t scale) {
  if (type == kTypeBinary) return read_binary(p, length, is_signed);
  if (type == kTypeScaled) return descale(pd_to_int128(p, length - 1), p[length - 1]);
  return descale(pd_to_int128(p, length), scale);
}

// The number SET converts into a date, or -1 for a negative one (which
// gives the blank date): binary by length and sign, packed by its digits
// as they stand, type 12 rounded to whole units by its own scale.
__int128 read_date_number(const uint8_t* p, uint8_t type, uint8_t length, bool is_signed) {
  __int128 v = 0;
  if (type == kTypeBinary) {
    if (is_signed && read_binary(p, length, true) < 0) return -1;
    v = read_binary(p, length, length == 4);
  } else if (type == kTypeScaled) {
    v = descale(pd_to_int128(p, length - 1), p[length - 1]);
  } else {
    v = pd_to_int128(p, length);
  }
  return v < 0 ? -1 : v;
}

// The elements hi..lo as the number CCYYMMDDhhmmssth shifted down to the
// lowest element; absent elements count 0.
__int128 date_number(const int8_t* date, int hi, int lo) {
  __int128 v = 0;
  for (int e = hi; e >= lo; --e) {
    const int8_t x = date_elem(date, e);
    v = v * 100 + (x < 0 ? 0 : x);
  }
  return v;
}

// The inverse: a number lined up with CCYYMMDDhhmmssth down to the lowest
// element, its pairs of digits the elements.
void number_date(__int128 v, int lo, int8_t* date) {
  // Digits beyond the century fall off.
  const int shift = 2 * (lo - 1);
  v = v % pow10(16 - shift) * pow10(shift);
  for (int e = kHundredths; e <= kCentury; ++e) {
    date_elem(date, e) = static_cast<int8_t>(v % 100);
    v /= 100;
  }
}

// DATE BTW's result into the field of register 3.
void store_result(ep_ctx& ctx, ii_blk& blk, __int128 v) {
  if (!blk.opnd[2]) ii_fail(ctx, blk, __LINE__, "ii_date() - no result field");
  if (!pd_from_int128(blk.opnd[2], kResultLength, v)) date_error(ctx, blk);
}

// A name copied as the day and month names are shown: its first character
// as it stands, the rest in lower case.
void put_name(uint8_t* dest, uint16_t dest_length, const char* name, int length) {
  std::memset(dest, ' ', dest_length);
  for (int k = 0; k < length && k < dest_length; ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    dest[k] = static_cast<uint8_t>(k == 0 ? c : std::tolower(c));
  }
}

// ---- the two dates of DATE BTW ----

struct DatePair {
  DateOperand first, second;
  int hi = 0, lo = 0;  // the common precision
};

// Both dates read and truncated to the precision both have; a blank one
// is an error.
template <typename Inst>
void read_pair(ep_ctx& ctx, ii_blk& blk, const Inst& i, DatePair& p) {
  load(ctx, blk, i.desc_1, i.mask_1, blk.opnd[0], p.first);
  load(ctx, blk, i.desc_2, i.mask_2, blk.opnd[1], p.second);
  read_date(ctx, blk, p.first);
  read_date(ctx, blk, p.second);
  if (is_null(p.first.d.date) || is_null(p.second.d.date)) date_error(ctx, blk);
  p.hi = std::min(p.first.d.hi, p.second.d.hi);
  p.lo = std::max(p.first.d.lo, p.second.d.lo);
  truncate(p.first.d.date, p.hi, p.lo);
  truncate(p.second.d.date, p.hi, p.lo);
}

void day_times(ep_ctx& ctx, ii_blk& blk, const DatePair& p, DayTime& a, DayTime& b) {
  if (!to_day_time(p.first.d.date, a) || !to_day_time(p.second.d.date, b)) date_error(ctx, blk);
}

// ---- DATE ADD ----

// The date of register 1 read and truncated to its precision.
template <typename Inst>
void read_target(ep_ctx& ctx, ii_blk& blk, const Inst& i, DateOperand& o) {
  load(ctx, blk, i.desc, i.mask, blk.opnd[0], o);
  read_date(ctx, blk, o);
  truncate(o.d.date, o.d.hi, o.d.lo);
}

template <typename Inst>
__int128 amount(const ii_blk& blk, const Inst& i) {
  return read_amount(blk.opnd[1], i.number_type, i.number_length, i.number_signed != 0, i.number_scale) *
         i.multiplier;
}

void store_truncated(ep_ctx& ctx, ii_blk& blk, DateOperand& o) {
  truncate(o.d.date, o.d.hi, o.d.lo);
  write_date(ctx, blk, o);
}

// A blank date has nothing to add to and stays blank.
void add_days_hundredths(ep_ctx& ctx, ii_blk& blk, DateOperand& o, __int128 days, __int128 hundredths) {
  DayTime t;
  if (!to_day_time(o.d.date, t)) date_error(ctx, blk);
  __int128 day = t.day + days + hundredths / kDayHundredths;
  __int128 time = t.time + hundredths % kDayHundredths;
  if (time < 0) time += kDayHundredths, --day;
  if (time >= kDayHundredths) time -= kDayHundredths, ++day;
  if (day < 0 || day > INT32_MAX) date_error(ctx, blk);
  if (!from_day_time({static_cast<int32_t>(day), static_cast<int32_t>(time)}, o.d.date)) date_error(ctx, blk);
  store_truncated(ctx, blk, o);
}

}  // namespace

// 201: the local date and time into the field of register 1.
void date_now(ep_ctx& ctx, ii_blk& blk) {
  const inst::date_now i = operands_of<inst::date_now>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[0], o);
  uint32_t day = 0, hundredths = 0;
  ss_now(&day, &hundredths);
  if (!from_day_time({static_cast<int32_t>(day), static_cast<int32_t>(hundredths)}, o.d.date)) date_error(ctx, blk);
  store_truncated(ctx, blk, o);
  advance(blk, inst::date_now::kSize);
}

// 203: the date of register 2 as a 16-byte packed number in work register
// 1, to which register 2 then points for the move that follows.
void date_to_number(ep_ctx& ctx, ii_blk& blk) {
  const inst::date_to_number i = operands_of<inst::date_to_number>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[1], o);
  read_date(ctx, blk, o);
  const __int128 v = is_null(o.d.date) ? 0 : date_number(o.d.date, o.d.hi, o.d.lo);
  pd_from_int128(blk.work[0], kPdWorkLen, v);
  blk.opnd[1] = blk.work[0];
  blk.len[1] = kPdWorkLen;
  advance(blk, inst::date_to_number::kSize);
}

// 205: months added. The count runs from year 0; the day is cut to the
// last of the new month.
void add_months(ep_ctx& ctx, ii_blk& blk) {
  const inst::add_months i = operands_of<inst::add_months>(blk);
  DateOperand o;
  read_target(ctx, blk, i, o);
  if (!is_null(o.d.date)) {
    int8_t* d = o.d.date;
    const int month = date_elem(d, kMonth);
    const __int128 months = int64_t{12} * full_year(d) + (month != 0 ? month - 1 : 0) + amount(blk, i);
    if (months < 0 || months >= kMonthsLimit) date_error(ctx, blk);
    const auto total = static_cast<int32_t>(months);
    date_elem(d, kCentury) = static_cast<int8_t>(total / 1200);
    date_elem(d, kYear) = static_cast<int8_t>(total / 12 % 100);
    date_elem(d, kMonth) = static_cast<int8_t>(total % 12 + 1);
    const int last = days_in_month(total / 12, total % 12 + 1);
    if (date_elem(d, kDay) > last) date_elem(d, kDay) = static_cast<int8_t>(last);
    store_truncated(ctx, blk, o);
  }
  advance(blk, inst::add_months::kSize);
}

// 207: days added.
void add_days(ep_ctx& ctx, ii_blk& blk) {
  const inst::add_days i = operands_of<inst::add_days>(blk);
  DateOperand o;
  read_target(ctx, blk, i, o);
  if (!is_null(o.d.date)) add_days_hundredths(ctx, blk, o, amount(blk, i), 0);
  advance(blk, inst::add_days::kSize);
}

// 209: hundredths (or seconds, minutes, hours) added, whole days carried.
void add_hundredths(ep_ctx& ctx, ii_blk& blk) {
  const inst::add_hundredths i = operands_of<inst::add_hundredths>(blk);
  DateOperand o;
  read_target(ctx, blk, i, o);
  if (!is_null(o.d.date)) add_days_hundredths(ctx, blk, o, 0, amount(blk, i));
  advance(blk, inst::add_hundredths::kSize);
}

// 211: a blank date is a blank logic value; any other is "1" unless it is
// the zero date.
void date_to_logic(ep_ctx& ctx, ii_blk& blk) {
  const inst::date_to_logic i = operands_of<inst::date_to_logic>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[1], o);
  read_date(ctx, blk, o);
  blk.opnd[0][0] = is_null(o.d.date) ? ' ' : date_is_zero(o.d.date) ? '0' : '1';
  advance(blk, inst::date_to_logic::kSize);
}

// 213: a number read as CCYYMMDDhhmmssth down to the field's lowest
// element; a negative one gives the blank date.
void number_to_date(ep_ctx& ctx, ii_blk& blk) {
  const inst::number_to_date i = operands_of<inst::number_to_date>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[0], o);
  const __int128 v = read_date_number(blk.opnd[1], i.number_type, i.number_length, i.number_signed == '1');
  if (v < 0) {
    date_set_null(o.d.date);
  } else {
    number_date(v, o.d.lo, o.d.date);
    clamp(o.d.date, o.d.hi, o.d.lo);
  }
  write_date(ctx, blk, o);
  advance(blk, inst::number_to_date::kSize);
}

// 215: whole months from the first date to the second, in months, years
// or centuries (the divisor), counted toward zero.
void months_between(ep_ctx& ctx, ii_blk& blk) {
  const inst::months_between i = operands_of<inst::months_between>(blk);
  DatePair p;
  read_pair(ctx, blk, i, p);
  const int8_t* a = p.first.d.date;
  const int8_t* b = p.second.d.date;
  int64_t months = int64_t{12} * (full_year(b) - full_year(a)) + date_elem(b, kMonth) - date_elem(a, kMonth);
  // Day to hundredths of each; the last day of a month stands for any day
  // from there on, so the end of January to the end of February is a month.
  uint8_t from[5], to[5];
  std::memcpy(from, a + 3, 5);
  std::memcpy(to, b + 3, 5);
  const bool both_last = date_elem(a, kDay) == days_in_month(full_year(a), date_elem(a, kMonth)) &&
                         date_elem(b, kDay) == days_in_month(full_year(b), date_elem(b, kMonth));
  if (both_last) to[0] = from[0];
  const int order = std::memcmp(to, from, 5);
  if (months > 0 && order < 0) --months;
  if (months < 0 && order > 0) ++months;
  if (i.divisor == 0) ii_fail(ctx, blk, __LINE__, "ii_date() - divisor 0");
  store_result(ctx, blk, months / static_cast<int64_t>(i.divisor));
  advance(blk, inst::months_between::kSize);
}

// 217: whole days from the first date to the second, counted toward zero.
void days_between(ep_ctx& ctx, ii_blk& blk) {
  const inst::days_between i = operands_of<inst::days_between>(blk);
  DatePair p;
  read_pair(ctx, blk, i, p);
  DayTime a, b;
  day_times(ctx, blk, p, a, b);
  int64_t days = int64_t{b.day} - a.day;
  if (days > 0 && b.time < a.time) --days;
  if (days < 0 && b.time > a.time) ++days;
  store_result(ctx, blk, days);
  advance(blk, inst::days_between::kSize);
}

// 219: text in the standard form CCYYMMDDhhmmssth into a date; what it
// lacks or has beyond the limits is brought within them.
void alpha_to_date(ep_ctx& ctx, ii_blk& blk) {
  const inst::alpha_to_date i = operands_of<inst::alpha_to_date>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[0], o);
  date_desc text;
  text.data = blk.opnd[1];
  text.length = i.source_length;
  text.type = kDateText16;
  const bool exact = cv_ntos_date(&text);
  // A text with no element in it that is not blank is no date at all.
  if (!exact && date_is_null(text.date) && !ut_all_chr(static_cast<const char*>(text.data), ' ', text.length))
    date_error(ctx, blk);
  std::memcpy(o.d.date, text.date, 8);
  clamp(o.d.date, o.d.hi, o.d.lo);
  write_date(ctx, blk, o);
  advance(blk, inst::alpha_to_date::kSize);
}

// 221: a blank logic value is the blank date, "0" the zero date, any
// other every element 1.
void logic_to_date(ep_ctx& ctx, ii_blk& blk) {
  const inst::logic_to_date i = operands_of<inst::logic_to_date>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[0], o);
  const uint8_t c = blk.opnd[1][0];
  if (c == ' ') date_set_null(o.d.date);
  else if (c == '0') date_set_zero(o.d.date);
  else std::memset(o.d.date, 1, 8);
  store_truncated(ctx, blk, o);
  advance(blk, inst::logic_to_date::kSize);
}

// 223: the elements both dates have copied from the source; the others
// keep the destination's value, or for a blank destination this year's
// first of January.
void date_to_date(ep_ctx& ctx, ii_blk& blk) {
  const inst::date_to_date i = operands_of<inst::date_to_date>(blk);
  DateOperand dest, source;
  load(ctx, blk, i.desc, i.mask, blk.opnd[0], dest);
  load(ctx, blk, i.source_desc, i.source_mask, blk.opnd[1], source);
  read_date(ctx, blk, source);
  int8_t* d = dest.d.date;
  if (is_null(source.d.date)) {
    date_set_null(d);
  } else {
    // A destination that does not read is overwritten as a blank one.
    if (!cv_ntos_date(&dest.d) || is_null(d)) {
      const int year = current_year();
      const int8_t fresh[8] = {static_cast<int8_t>(year / 100), static_cast<int8_t>(year % 100), 1, 1, 0, 0, 0, 0};
      std::memcpy(d, fresh, 8);
    }
    const int hi = std::min(dest.d.hi, source.d.hi), lo = std::max(dest.d.lo, source.d.lo);
    for (int e = lo; e <= hi; ++e) date_elem(d, e) = date_elem(source.d.date, e);
    clamp(d, dest.d.hi, dest.d.lo);
  }
  write_date(ctx, blk, dest);
  advance(blk, inst::date_to_date::kSize);
}

// 225: the time from the first date to the second in hundredths, seconds,
// minutes or hours (the divisor), rounded half away from zero.
void hundredths_between(ep_ctx& ctx, ii_blk& blk) {
  const inst::hundredths_between i = operands_of<inst::hundredths_between>(blk);
  DatePair p;
  read_pair(ctx, blk, i, p);
  DayTime a, b;
  day_times(ctx, blk, p, a, b);
  const __int128 span = __int128{b.day - int64_t{a.day}} * kDayHundredths + (b.time - a.time);
  if (i.divisor == 0) ii_fail(ctx, blk, __LINE__, "ii_date() - divisor 0");
  const __int128 unit = i.divisor;
  const __int128 q = span / unit, r = span % unit;
  store_result(ctx, blk, 2 * (r < 0 ? -r : r) >= unit ? (span < 0 ? q - 1 : q + 1) : q);
  advance(blk, inst::hundredths_between::kSize);
}

namespace {

// SET DAY and SET MNTH: the destination blank, then the name of the
// date of register 2 that `index` picks (0: none), full or short.
template <typename Inst>
void put_date_name(ep_ctx& ctx, ii_blk& blk, int (*index)(date_desc&), const char (*names)[10],
                   const uint16_t* lengths, const char (*abbrevs)[3]) {
  const Inst i = operands_of<Inst>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[1], o);
  read_date(ctx, blk, o);
  std::memset(blk.opnd[0], ' ', i.dest_length);
  if (const int k = index(o.d); k > 0) {
    if (i.short_name) put_name(blk.opnd[0], i.dest_length, abbrevs[k], 3);
    else put_name(blk.opnd[0], i.dest_length, names[k], lengths[k]);
  }
  advance(blk, Inst::kSize);
}

// The weekday (1 Monday ... 7 Sunday); a date without its century is taken
// as one of the 1900s. 0 without a day.
int weekday_of(date_desc& d) {
  if (d.hi < kCentury && date_elem(d.date, kMonth) >= 1) {
    date_elem(d.date, kCentury) = 19;
    d.hi = kCentury;
  }
  if (cv_day_of_year(&d, 0) <= 0) return 0;
  const int8_t* date = d.date;
  return gregorian_weekday(gregorian_day(date_full_year(date, d.hi), date_elem(date, kMonth), date_elem(date, kDay)));
}

int month_of(date_desc& d) {
  const int m = is_null(d.date) ? 0 : date_elem(d.date, kMonth);
  return m >= 1 && m <= 12 ? m : 0;
}

}  // namespace

// 227: the weekday's name.
void day_name(ep_ctx& ctx, ii_blk& blk) {
  put_date_name<inst::day_name>(ctx, blk, weekday_of, ctl.weekday_names, ctl.weekday_name_lens, ctl.weekday_abbrevs);
}

// 229: the month's name; a date without a month leaves the field blank.
void month_name(ep_ctx& ctx, ii_blk& blk) {
  put_date_name<inst::month_name>(ctx, blk, month_of, ctl.month_names, ctl.month_name_lens, ctl.month_abbrevs);
}

// 231: the date of register 2 as standard text in work register 2, to
// which register 2 then points for the layout that follows.
void date_to_text(ep_ctx& ctx, ii_blk& blk) {
  const inst::date_to_text i = operands_of<inst::date_to_text>(blk);
  DateOperand o;
  load(ctx, blk, i.desc, i.mask, blk.opnd[1], o);
  read_date(ctx, blk, o);
  truncate(o.d.date, o.d.hi, o.d.lo);
  date_desc text;
  std::memcpy(text.date, o.d.date, 8);
  text.data = blk.work[1];
  text.length = kWorkRegisterSize;
  text.type = kDateText16;
  text.hi = o.d.hi;
  text.lo = o.d.lo;
  if (!cv_ston_date(&text)) date_error(ctx, blk);
  blk.opnd[1] = blk.work[1];
  blk.len[1] = 16;
  advance(blk, inst::date_to_text::kSize);
}

}  // namespace vorn::handlers
