// Selecting the application, version and database a design or system
// process works on, changing an application's operational phase in a
// database, and moving the parent's pending messages into an activity log.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/process_blocks.h"

namespace vorn {

// application (3), version (2): 1 when APPL has them; the process then
// works on them and the debugger's traps are on until its pool's level ends.
uint32_t RT_SLCT_AP(pcb* caller, std::span<const CallArg> args);
// database (3): 1 when the database exists.
uint32_t RT_SLCT_DB(pcb* caller, std::span<const CallArg> args);
// phase (u8, 1 to 3) of the parent's application in the parent's database.
uint32_t RT_CHANGE_PHASE(pcb* caller, std::span<const CallArg> args);

// The activity log record RT_ACT_LOG writes, one per message moved.
constexpr size_t kActivityRecordSize = 253;
constexpr size_t kActivityTextSize = 250;
// activity log file, out flag (u8: 255 when nothing was moved), out counts
// (4 bytes: messages of kinds 0 to 3). Always 1.
uint32_t RT_ACT_LOG(pcb* caller, std::span<const CallArg> args);

}  // namespace vorn
