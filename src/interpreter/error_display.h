// The error display and the compile-error file.
//
// ERROR DISPLAY file: a memory file of "0LA" "00" "ERROR   ", 1265-byte
// records, no keys; it holds one record, number 1, which the system input
// process "ERROR MESSAGE" (a design of "0LA") shows:
//
//   offset 0    u8        kind of the last message translated into it
//   offset 1    3         where the error arose: the file's application,
//   offset 4    8         its name,
//   offset 12   3         its database,
//   offset 15   3         the process's application
//   offset 18   30        and name; blanks where none
//   offset 48   u8        process type; 0xFF when the error belongs to no process
//   offset 49   608       first message text, blank-padded
//   offset 657  608       second message text, blank-padded
//
// CMPL_ERR file: the compile-error file (compiled/compile_error_file.h),
// created here and shown by the display request.
#pragma once

#include <cstdint>
#include <span>

#include "compiled/compile_error_file.h"
#include "core/file_description.h"
#include "core/process_blocks.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

inline constexpr FieldLayout kErrorDisplayFields[] = {
    {"kind", 0, 1, FieldKind::uint_le},
    {"file_appl", 1, 3, FieldKind::text},
    {"file_name", 4, 8, FieldKind::text},
    {"file_db", 12, 3, FieldKind::text},
    {"proc_appl", 15, 3, FieldKind::text},
    {"proc_name", 18, 30, FieldKind::text},
    {"proc_type", 48, 1, FieldKind::uint_le},
    {"text1", 49, 608, FieldKind::text},
    {"text2", 657, 608, FieldKind::text},
};
inline constexpr RecordLayout kErrorDisplayRecord{"ERROR DISPLAY", 1265, kErrorDisplayFields};
static_assert(kErrorDisplayRecord.valid());
constexpr uint8_t kNoProcessType = 0xFF;
constexpr uint32_t kProcessAborted = 37;

// Start-up of the two files and the compile-error request; failures are
// internal errors ("can't create ERROR DISPLAY file", "can't create
// CMPL_ERR file"). Both ii_init and rt_cmpl_err create the ERROR DISPLAY
// file; the second create opens the file the first made.
void rt_cmpl_err();
void ii_create_error_file();
// Forgets both files without closing them: for a run whose pools (where
// the files live) were started afresh.
void rt_forget_error_files();
arb* error_display_file();
// The request that shows a build's compile errors ("EM BUILD ERRORS").
const uint8_t* cmpl_err_request();

// Stores the record as record 1 of the ERROR DISPLAY file and runs the
// process "ERROR MESSAGE" as a DETACHED input process of "0LA". An abort of
// that process (result 37) leaves the caller's level with 37. The request
// names no surfaces: a DETACHED process gets two of its own at its own
// level when it starts, and they go with that level when it ends.
//
// When the process cannot run (no process runtime, the process is not in
// the data root, or an error while showing an error), both texts go to the
// system-error reporter (the core's error window) instead, so an error is
// never lost and a display never starts another.
void rt_err_dspl(pcb* parent, const uint8_t* record);
// True while rt_err_dspl or rt_cmpl_err_dspl runs its display process: a
// failure of that process is not shown again, the display falls back on its
// own.
bool rt_err_dspl_running();

// Shows the compile errors of a failed build through the display request
// ("EM BUILD ERRORS") with surfaces of its own; false when the process
// cannot run (the records stay in the compile-error file).
bool rt_cmpl_err_dspl(pcb* parent);

// The interpreter's errors: the text alone, belonging to no process.
void ii_show_error(pcb* process, const char* text, size_t length);

}  // namespace vorn
