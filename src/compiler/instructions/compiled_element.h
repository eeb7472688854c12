// The compiled element `celem` (604 bytes): the operand descriptions the
// statement compiler and the instruction builders work from. The field
// lookup of the build fills it: the field's ELEMENT record (592 bytes,
// core/design_records.h), then
//
//   592  u32  the operand's compiled address: a data-list reference of the
//             field, or the data address of a constant (below 65000)
//   596  u16  the null value: the file number of a file field's cfi, or the
//             constant number of a work field's null value
//   598  u16  offset of the occurrence in the record (0 for a work field)
//   600  u8   kind: 1 field of a file, 2 work field
//
// A constant's description is the element it was converted through, its
// type, length, digits, scale and mask rewritten to the constant's own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kCelemTailFields[] = {
    {"address", 592, 4, FieldKind::uint_le},
    {"null_ref", 596, 2, FieldKind::uint_le},
    {"occ_offset", 598, 2, FieldKind::uint_le},
    {"elem_kind", 600, 1, FieldKind::uint_le},
};
constexpr uint32_t kCelemSize = 604;

// Kinds of a compiled element.
constexpr uint8_t kCelemFileField = 1;
constexpr uint8_t kCelemWorkField = 2;

struct celem {
  std::array<uint8_t, kCelemSize> bytes{};

  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  // An ELEMENT field by its name in kElement.
  uint32_t num(std::string_view field) const {
    const FieldLayout& f = kElement.field(field);
    return f.length == 1 ? bytes[f.offset] : f.length == 2 ? get_u16(data(), f.offset) : get_u32(data(), f.offset);
  }
  char chr(std::string_view field) const { return static_cast<char>(bytes[kElement.field(field).offset]); }
  std::string_view text(std::string_view field) const {
    const FieldLayout& f = kElement.field(field);
    return {reinterpret_cast<const char*>(data()) + f.offset, f.length};
  }

  uint8_t type() const { return bytes[kElement.field("data_type").offset]; }
  uint16_t length() const { return static_cast<uint16_t>(num("length")); }
  uint8_t digits() const { return bytes[kElement.field("digits").offset]; }
  uint8_t scale() const { return bytes[kElement.field("decimals").offset]; }
  bool is_signed() const { return chr("signed") == '1'; }
  bool is_work_field() const { return chr("work_field") == '1'; }

  uint32_t address() const { return get_u32(data(), kCelemTailFields[0].offset); }
  void set_address(uint32_t a) { put_u32(data(), kCelemTailFields[0].offset, a); }
  uint16_t null_ref() const { return get_u16(data(), kCelemTailFields[1].offset); }
  void set_null_ref(uint16_t r) { put_u16(data(), kCelemTailFields[1].offset, r); }
  uint16_t occ_offset() const { return get_u16(data(), kCelemTailFields[2].offset); }
  void set_occ_offset(uint16_t o) { put_u16(data(), kCelemTailFields[2].offset, o); }
  // The null value's compiled reference: a file field's {file number,
  // offset} pair in the file's null record image (the file number in the
  // low half), a work field's constant number.
  uint32_t null_value_ref() const {
    return kind() == kCelemFileField ? null_ref() | uint32_t{occ_offset()} << 16 : null_ref();
  }
  uint8_t kind() const { return bytes[kCelemTailFields[3].offset]; }
  void set_kind(uint8_t k) { bytes[kCelemTailFields[3].offset] = k; }
};

}  // namespace vorn
