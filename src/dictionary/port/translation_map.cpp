/*
 * Packs map entries into their stored records and back, and works out the text side of a map. An
 * entry's kind, set directly or through tme_kind_of_type, decides how long its text is. A map is
 * laid out by calling update_tme_blk on its entries in text order, feeding each returned position
 * into the next call. map_text_length then measures the result, so it has to run after the
 * positions are set.
 */
#include "dictionary/port/translation_map.h"

#include "core/bytes.h"
#include "core/error_report.h"

namespace vorn {

std::array<uint8_t, kTmeSize> encode_tme(const tme& e) {
  std::array<uint8_t, kTmeSize> out{};
  put_u16(out.data(), 0, e.native_offset);
  put_u16(out.data(), 2, e.text_pos);
  put_u16(out.data(), 4, e.native_len);
  put_u16(out.data(), 6, e.text_len);
  out[8] = static_cast<uint8_t>(e.kind);
  out[9] = e.digits;
  out[10] = e.decimals;
  return out;
}

// The kind byte is cast without a check, so an unknown kind passes through here and is first
// reported by update_tme_blk.
tme decode_tme(const uint8_t* bytes) {
  tme e;
  e.native_offset = get_u16(bytes, 0);
  e.text_pos = get_u16(bytes, 2);
  e.native_len = get_u16(bytes, 4);
  e.text_len = get_u16(bytes, 6);
  e.kind = static_cast<tme_kind>(bytes[8]);
  e.digits = bytes[9];
  e.decimals = bytes[10];
  return e;
}

// Relies on the six date kinds being numbered consecutively in tme_kind.
bool is_date_kind(tme_kind kind) { return kind >= tme_kind::date_char_julian && kind <= tme_kind::date_packed; }

std::optional<tme_kind> tme_kind_of_type(uint8_t data_type, bool is_signed) {
  switch (data_type) {
    case 1: case 2: return tme_kind::chars;
    case 3: return tme_kind::date_char_julian;
    case 4: return tme_kind::date_char;
    case 5: return is_signed ? tme_kind::signed_bin : tme_kind::unsigned_bin;
    case 6: return tme_kind::date_bin_julian;
    case 7: return tme_kind::date_bin;
    case 8: return tme_kind::packed;
    case 9: return tme_kind::date_packed_julian;
    case 10: return tme_kind::date_packed;
    case 11: return tme_kind::logic;
    case 12: return tme_kind::packed_scale;
    default: return std::nullopt;
  }
}

namespace {

// The text length a kind computes; nothing for an unknown kind.
std::optional<uint16_t> computed_text_len(const tme& e) {
  switch (e.kind) {
    case tme_kind::keyword: return 8;
    case tme_kind::chars: return e.native_len;
    case tme_kind::signed_bin: case tme_kind::unsigned_bin: case tme_kind::packed: case tme_kind::packed_scale:
      // Digits 7 and decimals 2 give 10 characters.
      return static_cast<uint16_t>(e.digits + e.decimals + 1);
    case tme_kind::logic: return 1;
    case tme_kind::reference: return 6;
    case tme_kind::partial: return e.text_len;
    default:
      // Two characters per date element, both ends included: highest 8 and lowest 1 give 16. A
      // reversed range gives 0.
      if (is_date_kind(e.kind))
        return e.digits >= e.decimals ? static_cast<uint16_t>((e.digits - e.decimals) * 2 + 2) : 0;
      return std::nullopt;
  }
}

}  // namespace

uint16_t update_tme_blk(tme& e, uint16_t text_pos) {
  const auto computed = computed_text_len(e);
  if (!computed) {
    sys_err("MU", __LINE__, "update_tme_blk() - bad data type %d", static_cast<int>(e.kind));
    e.text_len = 0;
  } else if (e.text_len == 0 || e.kind == tme_kind::partial) {
    // A length already set is kept. Only 0 asks for the computed one.
    e.text_len = *computed;
  }
  // Partial characters with nothing to copy are plain characters of length 0.
  if (e.kind == tme_kind::partial && e.text_len == 0) e.kind = tme_kind::chars;
  e.text_pos = text_pos;
  // The extra 1 is the blank between fields: position 10 with length 8 returns 19.
  return static_cast<uint16_t>(text_pos + e.text_len + 1);
}

uint32_t map_text_length(const std::vector<tme>& entries) {
  uint32_t end = 0;
  // Taking the furthest end makes the result independent of entry order. An empty map gives 0.
  for (const tme& e : entries) end = std::max<uint32_t>(end, uint32_t{e.text_pos} + e.text_len);
  return end;
}

}  // namespace vorn
