// The type-dependent half of a compiled element (dd_cmpl_dom_type), by the
// domain's effective category.
#include <algorithm>
#include <cstring>

#include "conversions/packed_date_length.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/domain_compile.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

// Data types of an element.
constexpr uint8_t kTypeAlpha = 1;
constexpr uint8_t kTypeDayOfYearText = 3;
constexpr uint8_t kTypeDateText = 4;
// cmpl_dom_fld tests the range 5 to 7 by number to find the elements whose offset must be aligned,
// so the three binary types have to stay together.
constexpr uint8_t kTypeBinary = 5;
constexpr uint8_t kTypeBinaryDayOfYear = 6;
constexpr uint8_t kTypeBinaryDate = 7;
constexpr uint8_t kTypePacked = 8;
constexpr uint8_t kTypePackedDayOfYear = 9;
constexpr uint8_t kTypePackedDate = 10;
constexpr uint8_t kTypeLogic = 11;
constexpr uint8_t kTypeScaled = 12;

// Storage kinds (DOMAIN byte 85).
constexpr uint8_t kStoreBinary = 1;
constexpr uint8_t kStorePacked = 2;
constexpr uint8_t kStoreText = 3;

// Storage kinds of an alpha domain of sub-kind 0: the text itself, or the
// token's number.
constexpr uint8_t kAlphaText = 1;
constexpr uint8_t kAlphaTokenNumber = 2;
constexpr uint8_t kAlphaTokenNumber2 = 3;

constexpr uint32_t kMaxDigits = 16;  // digits plus decimals must stay below

const FieldLayout& D(const char* name) { return kDelem.field(name); }
const FieldLayout& M(const char* name) { return kDomain.field(name); }

uint8_t u8_of(const uint8_t* rec, const FieldLayout& f) { return static_cast<uint8_t>(get_uint(rec, f)); }
void set(uint8_t* delem, const char* name, uint64_t v) { put_uint(delem, D(name), v); }
void set_char(uint8_t* delem, const char* name, char c) { delem[D(name).offset] = static_cast<uint8_t>(c); }

const uint8_t* element_name(const uint8_t* delem) { return delem + D("name").offset; }
const uint8_t* domain_name(const uint8_t* domain) { return domain + M("name").offset; }

// ---- numbers ----

bool is_sign_char(uint8_t c) { return c == '(' || c == ')' || c == '-' || c == '<' || c == '>'; }
// The digits 1 to 7 do not count as digit positions.
bool is_digit_position(uint8_t c) { return c == '*' || c == '0' || c == '8' || c == '9'; }

// Counts the mask's digit positions before and after its point and notes a
// sign character. Only the characters "(" to ">" count.
void scan_number_mask(uint8_t* delem, size_t length) {
  // The mask is read from the element, not from the domain, so edit_mask must be filled before the
  // type is compiled. A mask "(***,**9.99)" gives 6 integer digits, 2 decimals and a sign; the
  // comma passes the range test but counts as nothing.
  const uint8_t* mask = delem + D("edit_mask").offset;
  uint8_t integer = 0, decimals = 0;
  bool after_point = false;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = mask[i];
    if (c < '(' || c > '>') continue;
    if (is_sign_char(c)) set(delem, "mask_has_sign", 1);
    else if (c == '.') after_point = true;
    else if (is_digit_position(c)) ++(after_point ? decimals : integer);
  }
  set(delem, "mask_digits", integer);
  set(delem, "decimals", decimals);
}

// Only digits before the first point count, since the decimals come from the mask alone: "-12.50"
// gives null_digits 2 and raises null_has_minus.
void scan_null_value(uint8_t* delem, const uint8_t* domain) {
  const FieldLayout& null_value = M("null_value");
  const uint8_t* text = domain + null_value.offset;
  uint8_t digits = 0;
  bool after_point = false;
  for (uint32_t i = 0; i < null_value.length; ++i) {
    if (text[i] == '-') set(delem, "null_has_minus", 1);
    if (text[i] == '.') after_point = true;
    if (!after_point && text[i] >= '0' && text[i] <= '9') ++digits;
  }
  set(delem, "null_digits", digits);
}

int64_t power_of_ten(uint32_t n) {
  int64_t v = 1;
  while (n--) v *= 10;
  return v;
}

// Smallest of 1, 2 or 4 bytes that holds the range. A signed range of -99 to 99 takes 1 byte and
// -999 to 999 takes 2; an unsigned range is judged by its upper end only.
uint16_t binary_length(bool is_signed, int64_t lowest, int64_t highest) {
  if (is_signed) {
    if (lowest >= -128 && highest <= 127) return 1;
    if (lowest < -32768 || highest > 32767) return 4;
    return 2;
  }
  if (highest < 256) return 1;
  if (highest > 65535) return 4;
  return 2;
}

// Works from the element's signed, digits and decimals, which compile_number must have set. It
// derives a value range from the digit count, widens it for the null value, passes it to the
// domain's range checks and takes the length from the result.
bool compile_binary_number(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain) {
  const bool is_signed = delem[D("signed").offset] == '1';
  const uint8_t decimals = u8_of(delem, D("decimals"));
  // Decimals take room like integer digits: 3 digits and 2 decimals without a sign give n = 5, a
  // highest value of 99999 and so 4 bytes.
  const uint32_t n = u8_of(delem, D("digits")) + decimals;
  int64_t lowest, highest;
  // Ten digits no longer fit 32 bits, so from there on the whole 32-bit range is taken. Nine
  // digits, at most 999999999, still fit with either sign.
  if (n >= 10) {
    lowest = is_signed ? INT32_MIN : 0;
    highest = is_signed ? INT32_MAX : UINT32_MAX;
  } else {
    highest = power_of_ten(n) - 1;
    lowest = is_signed ? -highest : 0;
  }
  const FieldLayout& null_value = M("null_value");
  // A blank null value has trimmed length 0 and leaves the range alone.
  const size_t null_length = trimmed_length(domain + null_value.offset, null_value.length);
  if (null_length) {
    int64_t value = 0;
    uint32_t message = 0;
    const std::string_view text(reinterpret_cast<const char*>(domain + null_value.offset), null_length);
    if (!bin_etoi(text, &value, decimals, 0, get_uint(delem, D("null_has_minus")) != 0, &message)) {
      dd_msg(ctx, message, kMsgLevelDomain, domain_name(domain));
      return false;
    }
    // The stored number must be able to hold the null value as well, so the range is stretched to
    // include it.
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  // Both checks get the range by address, so the length below follows from what they leave in
  // lowest and highest. The high limit is checked only when the low one passes.
  if (!vfy_dom_rng(ctx, domain + M("low_range").offset, u8_of(domain, M("low_op")), delem, &lowest, &highest) ||
      !vfy_dom_rng(ctx, domain + M("high_range").offset, u8_of(domain, M("high_op")), delem, &lowest, &highest))
    return false;
  set(delem, "data_type", kTypeBinary);
  set(delem, "length", binary_length(is_signed, lowest, highest));
  return true;
}

bool compile_number(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain) {
  const uint8_t storage = u8_of(domain, M("storage_kind"));
  // Text storage has fixed settings and returns before the mask is looked at, so such a domain
  // needs no edit mask.
  if (storage == kStoreText) {
    set(delem, "data_type", kTypeScaled);
    set(delem, "length", 9);
    set(delem, "digits", 15);
    set(delem, "decimals", 15);
    set_char(delem, "signed", '1');
    return true;
  }
  const size_t mask_length = trimmed_length(delem + D("edit_mask").offset, D("edit_mask").length);
  // The digits and decimals of the other storage kinds are counted from the mask, so a blank one
  // is refused.
  if (mask_length == 0) {
    dd_msg(ctx, 100420, kMsgLevelField, element_name(delem));
    return false;
  }
  scan_number_mask(delem, mask_length);
  scan_null_value(delem, domain);
  // The larger count wins, so that a null value 9999 under a mask of three digit positions still
  // gets 4 digits.
  const uint8_t digits = std::max(u8_of(delem, D("null_digits")), u8_of(delem, D("mask_digits")));
  set(delem, "digits", digits);
  // A sign in either the mask or the null value makes the number signed. This has to be settled
  // before compile_binary_number, which picks its range by it.
  if (get_uint(delem, D("null_has_minus")) || get_uint(delem, D("mask_has_sign"))) set_char(delem, "signed", '1');
  if (digits + u8_of(delem, D("decimals")) >= kMaxDigits) {
    dd_msg(ctx, 102150, kMsgLevelField, element_name(delem));
    return false;
  }
  // Packed storage puts two digits in a byte and needs a half byte for the sign: 5 digits take (5
  // + 2) / 2 = 3 bytes, 6 digits take 4.
  if (storage == kStorePacked) {
    set(delem, "data_type", kTypePacked);
    set(delem, "length", (digits + u8_of(delem, D("decimals")) + 2) / 2);
    return true;
  }
  if (storage == kStoreBinary) return compile_binary_number(ctx, delem, domain);
  return true;  // another storage kind keeps data type 0 and the field's length
}

// ---- dates ----

struct DateMaskScan {
  uint32_t columns = 0;
  // The two limits start outside the element codes 1 to 8, so the first element sets both. A
  // highest still 0 after the scan means the mask had no element.
  uint8_t highest = 0;
  uint8_t lowest = 9;
  bool day_of_year = false;
  bool time_elements = false;
  bool date_elements = false;

  // Codes 1 to 4 count as time elements, 5 and above as date elements.
  void element(uint8_t code) {
    highest = std::max(highest, code);
    lowest = std::min(lowest, code);
    (code <= 4 ? time_elements : date_elements) = true;
  }
};

// An element is written as a doubled digit or as 0 and a digit: "66" and "06" both give code 6 and
// two columns. The mask "66/55/88" gives 8 columns, highest 8, lowest 5 and date elements only.
DateMaskScan scan_date_mask(const uint8_t* mask, size_t length) {
  DateMaskScan s;
  size_t i = 0;
  while (i < length) {
    const uint8_t c = mask[i];
    // Past the end next is 0, which matches no element digit, so a last single digit is taken as
    // an ordinary character.
    const uint8_t next = i + 1 < length ? mask[i + 1] : 0;
    // An escaped character takes two mask bytes but one column; the step of two also ends the loop
    // on a trailing backslash.
    if (c == '\\') {
      ++s.columns;
      i += 2;
    } else if (c == '"') {
      // Quoted text adds no columns. A quote that is not closed runs to the end of the mask.
      ++i;
      while (i < length && mask[i] != '"') ++i;
      ++i;
    } else if (c == '0' && next == '0' && i + 2 < length && mask[i + 2] == '5') {
      // Without this branch "005" would be read as a plain 0 and the pair "05": the same three
      // columns, but day_of_year would stay false.
      s.element(5);
      s.day_of_year = true;
      s.columns += 3;
      i += 3;
    } else if (((c >= '1' && c <= '8' && next == c) || (c == '0' && next >= '1' && next <= '8'))) {
      s.element(static_cast<uint8_t>(next - '0'));
      s.columns += 2;
      i += 2;
    } else {
      ++s.columns;
      ++i;
    }
  }
  return s;
}

// For a date, digits and decimals hold the highest and lowest element code instead of digit
// counts. cmpl_dom_fld relies on this when it tests the decimals of a packed day-of-year element
// against 5.
bool compile_date(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain) {
  const FieldLayout& mask = D("edit_mask");
  const DateMaskScan s = scan_date_mask(delem + mask.offset, trimmed_length(delem + mask.offset, mask.length));
  // A mask without a date element gives no type or length: refused here
  // instead of a length computed from the empty element range.
  if (s.highest == 0) {
    dd_msg(ctx, 102150, kMsgLevelField, element_name(delem));
    return false;
  }
  set(delem, "digits", s.highest);
  set(delem, "decimals", s.lowest);
  switch (u8_of(domain, M("storage_kind"))) {
    // Date and time together take 8 bytes, either one alone takes 4.
    case kStoreBinary:
      set(delem, "data_type", s.day_of_year ? kTypeBinaryDayOfYear : kTypeBinaryDate);
      set(delem, "length", s.time_elements && s.date_elements ? 8 : 4);
      break;
    case kStorePacked:
      set(delem, "data_type", s.day_of_year ? kTypePackedDayOfYear : kTypePackedDate);
      set(delem, "length", packed_date_length(s.day_of_year, s.highest, s.lowest));
      break;
    case kStoreText:
      set(delem, "data_type", s.day_of_year ? kTypeDayOfYearText : kTypeDateText);
      set(delem, "length", s.columns);
      break;
    default:
      break;  // another storage kind keeps data type 0 and the field's length
  }
  return true;
}

// ---- alpha ----

// Whether the domain has TOKEN records, and the highest token number.
struct TokenSurvey {
  bool any = false;
  uint32_t highest = 0;
  uint32_t status = 0;  // a failure of the scan
};

// Without an open TOKEN file the result is empty with status 0, the same as for a domain without
// tokens; compile_token_number therefore tests ctx.token itself.
TokenSurvey survey_tokens(dd_ctx& ctx, const uint8_t* domain) {
  TokenSurvey t;
  if (!ctx.token) return t;
  const auto prefix = byte_and_name(0, domain_name(domain));
  const uint32_t end = dd_scan(ctx.token, 0, prefix.data(), prefix.size(), kToken.size, false, "Bad token attach ",
                               [&](const ScannedRecord& r) {
                                 t.any = true;
                                 // Each record overwrites the number, so this is the highest only
                                 // as long as the scan delivers a domain's tokens in ascending
                                 // order.
                                 t.highest = static_cast<uint32_t>(get_uint(r.bytes, kToken.field("token_no")));
                                 return true;
                               });
  // Running out of records is the normal end of the scan; any other status is passed on as a
  // failure.
  if (end != kFmNotFound) t.status = end;
  return t;
}

// Characters of the trimmed mask other than "*".
uint16_t token_text_width(const uint8_t* delem, const uint8_t* domain) {
  const FieldLayout& mask = D("edit_mask");
  const size_t length = trimmed_length(delem + mask.offset, mask.length);
  // Without a mask the domain's designed length serves as the width.
  if (length == 0) return static_cast<uint16_t>(get_uint(domain, M("length")));
  return static_cast<uint16_t>(std::count_if(delem + mask.offset, delem + mask.offset + length,
                                             [](uint8_t c) { return c != '*'; }));
}

// The element stores the token's number in binary, while token_len keeps the width of its text.
// This replaces the alpha data type that compile_alpha set beforehand.
bool compile_token_number(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain) {
  const uint16_t width = token_text_width(delem, domain);
  set(delem, "data_type", kTypeBinary);
  set_char(delem, "signed", '1');
  set(delem, "token_len", width);
  if (!ctx.token) {
    dd_msg(ctx, 100780, kMsgLevelDomain, domain_name(domain));
    return false;
  }
  const TokenSurvey t = survey_tokens(ctx, domain);
  if (t.status) return false;
  // A highest token number of 250 gives 2 bytes and 3 digits. A domain without tokens has highest
  // 0 and gets 1 byte and 1 digit.
  const TokenNumberSize size = token_number_size(t.highest);
  set(delem, "length", size.length);
  set(delem, "digits", size.digits);
  set(delem, "decimals", 0);
  return true;
}

bool compile_alpha(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain) {
  const TokenSurvey tokens = survey_tokens(ctx, domain);
  if (tokens.status) return false;
  set(delem, "token_len", 0);
  set(delem, "data_type", kTypeAlpha);
  set(delem, "length", 0);
  switch (u8_of(domain, M("alpha_subkind"))) {
    // Only this sub-kind takes its alpha settings from the domain; the others set fixed ones.
    case 0: {
      set(delem, "alpha_option", u8_of(domain, M("alpha_option")));
      set(delem, "justification", u8_of(domain, M("justification")));
      delem[D("alpha_flag").offset] = domain[M("alpha_flag").offset];
      delem[D("pad_char").offset] = domain[M("pad_char").offset];
      const uint8_t storage = u8_of(domain, M("storage_kind"));
      if (storage == kAlphaText) {
        const FieldLayout& mask = D("edit_mask");
        const size_t mask_length = trimmed_length(delem + mask.offset, mask.length);
        set(delem, "length", mask_length ? mask_length : get_uint(domain, M("length")));
        // The text itself is stored, so the token text is as wide as the element.
        if (tokens.any) set(delem, "token_len", get_uint(delem, D("length")));
      } else if (storage == kAlphaTokenNumber || storage == kAlphaTokenNumber2) {
        if (!compile_token_number(ctx, delem, domain)) return false;
      } else {
        dd_msg(ctx, 100560, kMsgLevelDomain, domain_name(domain));
        return false;
      }
      break;
    }
    case 1:
      set(delem, "alpha_option", 0);
      set(delem, "justification", 2);
      set(delem, "length", 4);
      set_char(delem, "alpha_flag", '0');
      set_char(delem, "pad_char", '0');
      break;
    case 2:
      set_char(delem, "alpha_flag", '0');
      set(delem, "length", 3);
      set(delem, "alpha_option", 1);
      set(delem, "justification", 1);
      set_char(delem, "pad_char", ' ');
      break;
    case 3: {
      // A designed length of 0 becomes 256 here, so this sub-kind cannot fail the length test
      // below.
      const uint64_t designed = get_uint(domain, M("length"));
      set(delem, "length", designed ? designed : 256);
      set_char(delem, "alpha_flag", '1');
      set(delem, "alpha_option", 1);
      set(delem, "justification", 1);
      set_char(delem, "pad_char", ' ');
      break;
    }
    default:
      dd_msg(ctx, 100360, kMsgLevelField, element_name(delem));
      return false;
  }
  // Reached with 0 when a sub-kind 0 text domain has neither a mask nor a designed length.
  if (get_uint(delem, D("length")) == 0) {
    dd_msg(ctx, 102650, kMsgLevelField, element_name(delem));
    return false;
  }
  return true;
}

}  // namespace

// The steps at 128 and 32768 are where a signed 1-byte and 2-byte number end; the others are where
// a digit is added. From 1000000 on, the digits go straight to 10.
TokenNumberSize token_number_size(uint32_t t) {
  if (t < 10) return {1, 1};
  if (t < 100) return {1, 2};
  if (t < 128) return {1, 3};
  if (t < 1000) return {2, 3};
  if (t < 10000) return {2, 4};
  if (t < 32768) return {2, 5};
  if (t < 100000) return {4, 5};
  if (t < 1000000) return {4, 6};
  return {4, 10};
}

// The element must already carry its edit mask, because the number, date and alpha branches read
// it from there. A false result means the element must not be used.
bool dd_cmpl_dom_type(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain) {
  switch (u8_of(domain, M("eff_category"))) {
    case 1:
      return compile_number(ctx, delem, domain);
    case 2:
      return compile_date(ctx, delem, domain);
    case 3:
      set(delem, "data_type", kTypeLogic);
      set(delem, "length", 1);
      return true;
    case 4:
      return compile_alpha(ctx, delem, domain);
    default:
      dd_msg(ctx, 100100, kMsgLevelDomain, domain_name(domain));
      return false;
  }
}

}  // namespace vorn
