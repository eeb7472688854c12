/*
 * Converts single field values between their stored form in a record and the text exchanged with
 * SQL columns. sb_prepare_column must have run on a date column first, because the date helpers
 * build their descriptors from the compiled mask, type and element range it leaves in the column.
 * sb_param_value then turns record bytes into a parameter, and sb_put_value turns received text
 * back into record bytes; both branch on the field's data type. Failures come back as false with a
 * reason that names the column, and a value that sb_put_value refuses leaves the record unchanged.
 */
#include "sql/sql_values.h"

#include <cstring>
#include <vector>

#include "conversions/date_mask.h"
#include "conversions/date_stored_forms.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"

namespace vorn {

namespace {

// ---- dates

date_desc date_view(const SqlColumn& c, char* mask, const uint8_t* value) {
  // The descriptor points at the caller's mask buffer and at the value itself, so both must
  // outlive it. The mask is copied because the column is const while the descriptor's pointer is
  // not. Storing a date through the descriptor writes straight into value.
  date_desc d;
  std::memcpy(mask, c.date_mask, sizeof c.date_mask);
  d.mask = mask;
  d.mask_len = c.date_mask_len;
  d.hi = c.field.date_hi;
  d.lo = c.field.date_lo;
  d.type = c.date_type;
  d.julian = c.date_julian;
  d.length = c.field.length;
  d.data = const_cast<uint8_t*>(value);
  return d;
}

bool is_time_column(int16_t t) { return t == odbc::kSqlTime; }

// The internal date as the column's characters; false when an element the
// column shows is absent or unknown.
bool date_text(const SqlColumn& c, const int8_t* date, std::string& out) {
  auto elem = [&](int e) { return static_cast<int>(date_elem(date, e)); };
  auto ok = [&](std::initializer_list<int> elements) {
    for (int e : elements)
      if (elem(e) < 0) return false;
    return true;
  };
  char text[40];
  switch (c.sql_type) {
    case odbc::kSqlDate:
      // A century of 0 is sent as 19, so century 0 and year 85 become 1985. The character form in
      // the default case makes no such change and writes 00.
      if (!ok({kCentury, kYear, kMonth, kDay})) return false;
      std::snprintf(text, sizeof text, "%02d%02d-%02d-%02d", elem(kCentury) ? elem(kCentury) : 19, elem(kYear),
                    elem(kMonth), elem(kDay));
      break;
    case odbc::kSqlTime:
      if (!ok({kHour, kMinute, kSecond})) return false;
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", elem(kHour), elem(kMinute), elem(kSecond));
      break;
    case odbc::kSqlTimestamp: {
      if (!ok({kCentury, kYear, kMonth, kDay})) return false;
      // Elements the field does not hold (or leaves absent) count as 0.
      auto t = [&](int e) { return e >= c.field.date_lo && elem(e) >= 0 ? elem(e) : 0; };
      std::snprintf(text, sizeof text, "%02d%02d-%02d-%02d %02d:%02d:%02d", elem(kCentury) ? elem(kCentury) : 19,
                    elem(kYear), elem(kMonth), elem(kDay), t(kHour), t(kMinute), t(kSecond));
      break;
    }
    default: {
      std::string digits;
      for (int e = c.field.date_hi; e >= c.field.date_lo; --e) {
        // Every element must take exactly two characters, because put_date finds the elements
        // again by position alone.
        if (elem(e) < 0 || elem(e) > 99) return false;
        std::snprintf(text, sizeof text, "%02d", elem(e));
        digits += text;
      }
      out = digits;
      return true;
    }
  }
  out = text;
  return true;
}

// Every group of digits in text, in order.
std::vector<int> digit_groups(const char* text, int64_t length) {
  // Separators only end a group, so their kind does not matter: "1998-03-07 10:20:30" gives 1998,
  // 3, 7, 10, 20, 30. A minus sign is a separator too.
  std::vector<int> groups;
  for (int64_t i = 0; i < length;) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    int value = 0;
    // Digits after the ninth are consumed but not added, which keeps the value within an int and
    // the whole run in one group.
    for (int n = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++n) value = n < 9 ? value * 10 + (text[i] - '0') : value;
    groups.push_back(value);
  }
  return groups;
}

// Works in three stages: the text is split into date elements according to the column's SQL type,
// the elements are checked against their ranges, and the date is stored in a copy of the field and
// read back. Only a date that passes all three reaches the record.
bool put_date(const SqlColumn& c, const char* text, int64_t length, uint8_t* field, std::string& why) {
  int8_t date[8];
  std::memset(date, 0, sizeof date);
  // A value no element can hold is kept as -1, which no range admits.
  auto set = [&](int e, int v) { date_elem(date, e) = static_cast<int8_t>(v >= 0 && v <= 127 ? v : -1); };
  const std::vector<int> g = digit_groups(text, length);
  auto set_date_part = [&](size_t at) {
    // Year, month and day are three groups, and the year splits in two: 1998 gives century 19 and
    // year 98. More than four digits are refused, as the century would not fit its two digits.
    if (g.size() < at + 3 || g[at] > 9999) return false;
    // A date is sent with century 19 when its century is 0; a year below
    // 100 reads back the same way.
    set(kCentury, g[at] / 100 ? g[at] / 100 : 19), set(kYear, g[at] % 100), set(kMonth, g[at + 1]);
    set(kDay, g[at + 2]);
    return true;
  };
  bool read = true;
  if (c.sql_type == odbc::kSqlDate) read = set_date_part(0);
  else if (is_time_column(c.sql_type)) {
    read = g.size() >= 3;
    if (read) set(kHour, g[0]), set(kMinute, g[1]), set(kSecond, g[2]);
  } else if (c.sql_type == odbc::kSqlTimestamp) {
    // A timestamp needs its time groups as well; a seventh group, the fraction of a second, is
    // ignored.
    read = set_date_part(0) && g.size() >= 6;
    if (read) set(kHour, g[3]), set(kMinute, g[4]), set(kSecond, g[5]);
  } else {
    // Two digits per element from the highest down.
    int64_t at = 0;
    for (int e = c.field.date_hi; read && e >= c.field.date_lo; --e, at += 2) {
      // Both characters of the pair must lie within the text, so a text that ends early is refused
      // and not filled up.
      read = at + 1 < length && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
      if (read) set(e, (text[at] - '0') * 10 + (text[at + 1] - '0'));
    }
  }
  // Elements out of their calendar range are not a date, whatever the
  // stored form would make of them.
  static constexpr int kHighest[9] = {0, 99, 59, 59, 23, 31, 12, 99, 99};
  // Covers just the elements the field holds. The lower bound also catches the -1 that set leaves
  // for a value too large for an element.
  for (int e = c.field.date_lo; read && e <= c.field.date_hi; ++e)
    read = date_elem(date, e) >= 0 && date_elem(date, e) <= kHighest[e];
  // Written aside first: a value refused leaves the field as it was.
  std::vector<uint8_t> stored(field, field + c.field.length);
  char mask[sizeof c.date_mask];
  date_desc d = date_view(c, mask, stored.data());
  std::memcpy(d.date, date, sizeof date);
  // The stored form must give the same date back: one that cannot hold it
  // (a year its day numbering does not reach) does not take it.
  if (read && cv_ston_date(&d)) {
    // A second descriptor is used so that the comparison sees what the stored bytes yield, not the
    // elements just put into d.
    date_desc check = date_view(c, mask, stored.data());
    read = cv_ntos_date(&check);
    for (int e = c.field.date_lo; read && e <= c.field.date_hi; ++e) read = date_elem(check.date, e) == date_elem(date, e);
  } else {
    read = false;
  }
  if (!read) {
    why = "\"" + std::string(text, static_cast<size_t>(length)) + "\" is not a date of column " + c.name;
    return false;
  }
  std::memcpy(field, stored.data(), stored.size());
  return true;
}

// ---- numbers

bool binary_value(const SqlColumn& c, const uint8_t* p, int64_t& value) {
  // The casts to a signed type of the field's own width extend the sign: the byte 0xF0 is -16 in a
  // signed field and 240 in an unsigned one.
  const bool s = c.field.is_signed;
  switch (c.field.length) {
    case 1: value = s ? static_cast<int8_t>(p[0]) : p[0]; return true;
    case 2: value = s ? static_cast<int16_t>(get_u16(p, 0)) : get_u16(p, 0); return true;
    case 4: value = s ? static_cast<int32_t>(get_u32(p, 0)) : static_cast<int64_t>(get_u32(p, 0)); return true;
    default: return false;
  }
}

// Accepts blanks, an optional minus, digits and blanks again, and nothing else. The field is
// written only after the whole text and its range have been checked.
bool put_binary(const SqlColumn& c, const char* text, int64_t length, uint8_t* p, std::string& why) {
  int64_t i = 0, value = 0;
  bool negative = false, digits = false;
  while (i < length && text[i] == ' ') ++i;
  if (i < length && text[i] == '-') negative = true, ++i;
  // Stops long before the 64-bit value could overflow. The break comes before i moves on, so i
  // stays short of length and the test below refuses the number.
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
    if ((value = value * 10 + (text[i] - '0')) > (int64_t{1} << 40)) break;
  while (i < length && text[i] == ' ') ++i;
  if (negative) value = -value;
  const int bits = 8 * c.field.length;
  // Two bytes give -32768 to 32767 when signed and 0 to 65535 when not.
  const int64_t low = c.field.is_signed ? -(int64_t{1} << (bits - 1)) : 0;
  const int64_t high = c.field.is_signed ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
  if (!digits || i != length || value < low || value > high || (c.field.length != 1 && c.field.length != 2 && c.field.length != 4)) {
    why = "\"" + std::string(text, static_cast<size_t>(length)) + "\" is not a value of column " + c.name;
    return false;
  }
  if (c.field.length == 1) p[0] = static_cast<uint8_t>(value);
  else if (c.field.length == 2) put_u16(p, 0, static_cast<uint16_t>(value));
  else put_u32(p, 0, static_cast<uint32_t>(value));
  return true;
}

// The digits of a packed value, or false when a nibble is not a digit or
// the sign nibble not a sign.
bool packed_text(const SqlColumn& c, const uint8_t* p, std::string& out) {
  const int len = c.field.length;
  std::string digits;
  // A packed field of len bytes holds 2*len-1 digits, high nibble first, and its sign in the low
  // nibble of the last byte. The bytes 12 34 5C with two decimals come out as 123.45.
  for (int i = 0; i < 2 * len - 1; ++i) {
    const uint8_t nibble = i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
    if (nibble > 9) return false;
    digits += static_cast<char>('0' + nibble);
  }
  if ((p[len - 1] & 0x0F) < 0x0A) return false;
  const size_t decimals = std::min<size_t>(c.field.decimals, digits.size());
  std::string whole = digits.substr(0, digits.size() - decimals);
  // When the whole part is all zeros the search finds nothing and min cuts the result to the size,
  // so everything is erased and the next line puts one 0 back: 00 00 5C with two decimals gives
  // 0.05.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  out = (pd_is_negative(p, len) ? "-" : "") + whole;
  if (decimals) out += "." + digits.substr(digits.size() - decimals);
  return true;
}

// Collects the digits into one integer scaled by the field's decimals. With two decimals, "12.5"
// is gathered as 125 with one fraction digit and then multiplied up to 1250.
bool put_packed(const SqlColumn& c, const char* text, int64_t length, uint8_t* p, std::string& why) {
  int64_t i = 0;
  bool negative = false, digits = false;
  __int128 value = 0;
  int fraction = -1;  // digits after the point; -1 before it
  const __int128 limit = static_cast<__int128>(1) << 110;
  while (i < length && text[i] == ' ') ++i;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  for (; i < length; ++i) {
    if (text[i] == '.' && fraction < 0) {
      fraction = 0;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') break;
    digits = true;
    if (fraction >= c.field.decimals) {
      // Surplus zeros are dropped, so "7.00" fits a field without decimals. Any other surplus
      // digit ends the scan early, and the value is refused, not rounded.
      if (text[i] != '0') break;  // more decimals than the field holds
      continue;
    }
    // Ending the scan here leaves i short of length, which makes the check below refuse the
    // number.
    if (value > limit) break;
    value = value * 10 + (text[i] - '0');
    if (fraction >= 0) ++fraction;
  }
  while (i < length && text[i] == ' ') ++i;
  for (int f = std::max(fraction, 0); f < c.field.decimals; ++f) value *= 10;
  // The fit is tested after scaling, since the added decimals take up digits of the field too.
  if (!digits || i != length || !pd_fits(value, c.field.length)) {
    why = "\"" + std::string(text, static_cast<size_t>(length)) + "\" is not a value of column " + c.name;
    return false;
  }
  pd_from_int128(p, c.field.length, negative ? -value : value);
  return true;
}

// ---- empty values

bool all_blank(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// The field's value when nothing else is known.
void put_empty(const SqlColumn& c, uint8_t* p) {
  const SqlField& f = c.field;
  if (f.data_type == kFieldPacked) pd_from_int128(p, f.length, 0);
  else if (f.data_type == kFieldBinary) std::memset(p, 0, f.length);
  else if (sql_is_date_type(f.data_type)) {
    char mask[sizeof c.date_mask];
    date_desc d = date_view(c, mask, p);
    date_set_null(d.date);
    // A stored form that cannot express the null date gets blanks instead.
    if (!cv_ston_date(&d)) std::memset(p, ' ', f.length);
  } else std::memset(p, ' ', f.length);
}

}  // namespace

// Compiles the date mask of a date column and keeps the result in the column; other columns pass
// untouched. The element range is written back into the field, because date_text and put_date loop
// over it.
bool sb_prepare_column(SqlColumn& c) {
  if (!sql_is_date_type(c.field.data_type)) return true;
  date_desc d;
  // The mask has a fixed size: a shorter one is padded with blanks, a longer one is cut, and the
  // length below is limited in the same way.
  std::memset(c.date_mask, ' ', sizeof c.date_mask);
  std::memcpy(c.date_mask, c.field.date_mask.data(), std::min(c.field.date_mask.size(), sizeof c.date_mask));
  d.mask = c.date_mask;
  d.mask_len = static_cast<uint16_t>(std::min(c.field.date_mask.size(), sizeof c.date_mask));
  d.hi = c.field.date_hi;
  d.lo = c.field.date_lo;
  d.type = c.field.data_type;
  d.h24 = 1;
  if (cv_cmpl_date_msk(&d) <= 0) return false;
  c.date_mask_len = d.mask_len;
  c.date_type = d.type;
  c.date_julian = d.julian;
  c.field.date_hi = d.hi;
  c.field.date_lo = d.lo;
  return true;
}

// Builds the parameter for one column from the record. With empty_test, a value equal to the
// default record's, or a blank alpha value, is sent as null. Key columns are exempt and send their
// actual value.
bool sb_param_value(const SqlColumn& c, const uint8_t* record, const uint8_t* default_record, bool empty_test,
                    SqlParam& out, std::string& why) {
  const SqlField& f = c.field;
  const uint8_t* p = record + c.offset;
  out = SqlParam{};
  out.sql_type = c.sql_type;
  out.column_size = c.column_length ? c.column_length : f.length;
  const bool may_be_null = empty_test && !c.key;
  // Compares raw bytes ahead of any decoding, so this holds for every data type, and a field that
  // equals its default is not examined further.
  if (may_be_null && default_record && std::memcmp(p, default_record + c.offset, f.length) == 0) {
    out.null = true;
    return true;
  }
  switch (f.data_type) {
    case kFieldAlpha: {
      if (std::memchr(p, 0, f.length)) {
        why = "column " + c.name + " holds a NUL byte";
        return false;
      }
      if (may_be_null && all_blank(p, f.length)) {
        out.null = true;
        return true;
      }
      // Trailing blanks are cut, but one character is kept: a blank key goes out as a single blank
      // and not as an empty string.
      size_t n = f.length;
      while (n > 1 && p[n - 1] == ' ') --n;
      out.value.assign(reinterpret_cast<const char*>(p), n);
      return true;
    }
    // Anything other than the character 1 counts as 0.
    case kFieldLogic: out.value = p[0] == '1' ? "1" : "0"; return true;
    case kFieldBinary: {
      int64_t v = 0;
      if (!binary_value(c, p, v)) {
        why = "column " + c.name + " is a binary field of length " + std::to_string(f.length);
        return false;
      }
      out.value = std::to_string(v);
      return true;
    }
    case kFieldPacked:
      if (!packed_text(c, p, out.value)) {
        why = "column " + c.name + " holds an invalid packed value";
        return false;
      }
      out.decimals = f.decimals;
      return true;
    default: break;
  }
  if (!sql_is_date_type(f.data_type)) {
    why = "column " + c.name + " has a field type that is not stored";
    return false;
  }
  char mask[sizeof c.date_mask];
  date_desc d = date_view(c, mask, p);
  // A failed conversion is accepted if it leaves the null date, which the next test turns into a
  // null parameter.
  if (!cv_ntos_date(&d) && !date_is_null(d.date)) {
    why = "column " + c.name + " does not hold a date";
    return false;
  }
  // This does not depend on empty_test: a null date outside the key goes out as null in either
  // case. A key goes on to date_text, which refuses absent elements.
  if (date_is_null(d.date) && !c.key) {
    out.null = true;
    return true;
  }
  if (!date_text(c, d.date, out.value)) {
    why = "column " + c.name + (c.key ? " is a key without a whole date" : " does not hold a whole date");
    return false;
  }
  return true;
}

bool sb_put_value(const SqlColumn& c, const char* text, int64_t length, uint8_t* record,
                  const uint8_t* default_record, std::string& why) {
  const SqlField& f = c.field;
  uint8_t* p = record + c.offset;
  // The way back for nulls: the default record's bytes are restored, which matches the null sent
  // for a value equal to them. Without a default record the field gets the empty value of its
  // type.
  if (length == odbc::kNullData) {
    if (default_record) std::memcpy(p, default_record + c.offset, f.length);
    else put_empty(c, p);
    return true;
  }
  // Any other negative length means text ended by a NUL. The null test has to come first because
  // its code is negative too.
  if (length < 0) length = static_cast<int64_t>(std::strlen(text));
  switch (f.data_type) {
    case kFieldAlpha:
    case kFieldLogic: {
      // Text longer than the field is cut to the field's length without an error.
      const size_t n = std::min<size_t>(static_cast<size_t>(length), f.length);
      std::memcpy(p, text, n);
      // The rest of a short value is the default record's, or blanks.
      if (n < f.length) {
        if (default_record) std::memcpy(p + n, default_record + c.offset + n, f.length - n);
        else std::memset(p + n, ' ', f.length - n);
      }
      return true;
    }
    case kFieldBinary: return put_binary(c, text, length, p, why);
    case kFieldPacked: return put_packed(c, text, length, p, why);
    default: break;
  }
  if (sql_is_date_type(f.data_type)) return put_date(c, text, length, p, why);
  why = "column " + c.name + " has a field type that is not stored";
  return false;
}

}  // namespace vorn
