#include "conversions/alpha_conversion.h"

#include <algorithm>
#include <cstring>

#include "conversions/alpha_text.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/text_utils.h"
#include "conversions/token_lookup.h"

namespace vorn {

namespace {

// The gathered text lies in the layer's source buffer; its length is kept
// here.
const char* g_source = nullptr;
int g_source_len = 0;

// A buffer of the conversion layer of at least size bytes; null (reported)
// before cv_init has given the layer its pool.
char* layer_buffer(char* (*buffer)(uint32_t), size_t size) {
  char* b = buffer(static_cast<uint32_t>(std::max<size_t>(size, 1)));
  if (!b) sys_err("CV.C", __LINE__, "alpha conversion - no work buffer");
  return b;
}

bool no_buffer(alpha_field& f) {
  f.status = kCnvStatusNoConversion;
  return false;
}

bool token_number_field(const cnv_alpha_area& a) { return a.token_handle != 0 && !a.token_as_text; }

// A mask counts only when the mask kind asks for it.
bool uses_mask(const cnv_alpha_area& a) { return a.mask_kind == 0 && !alpha_mask_blank(a.mask); }

// The stored token number: 1 or 2 bytes signed, else 4 bytes.
int32_t stored_token_number(const alpha_field& f) {
  if (f.stored_len == 1) return static_cast<int8_t>(f.data[0]);
  if (f.stored_len == 2) return get_i16(f.data, 0);
  return get_i32(f.data, 0);
}

void store_token_number(alpha_field& f, int32_t number) {
  if (f.stored_len == 1) f.data[0] = static_cast<uint8_t>(number);
  else if (f.stored_len == 2) put_i16(f.data, 0, static_cast<int16_t>(number));
  else put_i32(f.data, 0, number);
}

// Where the gathering reads: rows of `columns` characters, `step` apart.
struct SourceRows {
  const char* first = nullptr;
  int rows = 0;
  int columns = 0;
  size_t step = 0;
  char at(int r, int c) const { return first[static_cast<size_t>(r) * step + static_cast<size_t>(c)]; }
};

// Copies the rows one after the other into out, a row at a time: the
// report converts every text item of every line, and most are one row.
void copy_rows(const SourceRows& src, char* out) {
  if (src.rows <= 0 || src.columns <= 0) return;
  const auto columns = static_cast<size_t>(src.columns);
  for (int r = 0; r < src.rows; ++r)
    std::memcpy(out + static_cast<size_t>(r) * columns, src.first + static_cast<size_t>(r) * src.step, columns);
}

// Drops the leading blanks (and the leading fill characters when
// stripped) of the count characters copied to out, moving the text to
// the front; blanks take the freed end. True when a fill character went.
bool drop_leading(char* out, int count, bool strip_fill, char fill) {
  int start = 0;
  bool fill_removed = false;
  for (; start < count; ++start) {
    if (out[start] == ' ') continue;
    if (!strip_fill || out[start] != fill) break;
    fill_removed = true;
  }
  if (start == 0) return false;
  std::memmove(out, out + start, static_cast<size_t>(count - start));
  std::memset(out + (count - start), ' ', static_cast<size_t>(start));
  return fill_removed;
}

// Finds the source of side 2; returns -1 when there is text to gather, else
// the blank or unknown result.
int stored_source(const alpha_field& f, SourceRows* src, char* token_text) {
  const cnv_alpha_area& a = *f.area;
  if (f.address_mode == kCnvAddressNoValue) return kSrcBlank;
  if (f.address_mode == kCnvAddressUnknown || !f.data) return kSrcUnknown;
  if (token_number_field(a)) {
    if (!f.token_text_flag && f.stored_len != 1 && f.stored_len != 2 && f.stored_len < 4) return kSrcUnknown;
    const auto handle = static_cast<uint16_t>(a.token_handle);
    const token_entry* token =
        f.token_text_flag ? find_token(handle, reinterpret_cast<const char*>(f.data), f.display_size(), true)
                          : find_token(handle, nullptr, stored_token_number(f), true);
    if (!token) return kSrcUnknown;
    if (token->number == kNoTokenNumber) return kSrcBlank;
    std::memcpy(token_text, token->text, kTokenTextLen);
    *src = {token_text, 1, kTokenTextLen, kTokenTextLen};
    return -1;
  }
  *src = {reinterpret_cast<const char*>(f.data), 1, f.stored_len, f.stored_len};
  return -1;
}

}  // namespace

alpha_text cv_src_text() { return {g_source, g_source_len}; }

int cv_get_src(alpha_field& f, int side) {
  const cnv_alpha_area& a = *f.area;
  const uint8_t bits = a.justification;
  const bool wrapped = bits & kJustWordWrap;
  const bool as_is = bits & kJustAsIs;
  // Fill characters that the justification put at an end are not text.
  const bool strip_lead = !wrapped && (bits & (kJustAsIs | kJustRight | kJustCentre));
  const bool strip_trail = !wrapped && (bits & (kJustAsIs | kJustLeft | kJustCentre));
  const bool masked = uses_mask(a);
  const char fill = a.fill;
  const char paragraph = ctl.fill_char;

  SourceRows src;
  char token_text[kTokenTextLen];
  int gathered = kSrcGathered;
  if (side == kSideStored) {
    const int early = stored_source(f, &src, token_text);
    if (early >= 0) {
      const int size = std::max(f.display_size(), 0);
      char* out = layer_buffer(cv_source_buffer, static_cast<size_t>(size) + 1);
      if (!out) return kSrcUnknown;
      std::memset(out, ' ', static_cast<size_t>(size));
      g_source = out;
      g_source_len = size;
      return early;
    }
    gathered = f.address_mode;
  } else {
    src = {f.display, f.rows, f.columns, f.stride};
  }

  const int size = std::max(src.rows * src.columns, f.display_size());
  char* out = layer_buffer(cv_source_buffer, static_cast<size_t>(size) + 1);
  if (!out) return kSrcUnknown;
  std::memset(out, ' ', static_cast<size_t>(size));
  g_source = out;
  g_source_len = size;
  bool fill_removed = false;

  if (as_is && !masked && !wrapped) {
    copy_rows(src, out);
    if (fill == ' ') {
      if (ut_all_chr(out, ' ', size)) return kSrcBlank;
    } else {
      for (int i = 0; i < size && (out[i] == fill || out[i] == ' '); ++i) {
        if (out[i] == fill) fill_removed = true;
        out[i] = ' ';
      }
    }
  } else if (!masked && !wrapped) {
    // After its first character the text is the rows as they stand.
    copy_rows(src, out);
    const int copied = src.rows > 0 && src.columns > 0 ? src.rows * src.columns : 0;
    fill_removed = drop_leading(out, copied, strip_lead, fill);
  } else if (!masked) {
    int o = 0;
    bool started = false;  // a character of the text was written
    for (int r = 0; r < src.rows; ++r) {
      for (int c = 0; c < src.columns; ++c) {
        const char ch = src.at(r, c);
        if (!started) {
          if (ch == ' ') continue;
          if (strip_lead && ch == fill) {
            fill_removed = true;
            continue;
          }
          started = true;
        }
        if (wrapped && ch == paragraph) {
          if (o > 0 && out[o - 1] == ' ') out[o - 1] = paragraph;
          else out[o++] = paragraph;
        } else if (wrapped && ch == ' ') {
          // A run of blanks becomes one; blanks after a paragraph mark end
          // in it, so that the next paragraph starts at its first word.
          if (out[o - 1] != ' ' && out[o - 1] != paragraph) out[o++] = ' ';
        } else {
          out[o++] = ch;
        }
      }
    }
  } else {
    int o = 0;
    bool stripping = strip_lead;
    for (int r = 0; r < src.rows; ++r) {
      for (int c = 0; c < src.columns; ++c) {
        const int pos = r * src.columns + c;
        // Beyond the mask every position is a placeholder.
        if (pos < kCnvMaskLen && !alpha_is_placeholder(a.mask[pos])) continue;
        const char ch = src.at(r, c);
        if (stripping && ch == fill) {
          if (fill != ' ') fill_removed = true;
          if (as_is) out[o++] = ' ';
          continue;
        }
        if (stripping && ch == ' ' && !as_is) continue;
        if (ch != ' ') stripping = false;
        out[o++] = ch;
      }
    }
  }

  if (strip_trail && fill != ' ') {
    for (int i = size - 1; i >= 0 && (out[i] == fill || out[i] == ' '); --i) {
      if (out[i] == fill) fill_removed = true;
      out[i] = ' ';
    }
  }
  if (ut_all_chr(out, ' ', size)) {
    if (!fill_removed) return kSrcBlank;
    out[0] = fill;  // a value of fill characters only is kept as one
  }
  return gathered;
}

void cv_fill_disp(alpha_field& f, int src_result) {
  const char with = src_result == kSrcUnknown ? '?' : ' ';
  for (int r = 0; r < f.rows; ++r) std::memset(f.row(r), with, static_cast<size_t>(f.columns));
  if (src_result != kSrcUnknown || !uses_mask(*f.area) || f.columns <= 0) return;
  const int end = std::min(kCnvMaskLen, f.display_size());
  for (int p = 0; p < end; ++p)
    if (!alpha_is_placeholder(f.area->mask[p])) f.row(p / f.columns)[p % f.columns] = f.area->mask[p];
}

namespace {

// Lays a text of rows x columns characters over the display's rows.
void spread_over_rows(alpha_field& f, const char* text, int length) {
  const int end = std::min(length, f.display_size());
  for (int p = 0; p < end; p += f.columns)
    std::memcpy(f.row(p / f.columns), text + p, static_cast<size_t>(std::min(f.columns, end - p)));
}

}  // namespace

namespace {

// One row of text without mask, word wrap, fill character or token number:
// the gathering would copy it as it stands (without its leading blanks
// unless the field keeps its text as it is), so either way (display to
// stored value, stored value to display) the justification lays the text
// itself into the other side. Most typed, loaded and shown values are such,
// and skip the copy into the layer's buffer.
bool plain_row(const alpha_field& f) {
  const cnv_alpha_area& a = *f.area;
  return f.rows == 1 && f.columns >= 0 && a.fill == ' ' && !(a.justification & kJustWordWrap) && !uses_mask(a) &&
         !token_number_field(a);
}

// Shows a plain stored row (a value of address mode 0 or 1): the gathering
// would copy the stored value without its leading blanks (with them, as it
// is, when the field keeps its text as it is) and a blank value shows
// nothing, so the justification lays the stored value itself into the
// display. A report converts several such items on every line.
void show_plain_row(alpha_field& f) {
  char* row = f.row(0);
  std::memset(row, ' ', static_cast<size_t>(std::max(f.columns, 0)));
  f.status = kCnvOk;
  const char* text = reinterpret_cast<const char*>(f.data);
  int lead = 0;
  while (lead < f.stored_len && text[lead] == ' ') ++lead;
  if (lead == f.stored_len) return;
  const uint8_t bits = f.area->justification;
  if (bits & kJustAsIs) lead = 0;
  cv_justify(row, f.columns, text + lead, f.stored_len - lead, bits, ' ');
}

}  // namespace

bool alp_itoe(alpha_field& f) {
  if (!f.data || f.address_mode == kCnvAddressNoValue || f.address_mode == kCnvAddressUnknown || !plain_row(f))
    return alp_itoe_gathered(f);
  show_plain_row(f);
  return true;
}

bool alp_itoe_gathered(alpha_field& f) {
  const cnv_alpha_area& a = *f.area;
  const int gathered = cv_get_src(f, kSideStored);
  cv_fill_disp(f, gathered);
  f.status = kCnvOk;
  if (gathered == kSrcBlank || gathered == kSrcUnknown || f.columns <= 0) return true;
  const alpha_text src = cv_src_text();
  const uint8_t bits = a.justification;

  if (bits & kJustWordWrap) {
    cv_wrap_text(f);
  } else if (uses_mask(a)) {
    const int mask_len = alpha_mask_len(a.mask);
    if (mask_len > f.columns) {
      char* work = layer_buffer(cv_work_buffer, static_cast<size_t>(mask_len));
      if (!work) return no_buffer(f);
      cv_edit_mask(work, src.text, src.length, a.mask, bits, a.fill);
      spread_over_rows(f, work, mask_len);
    } else {
      cv_edit_mask(f.row(0), src.text, src.length, a.mask, bits, a.fill);
    }
  } else if (f.rows > 1) {
    const int size = f.display_size();
    if (bits & (kJustRight | kJustCentre | kJustSpread)) {
      char* work = layer_buffer(cv_work_buffer, static_cast<size_t>(size));
      if (!work) return no_buffer(f);
      std::memset(work, ' ', static_cast<size_t>(size));
      cv_justify(work, size, src.text, src.length, bits, a.fill);
      spread_over_rows(f, work, size);
    } else {
      spread_over_rows(f, src.text, std::min(src.length, size));
    }
  } else {
    cv_justify(f.row(0), f.columns, src.text, src.length, bits, a.fill);
  }
  return true;
}

namespace {

// Writes gathered text into the stored value: through the edit mask, which
// puts its literals in too (a mask longer than the stored value is cut to
// it), else by the justification.
bool place_text(alpha_field& f, const alpha_text& src) {
  const cnv_alpha_area& a = *f.area;
  const uint8_t bits = a.justification;
  char* stored = reinterpret_cast<char*>(f.data);
  if (uses_mask(a)) {
    char* work = layer_buffer(cv_work_buffer, kCnvMaskLen);
    if (!work) return no_buffer(f);
    const int written = cv_edit_mask(work, src.text, src.length, a.mask, bits, a.fill);
    std::memcpy(stored, work, static_cast<size_t>(std::min<int>(written, f.stored_len)));
  } else if (bits & kJustWordWrap) {
    // A word-wrapped field stores its gathered text as it is.
    cv_justify(stored, f.stored_len, src.text, src.length, kJustAsIs, ' ');
  } else {
    cv_justify(stored, f.stored_len, src.text, src.length, bits, a.fill);
  }
  return true;
}

}  // namespace

namespace {

// A token-as-text field stores only a token of its domain.
bool stored_text_is_token(alpha_field& f) {
  const cnv_alpha_area& a = *f.area;
  if (a.token_as_text && !find_token(static_cast<uint16_t>(a.token_handle), reinterpret_cast<const char*>(f.data),
                                     std::min<int>(f.stored_len, kTokenTextLen), true)) {
    f.status = kCnvStatusTokenMissing;
    return false;
  }
  return true;
}

// Lays a plain row into the stored value (blank already); false when the
// row is blank, which stores nothing.
bool place_plain_row(alpha_field& f) {
  const char* row = f.display;
  int lead = 0;
  while (lead < f.columns && row[lead] == ' ') ++lead;
  if (lead == f.columns) return false;
  const uint8_t bits = f.area->justification;
  if (bits & kJustAsIs) lead = 0;
  cv_justify(reinterpret_cast<char*>(f.data), f.stored_len, row + lead, f.columns - lead, bits, ' ');
  return true;
}

}  // namespace

bool alp_etoi(alpha_field& f) {
  if (!f.data || !plain_row(f)) return alp_etoi_gathered(f);
  std::memset(f.data, ' ', f.stored_len);
  f.status = kCnvOk;
  return !place_plain_row(f) || stored_text_is_token(f);
}

bool alp_etoi_gathered(alpha_field& f) {
  const cnv_alpha_area& a = *f.area;
  if (!f.data) {
    f.status = kStatusNoValueAddress;
    return false;
  }
  const bool token_number = token_number_field(a);
  const auto handle = static_cast<uint16_t>(a.token_handle);
  if (token_number && f.token_text_flag) std::memset(f.data, ' ', static_cast<size_t>(f.display_size()));
  else std::memset(f.data, token_number ? 0xFF : ' ', f.stored_len);

  f.status = kCnvOk;
  const int gathered = cv_get_src(f, kSideDisplay);
  if (gathered == kSrcBlank) return true;
  // The display side is never unknown: only a missing buffer answers so.
  if (gathered == kSrcUnknown) return no_buffer(f);
  const alpha_text src = cv_src_text();

  if (token_number) {
    const token_entry* token = find_token(handle, src.text, std::min(src.length, kTokenTextLen), false);
    if (!token) {
      f.status = kCnvStatusTokenMissing;
      return false;
    }
    if (f.token_text_flag)
      std::memcpy(f.data, token->text, static_cast<size_t>(std::min(kTokenTextLen, f.display_size())));
    else
      store_token_number(f, token->number);
    return true;
  }

  return place_text(f, src) && stored_text_is_token(f);
}

bool cv_to_alpha(const alpha_target& to, const char* text, int text_len, uint32_t* status) {
  cnv_alpha_area area{};
  area.justification = to.justification;
  area.fill = to.fill;
  area.token_kind = kCnvNoToken;
  std::memset(area.mask, ' ', kCnvMaskLen);
  std::memcpy(area.mask, to.mask.data(), std::min<size_t>(to.mask.size(), kCnvMaskLen));
  alpha_field f;
  f.area = &area;
  f.data = to.data;
  f.stored_len = to.length;
  // The gathering only reads the display.
  f.display = const_cast<char*>(text);
  f.columns = std::max(text_len, 0);
  f.stride = static_cast<uint32_t>(f.columns);
  *status = kStatusNoValueAddress;
  if (!f.data) return false;
  std::memset(f.data, ' ', f.stored_len);
  // The text holds no mask literals to skip: it is gathered as it stands
  // and only then laid out through the mask.
  area.mask_kind = 1;
  const int gathered = cv_get_src(f, kSideDisplay);
  area.mask_kind = 0;
  *status = kCnvOk;
  if (gathered == kSrcBlank) return true;
  const bool ok = gathered != kSrcUnknown ? place_text(f, cv_src_text()) : no_buffer(f);
  *status = f.status;
  return ok;
}

}  // namespace vorn
