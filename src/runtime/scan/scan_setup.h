// RT_SCAN_SETUP: prepares a scan of the target's current field (scan
// types, scan_record.h): chooses the file and the access path (with the
// list's routines, scan_choice.h), lays out the list's columns, headings and
// underline, asks for a starting key value when that makes sense, and leaves
// the list's access block positioned at the first record to list.
//
// The caller learns the outcome from scan-record byte 201: 0 a scan is
// ready, 255 none is possible or none was chosen, 254 the user stopped the
// key-value prompt.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The CALL routine (",RT_SCAN_SETUP", scan record, ENTRY file): the
// arguments are checked (the scan record at least 325 bytes, the ENTRY
// file open), then rt_scan_setup. 1 in every case but one: 0 when the
// ELEMENT file of the scanned file's application cannot be opened.
uint32_t RT_SCAN_SETUP(pcb* process, std::span<const CallArg> args);

// The set-up itself: caller is the calling process, scan_record its record
// of at least 325 bytes, entry the access block of the ENTRY file.
uint32_t rt_scan_setup(ProcessControl* caller, uint8_t* scan_record, arb* entry);

// Completes the set-up of a token scan (type 3): headings from the item's
// element, the TOKEN file limited to the item's domain as the list, one
// control record for the token number or text.
void rt_scan_tags(ProcessControl& target, uint8_t* scan_record, const uint8_t* item);

// Installs the scan routines into the internal-function table and fills the
// interpreter's scan-record seam (opcodes 184-188).
void register_scan_functions();

}  // namespace vorn
