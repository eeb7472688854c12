// Selecting the application, version and database a design or system
// process works on, changing an application's operational phase in a
// database, moving the parent's pending messages into an activity log, and
// merging a process's output settings (rt_set_db).
#pragma once

#include <cstdint>
#include <span>

#include "compiled/call_args.h"
#include "core/process_blocks.h"

namespace vorn {

struct ProcessControl;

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

// The output and submission settings of the process's settings area (its
// print request, system area 1) merged from the USER record of the session,
// the DBXAP record of its database and application, the DATABASE record of
// the database given and SYSPARM; the database becomes the session's
// current one. Called by the process set-up.
void rt_set_db(ProcessControl& p, const char database[3]);

// The merge itself: each field of the two 48-byte settings blocks from the
// first record (in the order given: USER, DBXAP, DATABASE, SYSPARM; a
// record may be null) that sets it, into the settings area; a field no
// record sets, or that lies past the area, is left alone.
void merge_settings(std::span<uint8_t> area, const uint8_t* user, const uint8_t* dbxap, const uint8_t* database,
                    const uint8_t* sysparm);

}  // namespace vorn
