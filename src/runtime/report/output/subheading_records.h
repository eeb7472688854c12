// STDHSUB: what a group's subheading prints, prepared for the standard
// subheading process of "0LA" ("STANDARD SUBHEADING"), which reads it
// through its own file definition; the layout is fixed byte for byte.
//
// STDHSUB (255-byte records, no key, in write order; each a text
// blank-padded to 255):
//   record 1   the range field's description (its label, 30 characters)
//   record 2   the range field's value in display form
//   record 3.. when the range field's element names a lookup file: one per
//              field of that file the process compiled, its value in
//              display form in the lookup record of the range value (none
//              when that record does not exist)
//
// The file belongs to the report owner; it is made afresh, at the report's
// work-file level, for every group that starts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

inline constexpr size_t kStdhsubSize = 255;
using StdhsubRecord = std::array<uint8_t, kStdhsubSize>;

// A record of the text, blank-padded (and cut) to 255.
StdhsubRecord stdhsub_record(std::string_view text);

// Recreates the owner's STDHSUB for the group of range `level` that starts
// in p. False after a reported failure (an internal error; what was written
// before it stays).
bool fill_osub(ProcessControl& p, uint16_t level);

}  // namespace vorn
