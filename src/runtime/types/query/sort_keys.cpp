/*
 * Turns a record's fields into one byte string per record, so that a memcmp of two strings ranks
 * the records. assign_key_offsets must run over the elements before anything else here, because
 * key_byte_levels and build_key_part place their bytes by key_offset. build_sort_key then calls
 * build_key_part once per element, which picks an encoder by key type and finally inverts the part
 * for a descending element. Each part has a fixed length taken from key_part_length, so the same
 * element sits at the same bytes in every key.
 */
#include "runtime/types/query/sort_keys.h"

#include <algorithm>
#include <cstring>

#include "conversions/date_stored_forms.h"
#include "conversions/packed_decimal.h"

namespace vorn {

namespace {

// A scaled packed value is widened to twice its length (as far as a packed
// value reaches) so that values of every scale line up.
uint32_t scaled_width(const SortElement& element) {
  return std::min<uint32_t>(2 * element.field_length, kPdMaxLen);
}

bool all_blank(const uint8_t* field, uint32_t length) {
  return std::all_of(field, field + length, [](uint8_t b) { return b == ' '; });
}

// Compares the stored bytes, not the value. A null value whose size differs from the field's never
// matches, which also keeps memcmp inside both buffers.
bool is_null(const SortElement& element, const uint8_t* field) {
  return !element.null_value.empty() && element.null_value.size() == element.field_length &&
         std::memcmp(field, element.null_value.data(), element.field_length) == 0;
}

// Blankness is tested on the stored bytes, before collating, so a blank field becomes zeros
// whatever the table gives for a space.
void alpha_part(const uint8_t* field, uint32_t length, const std::optional<CollatingTable>& collating, uint8_t* out) {
  if (all_blank(field, length)) {
    std::memset(out, 0, length);
    return;
  }
  for (uint32_t i = 0; i < length; ++i) out[i] = collating ? (*collating)[field[i]] : field[i];
}

void binary_part(const uint8_t* field, uint32_t length, bool is_signed, uint8_t* out) {
  for (uint32_t i = 0; i < length; ++i) out[i] = field[length - 1 - i];
  // Flipping the sign bit moves negatives below positives: in two bytes -1 becomes 7F FF and 1
  // becomes 80 01.
  if (is_signed && length > 0) out[0] ^= 0x80;
}

// Sign nibble first (0 negative, 1 positive), then the digits, complemented
// for a negative value: byte order becomes value order.
void packed_part(const uint8_t* value, uint32_t length, uint8_t* out) {
  // Traced for two bytes: -12 has digits 0, 1, 2, complemented to 9, 8, 7 behind sign 0, giving 09
  // 87; -3 gives 09 96, which is higher. The value's own last nibble, its sign, is never read as a
  // digit.
  bool negative = pd_is_negative(value, static_cast<int>(length));
  auto digit_at = [&](uint32_t i) -> uint8_t {
    uint8_t byte = value[i / 2];
    uint8_t d = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    if (d > 9) d = 9;  // a damaged nibble sorts as the largest digit
    return negative ? static_cast<uint8_t>(9 - d) : d;
  };
  uint8_t sign = negative ? 0 : 1;
  // Nibbles out: sign, d0, d1, ..., d(digits-1): 2 * length nibbles in all.
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t high = i == 0 ? sign : digit_at(2 * i - 1);
    uint8_t low = digit_at(2 * i);
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
}

// Works through the element's shared descriptor: data and length are repointed at this record's
// field on each call and stay so afterwards, although the element itself is const.
bool date_part(const SortElement& element, const uint8_t* field, uint8_t* out) {
  if (!element.date) return false;
  element.date->data = const_cast<uint8_t*>(field);
  element.date->length = static_cast<uint16_t>(element.field_length);
  if (!cv_ntos_date(element.date)) return false;
  std::memcpy(out, element.date->date, 8);
  out[0] ^= 0x80;
  return true;
}

}  // namespace

SortElement make_sort_element(uint8_t level, uint8_t key_type, uint32_t field_offset, uint32_t field_length,
                              bool descending, bool is_signed) {
  SortElement element;
  element.level = level;
  element.key_type = key_type;
  element.field_offset = field_offset;
  element.field_length = field_length;
  element.descending = descending;
  element.is_signed = is_signed;
  return element;
}

// Must agree with the bytes build_key_part writes, since offsets, levels and the descending
// inversion all rely on it. The extra 1 is the null byte.
uint32_t key_part_length(const SortElement& element) {
  switch (element.key_type) {
    case sort_key_type::kSequence: return 4;
    case sort_key_type::kDate: return 8;
    case sort_key_type::kBinary:
    case sort_key_type::kPacked: return 1 + element.field_length;
    case sort_key_type::kScaledPacked: return 1 + scaled_width(element);
    default: return element.field_length;
  }
}

// For a 10-byte alpha, a 4-byte packed and the sequence element the offsets are 0, 10 and 15, and
// the key length is 19.
uint32_t assign_key_offsets(std::vector<SortElement>& elements) {
  uint32_t offset = 0;
  for (auto& element : elements) {
    element.key_offset = offset;
    offset += key_part_length(element);
  }
  return offset;
}

// key_length has to be the result of assign_key_offsets for these same elements, or the fill runs
// past the vector.
std::vector<uint8_t> key_byte_levels(const std::vector<SortElement>& elements, uint32_t key_length) {
  std::vector<uint8_t> levels(key_length, 0);
  for (const auto& element : elements)
    std::fill_n(levels.begin() + element.key_offset, key_part_length(element), element.level);
  return levels;
}

bool build_key_part(const SortElement& element, const uint8_t* record, uint32_t included,
                    const std::optional<CollatingTable>& collating, uint8_t* key) {
  uint8_t* out = key + element.key_offset;
  const uint8_t* field = record + element.field_offset;
  uint32_t length = key_part_length(element);
  switch (element.key_type) {
    case sort_key_type::kSequence:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(included >> (24 - 8 * i));
      break;
    case sort_key_type::kAlpha:
    case sort_key_type::kAlphaText: alpha_part(field, element.field_length, collating, out); break;
    case sort_key_type::kDate:
      if (!date_part(element, field, out)) return false;
      break;
    case sort_key_type::kBinary:
    case sort_key_type::kPacked:
    case sort_key_type::kScaledPacked: {
      if (is_null(element, field)) {
        // The whole part is zeroed, so all nulls compare equal and come before every value, whose
        // first byte is 1. Descending order turns these into FF and FE, which puts nulls last.
        std::memset(out, 0, length);
        break;
      }
      out[0] = 1;
      if (element.key_type == sort_key_type::kBinary) {
        binary_part(field, element.field_length, element.is_signed, out + 1);
      } else if (element.key_type == sort_key_type::kPacked) {
        packed_part(field, element.field_length, out + 1);
      } else {
        // scaled_width never exceeds kPdMaxLen, so the widened value fits. A failed pd_set fails
        // the key, just as a failed date does.
        uint8_t wide[2 * kPdMaxLen] = {};
        int wide_length = static_cast<int>(scaled_width(element));
        if (!pd_set(wide, wide_length, field, static_cast<int>(element.field_length))) return false;
        packed_part(wide, static_cast<uint32_t>(wide_length), out + 1);
      }
      break;
    }
    default: std::memcpy(out, field, element.field_length); break;  // logic and any byte-ordered field
  }
  // Runs after the encoders, over the full part including the null byte.
  if (element.descending)
    for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  return true;
}

bool build_sort_key(const std::vector<SortElement>& elements, const uint8_t* record, uint32_t included,
                    const std::optional<CollatingTable>& collating, uint8_t* key) {
  // Stops at the first failing part, leaving the key only partly built, so its bytes are usable
  // only when the answer is true.
  for (const auto& element : elements)
    if (!build_key_part(element, record, included, collating, key)) return false;
  return true;
}

}  // namespace vorn
