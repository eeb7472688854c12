// The attribute of a screen cell (16 bits) and the colour class it asks for.
//
//   bits 0-1    both set: an input cell
//   bits 2-3    both set: the first cell of a field (a tab stop); only the
//               first cell of an attribute run keeps them
//   bits 4-5    either set: hidden input (shown as a blank, typed characters
//               not shown)
//   bits 4-7, 9 the colour class (mask 0x2F0)
//   bit 8       underline
//   bit 10      typed letters become upper case
//   bits 12-13  both set: the cell is drawn inside a sunken frame
//
// The bits travel on the thin client's wire, so their meaning is fixed.
#pragma once

#include <cstdint>

#include "core/characteristic_bits.h"
#include "platform/term_backend.h"

namespace vorn {

// The characteristic bits of an item, as a cell keeps them.
constexpr uint16_t kAttrInput = chr::kInput;
constexpr uint16_t kAttrFieldStart = chr::kCursorStop;
constexpr uint16_t kAttrHidden = 0x0030;
constexpr uint16_t kAttrColourMask = 0x02F0;
constexpr uint16_t kAttrUnderline = 0x0100;
constexpr uint16_t kAttrUpperCase = 0x0400;
constexpr uint16_t kAttrSunken = 0x3000;

// The colour classes, as attribute AND 0x2F0.
constexpr uint16_t kClassInactiveCaption = 0x080;
constexpr uint16_t kClassActiveCaption = 0x0C0;
constexpr uint16_t kClassHighlight = 0x200;
constexpr uint16_t kClassAlert = 0x040;

inline bool attr_is_input(uint16_t attr) { return (attr & kAttrInput) == kAttrInput; }
inline bool attr_is_field_start(uint16_t attr) { return (attr & kAttrFieldStart) == kAttrFieldStart; }
inline bool attr_is_hidden(uint16_t attr) { return (attr & kAttrHidden) != 0; }
inline bool attr_is_sunken(uint16_t attr) { return (attr & kAttrSunken) == kAttrSunken; }

// How a cell of this attribute is drawn: colour class and underline.
CellStyle attr_style(uint16_t attr);

}  // namespace vorn
