// The stored date descriptor: the 32-byte image of a date_desc
// (conversions/date_internal.h) that date instructions carry next to their
// compiled masks. The compiler fills it from a date element
// (compiler/instructions/date_builders.h); the date instructions load it. Its two
// address slots stay 0 in the code: the handler points a descriptor at its
// operand and its mask when it runs.
//
//   0   u16     stored length
//   4   u32     value address (0)
//   8   u32     mask length (of the compiled mask)
//   12  u32     mask address (0)
//   16  8 bytes internal date (0)
//   24  u8      highest element     25  u8  lowest element
//   26  u8      data type           27  u8  Julian flag
//   28  u8      24-hour flag        29-31   0
//
// Every compiled date mask an instruction carries takes a slot of 60 bytes
// (kDateMaskMax) whatever its compiled length, which the descriptor's mask
// length holds: the date instructions (200-231) thereby have one size each
// and fixed offsets, which the instruction table lists as date_desc and
// date_mask operands. The date comparison (516/517) lays out, after the
// operands of the instruction table: the descriptor of operand 1 at 16 and
// of operand 2 at 48, the compiled mask of operand 2 at 80 and of operand 1
// at 140.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "conversions/date_internal.h"

namespace vorn {

constexpr size_t kDateDescSize = 32;
constexpr size_t kDateTestDesc1 = 16;
constexpr size_t kDateTestDesc2 = 48;
constexpr size_t kDateTestMask2 = 80;
constexpr size_t kDateTestMask1 = 140;

void store_date_desc(uint8_t* out, const date_desc& d);
// The descriptor at `in`, pointed at value and mask.
date_desc load_date_desc(const uint8_t* in, void* value, char* mask);

// A descriptor and its mask slot as the date instructions carry them.
using DateDescBytes = std::array<char, kDateDescSize>;
using DateMaskSlot = std::array<char, kDateMaskMax>;

// The descriptor of an instruction pointed at a value and at its mask slot.
// False when the descriptor is not one a compile makes (a range outside 8
// to 1, a type that is no date, no stored length): compiled code is read
// from files.
bool load_date_slot(const DateDescBytes& desc, DateMaskSlot& mask, void* value, date_desc& out);

}  // namespace vorn
