// DB_RESTRUCT: the restructure of one data file as a design process calls
// it (CALL ,DB_RESTRUCT with the file identification and the two levels of
// its message log, files of the caller).
//
// The file's stored structure is compared with its dictionary
// (dictionary/restructure/structure_compare.h): an unchanged structure
// (104230) is left as it is; one that changed without touching the records
// (104240) has its STRUCT file written anew from the dictionary; records
// that must be converted are converted and the file replaced
// (restructure_run.h). A file that is not there at all (an SQL table that
// no seed made on its server) is made empty from the dictionary (104265).
// The outcome is
// logged about the file after what the steps logged, and returned.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/file_description.h"
#include "core/process_blocks.h"

namespace vorn {

struct arb;

uint32_t DB_RESTRUCT(pcb* caller, std::span<const uint8_t, kFdbIdentitySize> identity, const CallArg& msg1,
                     const CallArg& msg2);

// Registers DB_RESTRUCT for CALL.
void register_restructure_functions();

}  // namespace vorn
