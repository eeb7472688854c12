// Numeric texts of domains and fields (null values, range texts) and the
// range checks of domains and fields.
#include <algorithm>
#include <cstring>

#include "conversions/date_stored_forms.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/domain_compile.h"

namespace vorn {

namespace {

constexpr uint32_t kRangeText = 30;
// Operator codes from this value up mean that no range is set; fld_rng_date and vfy_dom_rng then
// leave the text unread.
constexpr uint8_t kNoOperator = 255;

const FieldLayout& D(const char* name) { return kDelem.field(name); }

// The view points into the record's own bytes, so it is good only as long as that buffer is.
std::string_view trimmed(const uint8_t* text, size_t width) {
  return {reinterpret_cast<const char*>(text), trimmed_length(text, width)};
}

const uint8_t* element_name(const uint8_t* delem) { return delem + D("name").offset; }

// The flag is a character, so it is compared with '1'; a test for nonzero would take a '0' as
// signed.
bool delem_signed(const uint8_t* delem) { return delem[D("signed").offset] == '1'; }

// Whether value fits width bytes: signed values down to the width's
// lowest, any value up to the width's unsigned highest.
bool fits_width(int64_t value, uint8_t width, bool is_signed) {
  // Width 0 counts as four bytes. Width 1 gives 8 bits, so -128 to 255 when signed and 0 to 255
  // when not; the shifts are done in 64 bits because four bytes reach 4294967295.
  const int bits = 8 * (width == 0 ? 4 : width);
  const int64_t highest = (int64_t{1} << bits) - 1;
  const int64_t lowest = is_signed ? -(int64_t{1} << (bits - 1)) : 0;
  return value >= lowest && value <= highest;
}

bool check_date_text(const uint8_t* text) {
  date_desc desc;
  desc.type = 15;
  desc.length = 16;
  desc.data = const_cast<uint8_t*>(text);
  return cv_ntos_date(&desc);
}

bool fld_rng_date(dd_ctx& ctx, const uint8_t* delem) {
  bool ok = true;
  const struct {
    const char* op;
    const char* text;
  } ranges[] = {{"low_op", "low_range"}, {"high_op", "high_range"}};
  for (const auto& r : ranges) {
    // An end without an operator is skipped. A bad date in one end does not stop the check of the
    // other, so one call can write two messages.
    if (get_uint(delem, D(r.op)) >= kNoOperator) continue;
    if (!check_date_text(delem + D(r.text).offset)) {
      dd_msg(ctx, 100320, kMsgLevelField, element_name(delem));
      ok = false;
    }
  }
  return ok;
}

bool fld_rng_alpha(dd_ctx& ctx, const uint8_t* domain, const uint8_t* delem) {
  const size_t low = trimmed_length(delem + D("low_range").offset, kRangeText);
  const size_t high = trimmed_length(delem + D("high_range").offset, kRangeText);
  // Blank ranges pass before the domain is asked, so a domain that bars alpha ranges refuses only
  // a field that has one.
  if (low == 0 && high == 0) return true;
  if (get_uint(domain, kDomain.field("no_alpha_ranges"))) {
    dd_msg(ctx, 100620, kMsgLevelDomain, domain + kDomain.field("name").offset);
    return false;
  }
  // The longer text decides: texts of 2 and 5 characters in a field of length 4 are refused, as 5
  // > 4.
  if (std::max(low, high) > get_uint(delem, D("length"))) {
    dd_msg(ctx, 100070, kMsgLevelField, element_name(delem));
    return false;
  }
  return true;
}

}  // namespace

// Turns a decimal text into an integer scaled by decimals: with decimals 2, "1.5" collects 15 with
// one place and is padded to 150. An empty text gives 0. *value is set only on success and
// *message only on failure, so callers must go by the result first.
bool bin_etoi(std::string_view text, int64_t* value, uint8_t decimals, uint8_t width, bool is_signed,
              uint32_t* message) {
  if (width != 0 && width != 1 && width != 2 && width != 4) {
    sys_err("DD2", __LINE__, "dd2, bin_etoi entered default in switch");
    *message = 100680;
    return false;
  }
  int64_t v = 0;
  bool negative = false, after_point = false;
  uint32_t places = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      if (after_point) ++places;
      // Far beyond any width: stop before the arithmetic can wrap.
      if (v > (int64_t{1} << 40)) {
        *message = 100680;
        return false;
      }
    } else if (c == '-') {
      negative = true;
    } else if (c == '.') {
      after_point = true;
    } else {
      *message = 100350;
      return false;
    }
  }
  // The minus itself is refused and not the negative value, so "-0" fails too when is_signed is
  // false.
  if (negative && !is_signed) {
    *message = 100550;
    return false;
  }
  // Places are counted as written: "1.50" has two and is refused with decimals 1, although its
  // last digit is zero.
  if (places > decimals) {
    *message = 100790;
    return false;
  }
  for (; places < decimals; ++places) {
    v *= 10;
    if (v > (int64_t{1} << 40)) {
      *message = 100680;
      return false;
    }
  }
  if (negative) v = -v;
  // The scaled value is what must fit: "3" with decimals 2 is 300, too much for width 1.
  if (!fits_width(v, width, is_signed)) {
    *message = 100680;
    return false;
  }
  *value = v;
  return true;
}

// Narrows limits that the caller must have set beforehand, since most operators combine the old
// limit with the new one. A blank text or a missing operator passes and leaves both as they were.
bool vfy_dom_rng(dd_ctx& ctx, const uint8_t* text30, uint8_t op, const uint8_t* delem, int64_t* lowest,
                 int64_t* highest) {
  const std::string_view text = trimmed(text30, kRangeText);
  if (text.empty() || op >= kNoOperator) return true;
  int64_t v = 0;
  uint32_t message = 0;
  // Whether the text may carry a minus depends on the mask; the signed flag is read separately,
  // for the limits below.
  const bool sign_in_mask = get_uint(delem, D("mask_has_sign")) != 0;
  if (!bin_etoi(text, &v, static_cast<uint8_t>(get_uint(delem, D("decimals"))), 0, sign_in_mask, &message)) {
    dd_msg(ctx, message, kMsgLevelField, element_name(delem));
    return false;
  }
  const bool is_signed = delem_signed(delem);
  switch (op) {
    case 1: *lowest = *highest = v; break;
    case 2: if (is_signed) *lowest = std::max(*lowest, v); break;
    case 3: if (is_signed) *lowest = std::max(*lowest, v + 1); break;
    case 4: *highest = std::min(*highest, v); break;
    case 5: *highest = std::min(*highest, v - 1); break;
    // The limits are inclusive and in scaled units, so a strict bound moves by one: below "2.5"
    // with decimals 1 is v = 25 and a highest of 24.
    default: sys_err("DD2", __LINE__, "dd2, vfy_dom_rng entered default in switch"); break;
  }
  return true;
}

// A foreign character ends the check at once, because the digit counts would mean nothing. The
// later tests all run and each writes its own message, so one text can be refused several times.
bool dd_chk_num_rng(dd_ctx& ctx, const uint8_t* text30, const uint8_t* delem) {
  const std::string_view text = trimmed(text30, kRangeText);
  if (text.empty()) return true;
  uint32_t integer = 0, places = 0;
  bool after_point = false, minus = false, ok = true;
  const auto refuse = [&](uint32_t message) {
    dd_msg(ctx, message, kMsgLevelField, element_name(delem));
    ok = false;
  };
  for (char c : text) {
    if (c >= '0' && c <= '9') ++(after_point ? places : integer);
    else if (c == '.') after_point = true;
    else if (c == '-') minus = true;
    else {
      refuse(100490);
      return false;
    }
  }
  if (integer > get_uint(delem, D("mask_digits"))) refuse(100520);
  if (places > get_uint(delem, D("decimals"))) refuse(100510);
  if (minus && !get_uint(delem, D("mask_has_sign"))) refuse(100530);
  if (get_uint(delem, D("data_type")) == 5) {
    int64_t v = 0;
    uint32_t message = 0;
    const auto length = static_cast<uint8_t>(get_uint(delem, D("length")));
    // A minus is let through here because the mask test above has already dealt with it; width 0
    // leaves the field's own length to the test below.
    if (!bin_etoi(text, &v, static_cast<uint8_t>(get_uint(delem, D("decimals"))), 0, true, &message)) {
      refuse(message);
    } else {
      const bool is_signed = delem_signed(delem);
      // Lengths 1 and 2 are held to their exact range: 200 in a signed field of length 1 is
      // refused here, though fits_width would take it for width 1.
      const bool fits = length == 1   ? (is_signed ? v >= -128 && v <= 127 : v >= 0 && v < 256)
                        : length == 2 ? (is_signed ? v >= -32768 && v <= 32767 : v >= 0 && v < 65536)
                                      : fits_width(v, 4, is_signed);
      if (!fits) refuse(100680);
    }
  }
  return ok;
}

// The domain's category picks the check. Category 3 has none, and an unknown category is reported
// as an internal error but does not fail the field.
bool vfy_fld_rng(dd_ctx& ctx, const uint8_t* field, const uint8_t* domain, const uint8_t* delem) {
  switch (get_uint(domain, kDomain.field("eff_category"))) {
    case 1: {
      // Both texts are checked (each writes its messages); the field passes
      // only when both hold.
      const bool low = dd_chk_num_rng(ctx, delem + D("low_range").offset, delem);
      const bool high = dd_chk_num_rng(ctx, delem + D("high_range").offset, delem);
      return low && high;
    }
    case 2:
      return fld_rng_date(ctx, delem);
    case 3:
      return true;
    case 4:
      return fld_rng_alpha(ctx, domain, delem);
    default:
      sys_err("DD2", __LINE__, "dd2, vfy_fld_rng entered default in switch");
      return true;
  }
}

}  // namespace vorn
