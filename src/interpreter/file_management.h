// The file statements' completion of a file description, and the PIF scan
// file that SCAN fills (file_management_instructions.cpp).
#pragma once

#include "core/file_description.h"
#include "core/record_layout.h"
#include "core/system_files.h"

namespace vorn {

struct pcb;

// Completes a working description for a file statement of the process:
//   a design file ("0AD"): the target application and version are NEXT
//     APPLICATION and NEXT VERSION when set (then cleared), else the
//     process's own; a system application's version is "00";
//   a file of "0SU", "0SA", "0DB" or "0LA": as it is;
//   an application's data file: the database is NEXT DATABASE when set
//     (then cleared), else the process's; blank for a memory file or a
//     file named under its owner level (open parameter bit 0x1);
// and for every file a target application without version gets "00", a
// memory file no database.
void iifi_resolve_ap(pcb* process, fdb& fd);

// The PIF scan file ("PI"/"SC"): one per process, made by its first SCAN,
// a memory file of 80-byte records, key 0 the file number; one record per
// file the process scanned.
inline constexpr FieldLayout kPifScanFields[] = {
    {"file_no", 0, 2, FieldKind::uint_le},    // the file's number in the compiled process
    {"control_area", 4, 44, FieldKind::bytes},  // its control area at the first SCAN
    {"identity", 48, 28, FieldKind::bytes},   // the completed description's identification
    {"scan_word", 76, 4, FieldKind::uint_le},  // the scan facility's, not written by SCAN
};
inline constexpr RecordLayout kPifScan{"PIF scan", 80, kPifScanFields};
static_assert(kPifScan.valid());

// Describes the PIF scan file.
bool pif_def_file(fdb& fd, KeyArray kd, SegArray sd);

}  // namespace vorn
