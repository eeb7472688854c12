// The process runtime's start-up (pi_init), once per run after the user is
// known and before the options are read: the pool " PIPOOL    " at the
// system level, the request template every request starts from, the
// sharing table, the thirteen SAA work files and the two switches read from
// the environment.
//
// Request template (invoc_req, process_request.h): application blanks,
// version "00", type 1, name blanks, invocation type 2 (DETACHED), subtype
// 0, return mode 1, stop disposition 1, suspend and first-frame exit flags
// 0, argument text four blanks, no surfaces, no parent, mode byte and PCF
// key number 0xFF, sort application and name blanks, the passed-field words
// 0, read-only flag 0, source file application blanks.
//
// SAA files: memory files of module "PI", name "SA", 32-byte records, made
// at the system level (size hint 20, create parameter 2, access and share
// 15); key 0 of three segments, no duplicates: owner (4 bytes binary at 0),
// application (3 at 8), version (2 at 11). For each the runtime keeps the
// access block that made it and a second one attached with the default
// scope; what their records hold belongs to the data set-up.
//
// The PCB file is the map of process_control.h: it needs no creation.
#pragma once

#include <array>
#include <cstdint>

#include "core/file_description.h"
#include "core/process_request.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

struct Pool;

constexpr uint32_t kSaaClasses = 13;

struct RuntimeSwitches {
  bool ipc_184 = false;           // VORN_184_IPC: a RELATED invocation opens only a new surface level
  bool access_all_files = false;  // VORN_ACCESS_ALL_FILES, a debugging switch: every file opened with access 15
};

void pi_init();
// The end of a run (tests between cases): every process control block is
// freed and the SAA files are forgotten.
void pi_end();

const uint8_t* pi_request_template();
const RuntimeSwitches& runtime_switches();
Pool* pi_pool();
// How many times pi_init ran: what a start kept for its own run (a work
// file of the system level) is of an earlier run when the count moved on.
uint32_t pi_start_count();

// The SAA file of a class (0-12): the access block that made it and the one
// attached with the default scope; null before pi_init or when it failed.
arb* saa_file(uint32_t class_no);
arb* saa_view(uint32_t class_no);

// Describes an SAA file (fd_saa): memory file, 32-byte records, the
// three-segment key.
bool fd_saa(fdb& fd, kdb& key, std::array<key_seg, 3>& segs);

}  // namespace vorn
