// The choice of the file a scan reads and of the access path (key) it reads
// by. RT_SCAN_SETUP (scan_setup.h) calls both; the answers are remembered
// in the field's memory block so that the next scan of the same field in
// the same process family asks no more, until the caller asks to choose
// again.
//
// The choice lists reach the processes "SCAN SELECT FILE" and "SELECT
// ACCESS PATH" through the ENTRY record (scan_record.h, entry_at): the engine
// writes the entries, the process writes the user's 1-based choice back.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

// Collects every file that can supply a value for the target's current
// field and, when there is more than one, lets the user pick one (or uses
// the choice the field remembers). False when a FILE design file cannot be
// opened, when the user stopped the choice or picked an entry without a
// type; otherwise true with the scan type in scan-record byte 208 (0: no
// file fits) and the chosen entry's text at offset 209. A choice process
// that ends with 37 leaves the current level with 37.
bool rt_scan_file(ProcessControl& target, uint8_t* scan, arb* entry);

// Lists the access paths of the scanned file (its compiled file record
// cfi) and, when there is more than one, lets the user pick one (or uses
// the one the field remembers). False when a design file cannot be opened
// or the user stopped the choice; true otherwise, with the key number in
// *path, or *path as the caller set it when the file has at most one key,
// when the user chose "Query" or no entry.
bool rt_scan_path(ProcessControl& target, uint8_t* scan, arb* entry, const uint8_t* cfi, uint8_t* path);

}  // namespace vorn
