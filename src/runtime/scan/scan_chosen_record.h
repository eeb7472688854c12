// The record a scan hands to the target's SCAN statements. Clean-up of a
// scan of type 4 keeps the chosen record under a handle (core/object_handles.h,
// kind scan_record) and writes the handle into the word at offset 76 of the
// first record of the target's PIF scan file (interpreter/file_management.h),
// where the scan facility's word is; opcode 188 then points its register
// into that record (process_seams.scan_record).
#pragma once

#include <cstdint>
#include <span>

#include "core/process_blocks.h"

namespace vorn {

// Keeps a copy of the chosen record for the process's SCAN statements and
// writes its handle into the first PIF scan record. False when the process
// has no PIF scan file or the record cannot be rewritten (reported).
bool scan_keep_chosen_record(pcb* process, std::span<const uint8_t> record);

// The chosen record the first PIF scan record names; null when there is
// none (no PIF scan file, word 0 or a stale handle).
uint8_t* scan_chosen_record(pcb* process);

// Forgets the process's chosen record (the PIF scan file is going away).
void scan_drop_chosen_record(pcb* process);

}  // namespace vorn
