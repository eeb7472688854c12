// Parameter records: what PASS statements queue for the next CALL, RUN or
// process invocation of the process.
//
// The process's PIF file is a memory work file of module "PI" (name "PI"),
// created at the family level on the first PASS, keyed by the sequence
// number. One 32-byte record per PASS:
//
//   offset 0   u32  sequence number (the key; 2 for the first of a list)
//   offset 4   3    application of the operand
//   offset 8   u32  0
//   offset 12  u32  element offset in its area (fields and constants), else 0
//   offset 16  u8   data type of the value (1-15)
//   offset 20  u32  length of the value in bytes
//   offset 24  u32  the data-list reference (ira) of the value's area slot:
//                   the slot holds the value's address, or for a file the
//                   address of its file control area
//   offset 28  u8   class: 1, 5, 7 a field or constant; 2 a file; 3, 4, 6 a
//                   file area
//   offset 29  u8   1 pass by reference, 0 pass a copy
//
// The slot is named by its reference, never by an address, and translated
// through the calling process's data-area address table when consumed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/process_blocks.h"
#include "core/record_layout.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

inline constexpr FieldLayout kPifFields[] = {
    {"sequence", 0, 4, FieldKind::uint_le},  {"application", 4, 3, FieldKind::text},
    {"zero", 8, 4, FieldKind::uint_le},      {"element_offset", 12, 4, FieldKind::uint_le},
    {"type", 16, 1, FieldKind::uint_le},     {"length", 20, 4, FieldKind::uint_le},
    {"slot", 24, 4, FieldKind::uint_le},     {"class", 28, 1, FieldKind::uint_le},
    {"by_reference", 29, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kPifRecord{"parameter record", 32, kPifFields};
static_assert(kPifRecord.valid());

// Parameter classes.
constexpr uint8_t kPifFile = 2;
inline bool pif_is_value(uint8_t cls) { return cls == 1 || cls == 5 || cls == 7; }
inline bool pif_is_file_area(uint8_t cls) { return cls == 3 || cls == 4 || cls == 6; }

// The process's PIF file, created (at the family level) when it has none;
// null, with the internal error "pif file create failed", when it cannot be.
arb* pif_file_of(pcb* process);

// The process's parameter records in key order (none without a PIF file).
// False, with "Bad PIF start " reported, when the file cannot be read.
bool pif_records(pcb* process, std::vector<std::array<uint8_t, 32>>& out);

// Deletes every parameter record of the process; "Bad pif del all" when
// that fails.
void pif_delete_all(pcb* process);

}  // namespace vorn
