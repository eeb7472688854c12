// The record images of a compiled file: null_etoi and init_etoi write each
// class-1 element's null value and initial value into the context's null
// and initial images at the element's offset.
//
// Every write stays inside the element's bytes: an initial text longer than
// its element is cut (right-justified text from the left, other text on the
// right), never written past it.
#include "dictionary/record_images.h"

#include <algorithm>
#include <cstring>

#include "conversions/date_internal.h"
#include "conversions/date_mask.h"
#include "conversions/date_stored_forms.h"
#include "conversions/packed_conversions.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/domain_compile.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

const FieldLayout& E(const char* name) { return kDelem.field(name); }
uint64_t get(const uint8_t* delem, const char* name) { return get_uint(delem, E(name)); }
const uint8_t* element_name(const uint8_t* delem) { return delem + E("name").offset; }

constexpr uint32_t kBadValue = 100460;    // a null value that is no number
constexpr uint32_t kBadInitial = 100380;  // an initial value the element cannot hold

struct Value {
  uint8_t* at;     // the element's first occurrence in an image
  size_t length;   // of one occurrence
};

Value in_image(uint8_t* image, const uint8_t* delem) {
  return {image + get(delem, "offset"), static_cast<size_t>(get(delem, "length"))};
}

std::string_view text_of(const uint8_t* delem, const char* name) {
  const FieldLayout& f = E(name);
  const char* text = reinterpret_cast<const char*>(delem + f.offset);
  return {text, trimmed_length(delem + f.offset, f.length)};
}

bool is_token(const uint8_t* delem) { return get(delem, "token_len") != 0; }

// A binary value of the element's length, little-endian.
void put_binary(Value v, int64_t value) {
  for (size_t i = 0; i < v.length; ++i) v.at[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * std::min<size_t>(i, 7)));
}

bool binary_from_text(dd_ctx& ctx, const uint8_t* delem, std::string_view text, Value v) {
  int64_t value = 0;
  if (text.empty()) {
    put_binary(v, 0);
    return true;
  }
  uint32_t message = 0;
  const uint8_t width = v.length == 1 || v.length == 2 ? static_cast<uint8_t>(v.length) : 0;
  if (!bin_etoi(text, &value, static_cast<uint8_t>(get(delem, "decimals")), width, true, &message)) {
    dd_msg(ctx, message, kMsgLevelField, element_name(delem));
    return false;
  }
  put_binary(v, value);
  return true;
}

// A decimal text into a packed value of the element's length, shifted to
// its decimals.
bool packed_from_text(std::string_view text, const uint8_t* delem, uint8_t* out, size_t length) {
  if (length == 0 || length > kPdMaxLen) return false;
  uint8_t value[kPdMaxLen] = {};
  pd_desc desc{value, static_cast<uint8_t>(length), 0, 0};
  if (!pd_from_text(text.data(), static_cast<uint16_t>(text.size()), '.', &desc)) return false;
  const int shift = static_cast<int>(get(delem, "decimals")) - desc.scale;
  if (shift != 0 && !pd_shift(value, static_cast<int>(length), shift)) return false;
  std::memcpy(out, value, length);
  return true;
}

// A type-12 value: 8 packed bytes and the scale read.
bool type12_from_text(std::string_view text, uint8_t* out) {
  pd_desc desc{out, 8, 0, 0};
  if (!pd_from_text(text.data(), static_cast<uint16_t>(text.size()), '.', &desc)) return false;
  out[8] = desc.scale;
  return true;
}

// ---- alpha initial values ----

// Copies up to the mask's length of the text.
void alpha_masked(Value v, std::string_view text60, size_t mask_length) {
  const size_t n = std::min({mask_length, v.length, text60.size()});
  std::memcpy(v.at, text60.data(), n);
}

// Blank handling "0": the text after its leading blanks, placed by the
// justification on a field of the pad character.
void alpha_justified(Value v, std::string_view text60, uint8_t justification, char pad) {
  const size_t length = v.length;
  size_t b = 0;
  while (b < text60.size() && b < length && text60[b] == ' ') ++b;
  const std::string_view rest = text60.substr(std::min(b, text60.size()));
  const size_t t = rest.find_last_not_of(' ') == std::string_view::npos ? 0 : rest.find_last_not_of(' ') + 1;
  std::memset(v.at, pad, length);
  if (length <= b) return;
  std::string_view copy = rest.substr(0, std::min(length - b, t));
  size_t start = b;
  switch (justification) {
    case 1: start = 0; break;
    case 2:
    case 3:
    case 4:
      if (t > length) {
        // Longer than the element: right-justified text keeps its end,
        // centred text its beginning.
        copy = justification == 4 ? rest.substr(0, length) : rest.substr(t - length, length);
        start = 0;
      } else {
        start = justification == 4 ? (length - t) / 2 : length - t;
        copy = rest.substr(0, std::min(length - start, t));
      }
      break;
    default: break;
  }
  std::memcpy(v.at + start, copy.data(), copy.size());
}

// Any other blank handling: leading blanks dropped, runs of blanks made
// one, a hard blank laid over the blank just copied.
void alpha_squeezed(Value v, std::string_view text60) {
  std::memset(v.at, ' ', v.length);
  const char hard = ctl.char_182;
  size_t from = 0;
  while (from < text60.size() && text60[from] == ' ') ++from;
  size_t to = 0;
  bool last_blank = false;
  for (; from < text60.size() && to < v.length; ++from) {
    const char c = text60[from];
    if (c == ' ') {
      if (!last_blank) v.at[to++] = ' ';
      last_blank = true;
    } else if (c == hard) {
      if (to > 0 && v.at[to - 1] == ' ' && last_blank) v.at[to - 1] = static_cast<uint8_t>(hard);
      else v.at[to++] = static_cast<uint8_t>(hard);
      last_blank = true;
    } else {
      v.at[to++] = static_cast<uint8_t>(c);
      last_blank = false;
    }
  }
}

void alpha_initial(const uint8_t* delem, Value v) {
  const FieldLayout& f = E("initial_value");
  const std::string_view text60(reinterpret_cast<const char*>(delem + f.offset), f.length);
  const size_t mask_length = trimmed_length(delem + E("edit_mask").offset, E("edit_mask").length);
  if (mask_length) alpha_masked(v, text60, mask_length);
  else if (delem[E("blank_handling").offset] == '0')
    alpha_justified(v, text60, static_cast<uint8_t>(get(delem, "justification")), static_cast<char>(delem[E("pad_char").offset]));
  else alpha_squeezed(v, text60);
}

// ---- dates ----

bool date_initial(dd_ctx& ctx, const uint8_t* delem, Value v) {
  char mask[kDateMaskMax];
  std::memcpy(mask, delem + E("edit_mask").offset, kDateMaskMax);
  date_desc stored;
  stored.mask = mask;
  stored.mask_len = kDateMaskMax;
  stored.type = static_cast<uint8_t>(get(delem, "data_type"));
  stored.hi = static_cast<uint8_t>(get(delem, "digits"));
  stored.lo = static_cast<uint8_t>(get(delem, "decimals"));
  stored.h24 = 1;
  const int length = cv_cmpl_date_msk(&stored);
  if (length != static_cast<int>(v.length)) {
    sys_err("DD2", __LINE__, "init_etoi() - bad element length");
    return false;
  }
  if (get(delem, "digits") > stored.hi || get(delem, "decimals") < stored.lo) {
    sys_err("DD2", __LINE__, "init_etoi() - bad element mask");
    return false;
  }
  uint8_t text[16];
  std::memcpy(text, delem + E("initial_value").offset, sizeof text);
  date_desc given;
  given.type = kDateText16;
  given.length = 16;
  given.data = text;
  // Written into a copy, so that a date that does not convert leaves the
  // image as it was.
  uint8_t value[64] = {};
  stored.length = static_cast<uint16_t>(v.length);
  stored.data = value;
  if (v.length > sizeof value || !cv_ntos_date(&given)) {
    dd_msg(ctx, kBadInitial, kMsgLevelField, element_name(delem));
    return true;
  }
  std::memcpy(stored.date, given.date, sizeof stored.date);
  if (!cv_ston_date(&stored)) {
    dd_msg(ctx, kBadInitial, kMsgLevelField, element_name(delem));
    return true;
  }
  std::memcpy(v.at, value, v.length);
  return true;
}

// ---- binary and logic ----

bool binary_initial(dd_ctx& ctx, const uint8_t* delem, Value v) {
  const FieldLayout& f = E("initial_value");
  if (!is_token(delem)) {
    binary_from_text(ctx, delem, text_of(delem, "initial_value"), v);
    return true;
  }
  // A token element holds the number of its initial text's token.
  uint8_t key[53];
  key[0] = 0;
  std::memcpy(key + 1, delem + E("ref_name").offset, 22);
  std::memcpy(key + 23, delem + f.offset, 30);
  uint8_t token[kToken.size];
  const uint32_t status = ctx.token ? dd_read(ctx.token, 1, key, sizeof key, token, sizeof token, false) : kFmKeyNotFound;
  if (status == 0) put_binary(v, static_cast<int64_t>(get_uint(token, kToken.field("token_no"))));
  else if (status == kFmKeyNotFound || status == kFmNotFound) std::memset(v.at, 0xFF, v.length);
  else err_report(status, "Bad token read ", "DD2", __LINE__);
  return true;
}

void logic_initial(dd_ctx& ctx, const uint8_t* delem, Value v) {
  switch (delem[E("initial_value").offset]) {
    case ' ': v.at[0] = ' '; break;
    case '0': case 'N': v.at[0] = '0'; break;
    case '1': case 'Y': v.at[0] = '1'; break;
    default: dd_msg(ctx, kBadInitial, kMsgLevelField, element_name(delem));
  }
}

}  // namespace

bool null_etoi(dd_ctx& ctx, const uint8_t* delem) {
  const Value v = in_image(ctx.null_image, delem);
  switch (get(delem, "data_type")) {
    case 1: case 3: case 4: case 11: case 15:
      return true;
    case 5:
      if (is_token(delem)) {
        std::memset(v.at, 0xFF, v.length);
        return true;
      }
      return binary_from_text(ctx, delem, text_of(delem, "null_value"), v);
    case 6: case 7:
      std::memset(v.at, 0xFF, std::min<size_t>(v.length, get(delem, "slots") == 2 ? 8 : 4));
      return true;
    case 8:
      if (packed_from_text(text_of(delem, "null_value"), delem, v.at, v.length)) return true;
      dd_msg(ctx, kBadValue, kMsgLevelField, element_name(delem));
      return false;
    case 9: case 10:
      pd_cvp(v.at, static_cast<int>(v.length), -1);
      return true;
    case 12:
      if (v.length >= 9 && type12_from_text(text_of(delem, "null_value"), v.at)) return true;
      dd_msg(ctx, kBadValue, kMsgLevelField, element_name(delem));
      return false;
    default:
      sys_err("DD2", __LINE__, "dd2, null_etoi entered default in switch");
      return false;
  }
}

bool init_etoi(dd_ctx& ctx, const uint8_t* delem) {
  const Value v = in_image(ctx.init_image, delem);
  if (is_blank(delem + E("initial_value").offset, E("initial_value").length)) {
    std::memcpy(v.at, ctx.null_image + get(delem, "offset"), v.length);
    return true;
  }
  switch (get(delem, "data_type")) {
    case 1:
      alpha_initial(delem, v);
      return true;
    case 3: case 4: case 6: case 7: case 9: case 10: case 15:
      return date_initial(ctx, delem, v);
    case 5:
      return binary_initial(ctx, delem, v);
    case 8: {
      uint8_t value[kPdMaxLen];
      if (packed_from_text(text_of(delem, "initial_value"), delem, value, v.length)) std::memcpy(v.at, value, v.length);
      else dd_msg(ctx, kBadInitial, kMsgLevelField, element_name(delem));
      return true;
    }
    case 11:
      logic_initial(ctx, delem, v);
      return true;
    case 12: {
      uint8_t value[9];
      if (v.length >= 9 && type12_from_text(text_of(delem, "initial_value"), value)) {
        std::memcpy(v.at, value, 9);
        return true;
      }
      dd_msg(ctx, kBadInitial, kMsgLevelField, element_name(delem));
      return false;
    }
    default:
      sys_err("DD2", __LINE__, "dd2, init_etoi entered default in switch");
      return false;
  }
}

bool dd_build_images(dd_ctx& ctx, uint8_t* delem) {
  if (!null_etoi(ctx, delem) || !init_etoi(ctx, delem)) return false;
  const size_t offset = get(delem, "offset"), length = get(delem, "length");
  for (uint64_t i = 1; i < get(delem, "occurs"); ++i)
    for (uint8_t* image : {ctx.null_image, ctx.init_image})
      std::memcpy(image + offset + i * length, image + offset, length);
  return true;
}

}  // namespace vorn
