/*
 * Converts single record fields between their native bytes and fixed-width text columns, one
 * translation map entry at a time. The two entry points check the entry against both buffers, then
 * switch on its kind to a pair of helpers that take pointers already moved to the field and its
 * column. Dates go through the date conversion routines, with the mask looked up in the map by the
 * field's native offset, so masks have to be compiled into the map first. An exported date is read
 * back on the spot, and bytes it would not restore are written as raw digits instead.
 */
#include "dictionary/port/field_conversion.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/statement_verbs.h"
#include "conversions/date_mask.h"
#include "conversions/date_stored_forms.h"

namespace vorn {

namespace {

// Codes of 255 or more go out as blanks, so blanks need one fixed value to come back as; this one
// exports as blanks again.
constexpr uint16_t kBlankVerb = 65535;

// The sum offset + length is never formed, so it cannot wrap. With offset 10, length 4 and size 12
// the second test is 4 <= 2 and fails; a zero length at offset 12 fits.
bool fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// Whether a number's text is one the export writes: its characters from
// those given (or blanks), then its sign. A text damaged on the way would
// otherwise come back as some other number without a word.
bool number_text(const tme& e, const char* in, std::string_view characters) {
  // Needs a column of at least one character; the entry points return early for text length 0.
  const char sign = in[e.text_len - 1];
  if (sign != '+' && sign != '-') return false;
  // The bound leaves the sign out, so a one-character column passes with just its sign.
  for (int i = 0; i + 1 < e.text_len; ++i)
    if (in[i] != ' ' && characters.find(in[i]) == std::string_view::npos) return false;
  return true;
}
constexpr std::string_view kDigits = "0123456789";
// A to F are allowed because a nibble above 9 is exported as a letter, and "." because the scaled
// column has one.
constexpr std::string_view kNibbles = "0123456789ABCDEF.";

// ---- binary numbers ----

// A binary field of 1, 2 or 4 bytes (a longer one holds its value in its
// first 4, a 3-byte one in its 3).
size_t binary_width(uint16_t native_len) { return native_len >= 4 ? 4 : native_len; }

// Assembles the value low byte first, then extends the sign by hand. Signed bytes FE FF give raw
// 65534; the sign bit 32768 is set, so 65534 - 65536 = -2.
int64_t read_binary(const uint8_t* at, uint16_t native_len, bool is_signed) {
  const size_t width = binary_width(native_len);
  uint64_t raw = 0;
  for (size_t i = 0; i < width; ++i) raw |= uint64_t{at[i]} << (8 * i);
  // Width 0 has to leave here: the shift below would otherwise be by 8 * 0 - 1, which wraps to a
  // huge count.
  if (!is_signed || width == 0) return static_cast<int64_t>(raw);
  const uint64_t sign_bit = uint64_t{1} << (8 * width - 1);
  return (raw & sign_bit) ? static_cast<int64_t>(raw) - static_cast<int64_t>(sign_bit << 1) : static_cast<int64_t>(raw);
}

// Only the low bytes of value are stored, so a negative number may arrive as its 64-bit two's
// complement. Bytes of the field after the fourth keep what the record held.
void write_binary(uint8_t* at, uint16_t native_len, uint64_t value) {
  for (size_t i = 0; i < binary_width(native_len); ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

port_outcome binary_to_text(const tme& e, const uint8_t* at, char* out) {
  const int64_t value = read_binary(at, e.native_len, e.kind == tme_kind::signed_bin);
  // Adding 1 before negating keeps even the lowest int64 in range: for -5 this is -(-4) + 1 = 5.
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  out[e.text_len - 1] = value < 0 ? '-' : '+';
  // Fills from the right, so short values get leading zeros: -42 in a 6-character column is
  // "00042-". 12 in a 2-character column writes "2+" and leaves magnitude 1, which becomes the
  // overflow answer.
  for (int i = e.text_len - 2; i >= 0; --i) {
    out[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  // The column keeps its width; a value wider than it is reported, not
  // passed off as a different number.
  return magnitude ? port_outcome::overflow : port_outcome::ok;
}

// Expects a column that number_text has passed. Leading blanks simply end the digit loop, so "
// 42-" reads as 42 and a minus.
void text_to_binary(const tme& e, const char* in, uint8_t* at) {
  const bool negative = in[e.text_len - 1] == '-';
  uint64_t value = 0, scale = 1;
  // Digits from the second-last character leftwards, never before the
  // field's first column.
  for (int i = e.text_len - 2; i >= 0 && in[i] >= '0' && in[i] <= '9'; --i) {
    // Unsigned arithmetic, so a column of many digits wraps rather than being undefined.
    value += static_cast<uint64_t>(in[i] - '0') * scale;
    scale *= 10;
  }
  // ~value + 1 is the two's complement: 42 with a minus ends as D6 in a 1-byte field (256 - 42 =
  // 214).
  write_binary(at, e.native_len, negative ? ~value + 1 : value);
}

// ---- packed decimals ----

uint8_t nibble(const uint8_t* at, size_t i) { return i % 2 == 0 ? at[i / 2] >> 4 : at[i / 2] & 0x0F; }
// Nibble 0 is the high half of the first byte. The other half of the byte is kept, so digits can
// be placed in any order: nibble 3 set to 7 turns a second byte of 50 into 57.
void put_nibble(uint8_t* at, size_t i, uint8_t v) {
  at[i / 2] = i % 2 == 0 ? static_cast<uint8_t>((at[i / 2] & 0x0F) | (v << 4)) : static_cast<uint8_t>((at[i / 2] & 0xF0) | v);
}
// Nibbles 10 to 15 become letters, so a field holding something other than decimal digits keeps
// them through the text.
char nibble_char(uint8_t v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }
// A blank, like any other character outside 0-9 and A-F, counts as nibble 0.
uint8_t char_nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Kind 6: one character per digit nibble, a pad nibble dropped when
// digits + decimals is even (the field holds exactly its digits).
void packed_to_text(const tme& e, const uint8_t* at, char* out) {
  // With 4 digits and 2 decimals in 4 bytes there are 8 nibbles; the last is the sign, which
  // leaves 7 for 6 digits, so reading starts at nibble 1. An odd sum starts at nibble 0.
  const size_t first = (e.digits + e.decimals) % 2 == 0 ? 1 : 0;
  size_t o = 0;
  // Stops before the sign nibble or before the sign's column, whichever comes first.
  for (size_t i = first; i + 1 < 2u * e.native_len && o + 1 < e.text_len; ++i) out[o++] = nibble_char(nibble(at, i));
  // Only the exact negative nibble gives "-"; every other sign nibble is written as "+" and so
  // comes back as the positive one.
  out[e.text_len - 1] = (at[e.native_len - 1] & 0x0F) == pd_negative_nibble() ? '-' : '+';
}

void text_to_packed(const tme& e, const char* in, uint8_t* at) {
  // The pad nibble must be zero, and the sign is ORed in at the end, which works only on a cleared
  // nibble.
  std::memset(at, 0, e.native_len);
  // Must choose the same first nibble as packed_to_text, or all digits shift by one place.
  size_t n = (e.digits + e.decimals) % 2 == 0 ? 1 : 0;
  // A "." is passed over without using up a nibble.
  for (int i = 0; i + 1 < e.text_len && n + 1 < 2u * e.native_len; ++i)
    if (in[i] != '.') put_nibble(at, n++, char_nibble(in[i]));
  at[e.native_len - 1] |= in[e.text_len - 1] == '-' ? pd_negative_nibble() : pd_positive_nibble();
}

// Kind 8: the packed bytes before the scale byte hold more digits than the
// element counts, so their digits are laid right-aligned in the room the
// column leaves before ".", the scale byte's two nibbles and the sign.
struct ScaledLayout {
  // The packed bytes before the scale byte, their digit nibbles without the sign nibble, and the
  // digit columns before the ".".
  size_t bytes, nibbles, width;
};
// Shared by both directions so that they agree on positions. A native length of 5 and a text
// length of 12 give 4 bytes, 7 nibbles and a width of 8 (12 less the sign, the "." and two scale
// characters). Both lengths must be at least 1, since the subtractions are unsigned.
ScaledLayout scaled_layout(const tme& e) {
  const size_t bytes = e.native_len - 1u;
  const size_t room = e.text_len - 1u;
  return {bytes, bytes ? 2 * bytes - 1 : 0, room >= 3 ? room - 3 : 0};
}

void scaled_to_text(const tme& e, const uint8_t* at, char* out) {
  const ScaledLayout l = scaled_layout(e);
  std::string digits;
  for (size_t i = 0; i < l.nibbles; ++i) digits += nibble_char(nibble(at, i));
  // Brings the digits to exactly the column's width from the left: "0012345" becomes "12345" at
  // width 5 and "00012345" at width 8.
  digits = digits.size() > l.width ? digits.substr(digits.size() - l.width) : std::string(l.width - digits.size(), '0') + digits;
  std::memcpy(out, digits.data(), digits.size());
  // Below 4 characters there is no room for the ".", the two scale characters and the sign, so
  // just the sign is written.
  if (e.text_len >= 4) {
    out[l.width] = '.';
    out[l.width + 1] = nibble_char(at[l.bytes] >> 4);
    out[l.width + 2] = nibble_char(at[l.bytes] & 0x0F);
  }
  // The sign sits in the last packed byte, not in the scale byte; a field that is only a scale
  // byte has none and gets "+".
  out[e.text_len - 1] = l.bytes && (at[l.bytes - 1] & 0x0F) == pd_negative_nibble() ? '-' : '+';
}

void text_to_scaled(const tme& e, const char* in, uint8_t* at) {
  const ScaledLayout l = scaled_layout(e);
  // Digits the column had no room for stay zero, and the sign below is ORed into a clear nibble.
  std::memset(at, 0, e.native_len);
  const size_t take = std::min(l.width, l.nibbles);
  // Pairs digits from the right. With 4 packed bytes there are 7 nibbles, so the last digit column
  // goes to nibble 6, the high half of the fourth byte, next to the sign.
  for (size_t k = 0; k < take; ++k) put_nibble(at, l.nibbles - 1 - k, char_nibble(in[l.width - 1 - k]));
  // The scale byte comes back from the two characters the export wrote
  // after the ".".
  if (e.text_len >= 4) at[l.bytes] = static_cast<uint8_t>((char_nibble(in[l.width + 1]) << 4) | char_nibble(in[l.width + 2]));
  if (l.bytes) at[l.bytes - 1] |= in[e.text_len - 1] == '-' ? pd_negative_nibble() : pd_positive_nibble();
}

// ---- statement keywords and operand references ----

// Codes below 255 that have no keyword travel as "#" and three digits, so
// that they come back as themselves.
void keyword_to_text(const uint8_t* at, char* out) {
  // The code falls in one of three ranges: 255 and up gives blanks, below kVerbCount the keyword,
  // and those between their number.
  const uint16_t code = get_u16(at, 0);
  if (code >= 255) std::memset(out, ' ', kVerbKeywordLen);
  else if (code < kVerbCount) std::memcpy(out, verb_keyword(code).data(), kVerbKeywordLen);
  else {
    char numbered[kVerbKeywordLen + 1];
    // The code is at most 254 here, so %03u gives exactly three digits: 120 becomes "#120" and
    // four blanks. The extra byte of the buffer is for the terminator, which is not copied.
    std::snprintf(numbered, sizeof numbered, "#%03u    ", code);
    std::memcpy(out, numbered, kVerbKeywordLen);
  }
}

bool numbered_code(std::string_view keyword, uint16_t* code) {
  // Everything after the three digits has to be blank, so "#1205" is refused.
  if (keyword[0] != '#' || keyword.substr(4).find_first_not_of(' ') != std::string_view::npos) return false;
  uint16_t value = 0;
  for (size_t i = 1; i < 4; ++i) {
    if (keyword[i] < '0' || keyword[i] > '9') return false;
    value = static_cast<uint16_t>(value * 10 + (keyword[i] - '0'));
  }
  // Accepts just the range keyword_to_text writes in this form. Lower codes have a keyword and
  // higher ones travel as blanks, so "#300" is refused.
  if (value < kVerbCount || value >= 255) return false;
  *code = value;
  return true;
}

port_outcome text_to_keyword(const char* in, uint8_t* at) {
  const std::string_view keyword(in, kVerbKeywordLen);
  if (keyword.find_first_not_of(' ') == std::string_view::npos) {
    put_u16(at, 0, kBlankVerb);
    return port_outcome::ok;
  }
  uint16_t code = verb_code_of(keyword);
  // The keyword table is asked first; a result of kVerbCount or more means it had no match.
  // numbered_code changes code only when it succeeds.
  if (code >= kVerbCount && !numbered_code(keyword, &code)) {
    sys_err("MU", __LINE__, "port_to_native() - bad statement opcode");
    // The field gets code 0 along with the bad_value answer, so it does not keep its former code.
    put_u16(at, 0, 0);
    return port_outcome::bad_value;
  }
  put_u16(at, 0, code);
  return port_outcome::ok;
}

// The second half picks the form: 2 blank, 3 "ALL", 1 two characters, anything else a signed
// number in the first half. Needs 4 native bytes and 6 columns, which the caller checks.
void reference_to_text(const uint8_t* at, char* out) {
  const uint16_t first = get_u16(at, 0), second = get_u16(at, 2);
  std::memset(out, ' ', 6);
  if (second == 2) return;
  if (second == 3) {
    std::memcpy(out, "ALL", 3);
    return;
  }
  if (second == 1) {
    out[0] = static_cast<char>(at[0]);
    out[1] = static_cast<char>(at[1]);
    return;
  }
  // The number is widened to int before it is negated, so -32768 works too, and its 5 digits fill
  // the column exactly. Bytes F4 FF are -12 and give "00012-".
  const int16_t number = static_cast<int16_t>(first);
  int magnitude = number < 0 ? -number : number;
  for (int i = 4; i >= 0; --i) {
    out[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  out[5] = number < 0 ? '-' : '+';
}

// The order of the tests matters: "ALL" also starts with a letter, so it has to be tried before
// the two-character form. A reference to the characters "AL" is followed by blanks and is not
// mistaken for it.
void text_to_reference(const char* in, uint8_t* at) {
  const std::string_view text(in, 6);
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    put_u16(at, 0, 0), put_u16(at, 2, 2);
  } else if (text.substr(0, 3) == "ALL") {
    put_u16(at, 0, 0), put_u16(at, 2, 3);
  } else if ((in[0] >= 'A' && in[0] <= 'Z') || (in[0] >= 'a' && in[0] <= 'z')) {
    at[0] = static_cast<uint8_t>(in[0]), at[1] = static_cast<uint8_t>(in[1]);
    put_u16(at, 2, 1);
  } else {
    uint32_t value = 0, scale = 1;
    // Five digits at most, so neither value nor scale can leave 32 bits.
    for (int i = 4; i >= 0 && in[i] >= '0' && in[i] <= '9'; --i, scale *= 10) value += static_cast<uint32_t>(in[i] - '0') * scale;
    const int32_t number = in[5] == '-' ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    put_u16(at, 0, static_cast<uint16_t>(number)), put_u16(at, 2, 0);
  }
}

// ---- dates ----

date_desc stored_desc(const port_date_mask& m, char* mask, const tme& e, void* data) {
  // The descriptor only points at mask and data and owns neither; the caller's buffers have to
  // outlive it.
  std::memcpy(mask, m.mask, kDateMaskMax);
  date_desc d;
  d.mask = mask;
  d.mask_len = m.mask_len;
  d.type = m.type;
  d.hi = m.hi;
  d.lo = m.lo;
  d.julian = m.julian;
  d.h24 = m.h24;
  d.length = e.native_len;
  d.data = data;
  return d;
}

// For dates, digits is the highest element of the range and decimals the lowest. The full text has
// two characters for each of 8 elements, highest first, so digits 8 starts at 0 and digits 6 at 4.
size_t date_text_start(const tme& e) { return (8u - e.digits) * 2u; }
// digits <= 8 has to be tested before date_text_start is called, whose unsigned subtraction would
// wrap above 8.
bool date_range_ok(const tme& e) {
  return e.digits >= e.decimals && e.decimals >= 1 && e.digits <= 8 && date_text_start(e) + e.text_len <= 16;
}

// Bytes that hold no date of the field (an identity pair in a date column
// of a fixed map, a damaged value) travel as "#" and base-32 digits when the
// column has room, so that the import puts back what the export found.
constexpr char kRawDateMark = '#';
// The mark plus the bits divided by 5, rounded up: 8 bytes are 64 bits, (64 + 4) / 5 = 13 digits,
// 14 characters in all, which a 16-character column can take.
size_t raw_date_len(uint16_t native_len) { return 1 + (native_len * 8u + 4) / 5; }

bool raw_date_to_text(const tme& e, const uint8_t* at, char* out) {
  if (raw_date_len(e.native_len) > e.text_len) return false;
  // The column may already hold a date text that failed its check, so all of it is blanked first.
  std::memset(out, ' ', e.text_len);
  out[0] = kRawDateMark;
  for (size_t bit = 0, o = 1; bit < e.native_len * 8u; bit += 5, ++o) {
    unsigned v = 0;
    // Takes bits highest first and fills past the field's end with 0. For 8 bytes the 13th digit
    // holds the last 4 bits and one filler.
    for (size_t b = bit; b < bit + 5; ++b)
      v = (v << 1) | (b < e.native_len * 8u ? (at[b / 8] >> (7 - b % 8)) & 1u : 0u);
    out[o] = "0123456789ABCDEFGHIJKLMNOPQRSTUV"[v];
  }
  return true;
}

bool text_to_raw_date(const tme& e, const char* in, uint8_t* at) {
  if (raw_date_len(e.native_len) > e.text_len) return false;
  // Built aside, so a bad digit halfway leaves the record's field as it was.
  std::vector<uint8_t> value(e.native_len, 0);
  for (size_t bit = 0, o = 1; bit < e.native_len * 8u; bit += 5, ++o) {
    const char c = in[o];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'V' ? c - 'A' + 10 : -1;
    if (v < 0) return false;
    // Stops at the field's last bit, so the filler bits of the last digit are dropped.
    for (size_t b = bit, k = 0; b < bit + 5 && b < e.native_len * 8u; ++b, ++k)
      if ((v >> (4 - k)) & 1) value[b / 8] = static_cast<uint8_t>(value[b / 8] | (0x80 >> (b % 8)));
  }
  std::memcpy(at, value.data(), e.native_len);
  return true;
}

// Declared ahead because date_to_text uses it to check its own output; report = false keeps a
// failed check from being reported as an error.
port_outcome text_to_date(const tme& e, const TranslationMap& map, const char* in, uint8_t* at, bool report = true);

port_outcome date_to_text(const tme& e, const TranslationMap& map, const uint8_t* at, char* out) {
  const auto found = map.dates.find(e.native_offset);
  if (found == map.dates.end() || !date_range_ok(e)) {
    sys_err("MU", __LINE__, "Bad MSK file read ");
    return port_outcome::bad_entry;
  }
  char mask[kDateMaskMax];
  // A copy, because the descriptor takes a writable pointer and the record is const. It is also
  // what the bytes read back are compared with.
  std::vector<uint8_t> value(at, at + e.native_len);
  date_desc stored = stored_desc(found->second, mask, e, value.data());
  char text16[16];
  date_desc text;
  mc_desc15(&text, text16, 16);
  bool ok = cv_ntos_date(&stored);
  if (ok) {
    std::memcpy(text.date, stored.date, sizeof text.date);
    // The text is always made for the full range, century to hundredths; the field's own columns
    // are then cut out of the 16 characters.
    text.hi = kCentury;
    text.lo = kHundredths;
    ok = cv_ston_date(&text);
  }
  if (ok) {
    std::memcpy(out, text16 + date_text_start(e), e.text_len);
    // The text must bring back these very bytes.
    std::vector<uint8_t> back(e.native_len, 0);
    ok = text_to_date(e, map, out, back.data(), false) == port_outcome::ok && back == value;
  }
  // Raw digits are the way out for a failed conversion and for a text that gives other bytes.
  // bad_value remains only when the column is too short for them.
  if (ok || raw_date_to_text(e, at, out)) return port_outcome::ok;
  sys_err("MU", __LINE__, "native_to_port() - bad internal date");
  return port_outcome::bad_value;
}

port_outcome text_to_date(const tme& e, const TranslationMap& map, const char* in, uint8_t* at, bool report) {
  const auto found = map.dates.find(e.native_offset);
  if (found == map.dates.end() || !date_range_ok(e)) {
    sys_err("MU", __LINE__, "Bad MSK file read ");
    return port_outcome::bad_entry;
  }
  // Tested before anything else, since raw digits are not a date text and must not reach the date
  // routines.
  if (in[0] == kRawDateMark) {
    if (text_to_raw_date(e, in, at)) return port_outcome::ok;
    if (report) sys_err("MU", __LINE__, "native_to_port() - bad portable date");
    return port_outcome::bad_value;
  }
  char text16[16];
  const std::string_view given(in, e.text_len);
  // A text starting "0+" stands for all zeros. The min lets a one-character column through to the
  // other cases.
  if (given.substr(0, std::min<size_t>(2, given.size())) == "0+") std::memset(text16, '0', 16);
  else if (given.find_first_not_of(' ') == std::string_view::npos) std::memset(text16, ' ', 16);
  else {
    // Elements outside the field's range are filled with "-". For digits 6 and a 6-character
    // column the text fills positions 4 to 9, with 4 dashes before and 6 after.
    std::memset(text16, '-', 16);
    std::memcpy(text16 + date_text_start(e), in, e.text_len);
  }
  date_desc text;
  mc_desc15(&text, text16, 16);
  const bool read = cv_ntos_date(&text);
  char mask[kDateMaskMax];
  std::vector<uint8_t> value(e.native_len, 0);
  date_desc stored = stored_desc(found->second, mask, e, value.data());
  std::memcpy(stored.date, text.date, sizeof stored.date);
  // The first conversion's result is tested here, before the second runs, so the date array copied
  // above is not used when reading failed. The record's field is written only after both have
  // succeeded.
  if (!read || !cv_ston_date(&stored)) {
    if (report) sys_err("MU", __LINE__, "native_to_port() - bad portable date");
    return port_outcome::bad_value;
  }
  std::memcpy(at, value.data(), e.native_len);
  return port_outcome::ok;
}

// ---- logic ----

// "1" and "0" travel as "Y" and "N"; any other byte (a blank, or a 0 in a
// flag byte that was never set) travels as itself, so that it comes back.
char logic_to_text(uint8_t b) { return b == '1' ? 'Y' : b == '0' ? 'N' : static_cast<char>(b); }
uint8_t text_to_logic(char c) { return c == 'Y' ? '1' : c == 'N' ? '0' : static_cast<uint8_t>(c); }

// Checks both sides of the entry, so the helpers can work with bare pointers.
bool entry_fits(const tme& e, size_t record_size, size_t text_size) {
  return fits(e.native_offset, e.native_len, record_size) && fits(e.text_pos, e.text_len, text_size);
}

}  // namespace

// Compiles a mask for a date field and answers false, with out untouched, when the compiled length
// differs from the field's. mask60 must end in a zero byte; a short one is padded with blanks and
// a long one cut at kDateMaskMax.
bool compile_port_date(uint8_t data_type, uint8_t hi, uint8_t lo, const char* mask60, uint16_t length,
                       port_date_mask* out) {
  char mask[kDateMaskMax];
  std::memset(mask, ' ', sizeof mask);
  std::memcpy(mask, mask60, std::min<size_t>(std::strlen(mask60), kDateMaskMax));
  date_desc d;
  d.mask = mask;
  d.mask_len = kDateMaskMax;
  // Types up to 4 compile as characters, 5 to 7 as binary, and all higher ones as packed.
  d.type = data_type <= 4 ? kDateCompileChar : data_type <= 7 ? kDateCompileBinary : kDateCompilePacked;
  d.hi = hi;
  d.lo = lo;
  d.h24 = 1;
  if (cv_cmpl_date_msk(&d) != length) return false;
  // The settings are taken from d after the compile, not from the arguments, so they are stored as
  // the compile left them.
  std::memcpy(out->mask, mask, sizeof mask);
  out->mask_len = d.mask_len;
  out->type = d.type;
  out->hi = d.hi;
  out->lo = d.lo;
  out->julian = d.julian;
  out->h24 = d.h24;
  return true;
}

port_outcome native_to_port(const tme& e, const TranslationMap& map, std::span<const uint8_t> record,
                            std::span<char> text) {
  // Must come before the pointers are formed, as the offsets come from the entry.
  if (!entry_fits(e, record.size(), text.size())) return port_outcome::bad_entry;
  const uint8_t* at = record.data() + e.native_offset;
  char* out = text.data() + e.text_pos;
  // An entry without text has nothing to write, and the helpers index text_len - 1.
  if (e.text_len == 0) return port_outcome::ok;
  if (e.native_len == 0 && e.kind != tme_kind::chars && e.kind != tme_kind::partial) return port_outcome::bad_entry;
  switch (e.kind) {
    case tme_kind::keyword:
      // The keyword helpers use a full keyword and 2 bytes whatever the entry says, so its lengths
      // are checked here.
      if (e.text_len < kVerbKeywordLen || e.native_len < 2) return port_outcome::bad_entry;
      keyword_to_text(at, out);
      return port_outcome::ok;
    case tme_kind::chars: case tme_kind::partial:
      // Copies the shorter of the two lengths; the rest of a longer column stays as the caller
      // filled it.
      std::memcpy(out, at, std::min(e.text_len, e.native_len));
      return port_outcome::ok;
    case tme_kind::signed_bin: case tme_kind::unsigned_bin: return binary_to_text(e, at, out);
    case tme_kind::logic: out[0] = logic_to_text(at[0]); return port_outcome::ok;
    case tme_kind::packed: packed_to_text(e, at, out); return port_outcome::ok;
    case tme_kind::packed_scale: scaled_to_text(e, at, out); return port_outcome::ok;
    case tme_kind::reference:
      if (e.text_len < 6 || e.native_len < 4) return port_outcome::bad_entry;
      reference_to_text(at, out);
      return port_outcome::ok;
    default:
      // Date kinds are told by is_date_kind rather than by case labels, so they arrive here
      // together with unknown kinds.
      if (is_date_kind(e.kind)) return date_to_text(e, map, at, out);
      sys_err("MU", __LINE__, "native_to_port() - bad data type");
      return port_outcome::bad_entry;
  }
}

port_outcome port_to_native(const tme& e, const TranslationMap& map, std::span<uint8_t> record,
                            std::span<const char> text) {
  if (!entry_fits(e, record.size(), text.size())) return port_outcome::bad_entry;
  uint8_t* at = record.data() + e.native_offset;
  const char* in = text.data() + e.text_pos;
  if (e.text_len == 0) return port_outcome::ok;
  if (e.native_len == 0 && e.kind != tme_kind::chars && e.kind != tme_kind::partial) return port_outcome::bad_entry;
  switch (e.kind) {
    case tme_kind::keyword:
      if (e.text_len < kVerbKeywordLen || e.native_len < 2) return port_outcome::bad_entry;
      return text_to_keyword(in, at);
    case tme_kind::chars: case tme_kind::partial:
      std::memcpy(at, in, std::min(e.text_len, e.native_len));
      return port_outcome::ok;
    case tme_kind::signed_bin: case tme_kind::unsigned_bin:
      // Checked before anything is written: a refused number leaves the field unchanged.
      if (!number_text(e, in, kDigits)) return port_outcome::bad_value;
      text_to_binary(e, in, at);
      return port_outcome::ok;
    case tme_kind::logic: at[0] = text_to_logic(in[0]); return port_outcome::ok;
    case tme_kind::packed:
      if (!number_text(e, in, kNibbles)) return port_outcome::bad_value;
      text_to_packed(e, in, at);
      return port_outcome::ok;
    case tme_kind::packed_scale:
      if (!number_text(e, in, kNibbles)) return port_outcome::bad_value;
      text_to_scaled(e, in, at);
      return port_outcome::ok;
    case tme_kind::reference:
      if (e.text_len < 6 || e.native_len < 4) return port_outcome::bad_entry;
      text_to_reference(in, at);
      return port_outcome::ok;
    default:
      // The caller counts a date that does not convert with the record's
      // other faults and reports them together.
      if (is_date_kind(e.kind)) return text_to_date(e, map, in, at, false);
      sys_err("MU", __LINE__, "port_to_native() - bad data type");
      return port_outcome::bad_entry;
  }
}

}  // namespace vorn
