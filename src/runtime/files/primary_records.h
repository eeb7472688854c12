// The record calls of a process's primary control file (PCF): every
// process that works through a PCF reads, adds, changes and deletes its
// records here and never calls the file manager for its PCF directly.
//
// Each call wraps one file-manager record call with what the designer
// expects around it: the hold decision, the user's record selection
// (selection numbers), the event points around the operation (3 "Post PCF
// Read", 4 "Pre-PCF Update", 5 "Post PCF Update", 11 "Set Extended
// Values"), the user-id and date stamps, the protect checks before a
// delete, the change and delete cascades to dependent children, and the
// modification log of an Input process that keeps one
// (runtime/types/input/modification_log.h).
//
// Every call answers true or false; after false the pcb's result word says
// why (result codes below) and, for file errors, the PCF access block's
// status word holds the file-manager status. A read of a record another
// access block or process holds (200520, 200530) answers false with the
// record delivered.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Result codes of the record calls.
namespace pcf_result {
constexpr uint32_t kPostReadFailed = 10;     // event point 3
constexpr uint32_t kPreUpdateFailed = 11;    // event point 4
constexpr uint32_t kPostUpdateFailed = 12;   // event point 5
constexpr uint32_t kExtendedFailed = 26;     // event point 11
constexpr uint32_t kFileFailed = 32;         // the file call failed; the status is in the access block
}  // namespace pcf_result

// Reads the PCF record by key (or by position with mode bit 1); `mode` is
// the access block's mode word (files/driver_interface/access_block.h).
bool pi_read(ProcessControl& p, uint16_t mode);
// Reads the next PCF record.
bool pi_readnext(ProcessControl& p, uint16_t mode);
// Adds the record in the PCF record area.
bool pi_write(ProcessControl& p);
// Rewrites the current PCF record from the record area.
bool pi_rewrite(ProcessControl& p);
// Deletes the current PCF record.
bool pi_del(ProcessControl& p);
// Copies the access block's record position into the position save area.
void pi_copy_rec(ProcessControl& p, const arb* access);

// True when the PCF record area differs from the before image (the record
// as last read or written); true without a PCF access block or a before
// image.
bool pcf_changed(const ProcessControl& p);


}  // namespace vorn
