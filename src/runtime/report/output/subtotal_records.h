// STDTSUM: the subtotal records the "STANDARD SUBTOTAL" process prints for
// the group that just ended, remade at every subtotal.
//
// Record (34 bytes, written in order):
//   0  u16  column of the text in the report line, from 1; 0 in the two
//           header records
//   2  u16  width of the item; 0 in the header records
//   4  30   text, blank-padded
//
// The first header record holds the group's label (the range's title; at
// the report level blanks in the report owner, the primary file's name in
// a nested process), the second the text of message 300610 (a range),
// 300600 (the report level in the owner) or 300620 (the report level in a
// nested process), cut to 30 characters. One record follows per total item
// of the process's detail frames that the user may see and that ends
// within the report width, then one per auto total of a nested child.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/record_layout.h"
#include "runtime/process/process_control.h"

namespace vorn {

inline constexpr FieldLayout kStdtsumFields[] = {
    {"column", 0, 2, FieldKind::uint_le},
    {"width", 2, 2, FieldKind::uint_le},
    {"text", 4, 30, FieldKind::text},
};
inline constexpr RecordLayout kStdtsum{"STDTSUM", 34, kStdtsumFields};
static_assert(kStdtsum.valid());
using StdtsumRecord = std::array<uint8_t, kStdtsum.size>;

StdtsumRecord stdtsum_record(uint16_t column, uint16_t width, std::string_view text);

// Message numbers of the second header record.
constexpr uint32_t kMsgReportTotal = 300600, kMsgGroupTotal = 300610, kMsgNestedTotal = 300620;

// Remakes the report owner's STDTSUM for the group of level `level` that
// ended and writes its records.
void fill_osum(ProcessControl& p, uint16_t level);

// Writes one STDTSUM record per printable total of level `level`.
void fill_osum_itm(ProcessControl& p, uint16_t level);

}  // namespace vorn
