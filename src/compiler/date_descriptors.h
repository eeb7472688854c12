// The stored date descriptor: the 32-byte image of a date_desc
// (conversions/date_internal.h) that date instructions carry next to their
// compiled masks. Its two address slots stay 0 in the code: the handler
// points a descriptor at its operand and its mask when it runs.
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
// The date comparison (516/517) lays out, after the operands of the
// instruction table: the descriptor of operand 1 at 16 and of operand 2 at
// 48, the compiled mask of operand 2 at 80 and of operand 1 at 140.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/compiled_element.h"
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

// A date element's descriptor with its mask (60 characters, the element's
// edit mask) compiled into `mask`; false when the mask does not compile.
bool compile_date_desc(const celem& e, date_desc& d, char (&mask)[kDateMaskMax]);

}  // namespace vorn
