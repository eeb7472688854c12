// Creating, scratching and locating a data file named by a file
// identification, with what happened written to the caller's two-level
// message log (dictionary/message_log.h).
//
// File identification: the first 28 bytes of a file description: owner
// application (3 at 4), version (2 at 7), file name (8 at 9), database (3 at
// 17), target application (3 at 20), target version (2 at 23), directory
// kind (1 at 25). A design file (owner "0AD") is logged and looked up in
// SYSDIR under its target application and version.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/process_blocks.h"

namespace vorn {

// A file that exists already keeps its records: RT_CREATE logs 300640 and
// answers 0 without creating it again.
constexpr uint32_t kMsgFileExists = 300640;

// file identification, first-level log, second-level log, restructure flag
// ("1": a file whose stored structure differs gets it scratched and is
// created anew). 1 when it created a file that did not exist.
uint32_t RT_CREATE(pcb* caller, std::span<const CallArg> args);
// file identification, first-level log, second-level log.
uint32_t RT_SCRATCH(pcb* caller, std::span<const CallArg> args);
// file identification, first-level log, second-level log, out path (the
// physical path, at most 256 bytes and the field's length, blank-padded).
uint32_t RT_GET_PATH(pcb* caller, std::span<const CallArg> args);

}  // namespace vorn
