/*
 * Fills the alpha and logic type areas of a conversion block from a field's description or from
 * the control block, and copies them to and from the 200-byte stored image. Store and load of an
 * area share one field walker, so both directions cover the same members at the offsets of the
 * layout table. Token look-ups pass through a single replaceable function pointer held here.
 */
#include "core/alpha_area.h"

#include <cstring>

#include "core/control_block.h"

namespace vorn {

namespace {

TokenLookup g_token_lookup = nullptr;

// Calls visit(field layout, member bytes) for every field of the area.
template <typename Area, typename Visit>
void each_alpha_field(Area& a, Visit visit) {
  // The string picks the layout entry and the reference picks the member, so the two must name the
  // same field. Area is deduced, which lets one walker serve const and mutable areas.
  auto at = [&](const char* name, auto& member) { visit(kCnvAlphaArea.field(name), &member); };
  at("mask_kind", a.mask_kind);
  at("text_flag", a.text_flag);
  at("justification", a.justification);
  at("fill", a.fill);
  at("mask", a.mask);
  at("byte_100", a.byte_100);
  at("always_one", a.always_one);
  at("byte_102", a.byte_102);
  at("case_byte", a.case_byte);
  at("token_kind", a.token_kind);
  at("token_appl", a.token_appl);
  at("token_domain", a.token_domain);
  at("token_as_text", a.token_as_text);
}

template <typename Area, typename Visit>
void each_logic_field(Area& a, Visit visit) {
  auto at = [&](const char* name, auto& member) { visit(kCnvLogicArea.field(name), &member); };
  at("language", a.language);
  at("yes", a.yes);
  at("yes_display", a.yes_display);
  at("no", a.no);
  at("no_display", a.no_display);
}

// Rows and columns given in a source item: neither 0 nor 32767.
bool given(uint32_t n) { return n != 0 && n != 32767; }

}  // namespace

void cnv_alpha_area_store(const cnv_alpha_area& area, uint8_t* cnv_image) {
  store_members(area, cnv_image, [](auto& a, auto copy) { each_alpha_field(a, copy); });
  // The walker leaves token_handle out; as a four-byte number it goes through put_uint here, and
  // the load has to mirror that.
  put_uint(cnv_image, kCnvAlphaArea.field("token_handle"), area.token_handle);
}

void cnv_alpha_area_load(cnv_alpha_area& area, const uint8_t* cnv_image) {
  load_members(area, cnv_image, [](auto& a, auto copy) { each_alpha_field(a, copy); });
  area.token_handle = static_cast<uint32_t>(get_uint(cnv_image, kCnvAlphaArea.field("token_handle")));
}

void cnv_logic_area_store(const cnv_logic_area& area, uint8_t* cnv_image) {
  store_members(area, cnv_image, [](auto& a, auto copy) { each_logic_field(a, copy); });
}

void cnv_logic_area_load(cnv_logic_area& area, const uint8_t* cnv_image) {
  load_members(area, cnv_image, [](auto& a, auto copy) { each_logic_field(a, copy); });
}

// Codes and bits do not run in the same order: code 2 gives 8 (spread) and code 3 gives 4 (right).
// Code 3 with word wrap gives 4 | 128 = 132.
uint8_t alpha_justification_bits(uint8_t code, bool word_wrap) {
  uint8_t bits;
  switch (code) {
    case 1: bits = kJustLeft; break;
    case 2: bits = kJustSpread; break;
    case 3: bits = kJustRight; break;
    case 4: bits = kJustCentre; break;
    default: bits = kJustAsIs; break;
  }
  return word_wrap ? static_cast<uint8_t>(bits | kJustWrapped) : bits;
}

void set_cnv_alpha(cnv_alpha_area* area, const alpha_field_source& source, uint32_t window_width, int32_t* rows,
                   int32_t* columns) {
  const bool token_field = source.token_kind < 255;
  // A token field is sized by its token's text, not by the stored value, which may be just a
  // number.
  const uint32_t length = token_field ? source.token_text_len : source.stored_len;
  // Room from the item's column to the window's right edge.
  const int64_t room = static_cast<int64_t>(window_width) - source.item_column + 1;
  // Columns count from 1: an item at column 71 of an 80-wide window has room for 10. Signed 64-bit
  // arithmetic lets the room go negative for an item beyond the edge; the final clamp turns that
  // into 0 columns.
  int64_t r = 1, c = length;
  // Rows and columns that are both given are taken as they stand, without clipping to the window.
  if (given(source.rows) && given(source.columns)) {
    r = source.rows;
    c = source.columns;
  } else if (given(source.rows)) {
    r = source.rows;
    // Rounds up so that the rows hold the whole length: 100 characters in 3 rows need 34 columns.
    // At column 50 of an 80-wide window that is cut to 31.
    c = (length + r - 1) / r;
    if (window_width && source.item_column + c > static_cast<int64_t>(window_width)) c = room;
  } else if (given(source.columns)) {
    c = source.columns;
  } else if (window_width) {
    c = length < room ? length : room;
  }
  *rows = static_cast<int32_t>(r);
  *columns = static_cast<int32_t>(c < 0 ? 0 : c);

  // Clears the members not set below, so byte_100, byte_102 and an unused token handle are zero.
  std::memset(area, 0, sizeof *area);
  area->mask_kind = 0;
  area->fill = source.fill;
  area->justification = alpha_justification_bits(source.justification_code, source.word_wrap != 0);
  if (source.storage_mask) std::memcpy(area->mask, source.storage_mask, kAlphaMaskLen);
  else std::memset(area->mask, ' ', kAlphaMaskLen);
  area->always_one = 1;
  area->token_kind = source.token_kind;
  area->token_as_text = source.token_as_text;
  // A null application or domain pointer leaves those bytes zero; otherwise the full 3 and 22
  // characters are read, with no regard to a terminator.
  if (token_field || source.token_as_text) {
    area->token_handle = 1;  // the token cache's group handle replaces it
    if (source.token_appl) std::memcpy(area->token_appl, source.token_appl, sizeof area->token_appl);
    if (source.token_domain) std::memcpy(area->token_domain, source.token_domain, kTokenDomainLen);
  }
  area->case_byte = source.case_byte;
  area->text_flag = source.text_flag;
}

void set_cnv_log(cnv_logic_area* area) {
  static_assert(offsetof(ControlBlock, yes_no) == offsetof(ControlBlock, language) + 2,
                "the logic area copies the two bytes ahead of the yes/no characters with them");
  // The control block keeps its four characters in the order yes, yes display, no, no display.
  std::memcpy(area->language, ctl.language, 2);
  area->yes = ctl.yes_no[0];
  area->yes_display = ctl.yes_no[1];
  area->no = ctl.yes_no[2];
  area->no_display = ctl.yes_no[3];
}

TokenLookup set_token_lookup(TokenLookup lookup) {
  TokenLookup old = g_token_lookup;
  g_token_lookup = lookup;
  return old;
}

// Null can mean that no look-up is installed or that the installed one found nothing; the caller
// cannot tell which.
const token_entry* alpha_token_lookup(uint16_t handle, const char* text, int32_t length_or_number, bool exact) {
  return g_token_lookup ? g_token_lookup(handle, text, length_or_number, exact) : nullptr;
}

}  // namespace vorn
