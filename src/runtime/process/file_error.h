// The report that ends a process whose file cannot be used (pi_file_err),
// and the report of a process that cannot start: both fill an error-display
// record and show it through "ERROR MESSAGE" (interpreter/error_display.h),
// or in the core's error window when that process cannot run.
//
// err_dspl record (1265 bytes, blank-filled first):
//   0     u8        kind of the last message translated (the status's
//                   when one was given, else the message's)
//   1     3         the file's application: for a design file of "0AD" the
//                   application whose design it is, for a file of "0LA"
//                   "---", else the file's own
//   4     8         file name
//   12    3         the file's database (files of applications other than
//                   "0AD", "0LA" and "0SA"; blanks for those)
//   15    3         the process's application
//   18    30        process name
//   48    u8        process type
//   49    608       the message's text in the user's language
//   657   608       the file status's text, when a status was given
#pragma once

#include <array>
#include <cstdint>

#include "core/file_description.h"
#include "interpreter/error_display.h"
#include "runtime/process/process_control.h"

namespace vorn {

using ErrDspl = std::array<uint8_t, kErrorDisplayRecord.size>;

// The record for the process and a message, without a file.
ErrDspl process_err_dspl(const ProcessControl& p, uint32_t message);

// The record for the process, the file's description, a message number and
// a file status (0: none).
ErrDspl fill_err_dspl(const ProcessControl& p, const fdb& file, uint32_t message, uint32_t status);

// Shows the record in the context of the process's parent, sets the
// process's result to 4, deletes its family's blocks when it owns the
// family, and leaves the current level with 4.
[[noreturn]] void pi_file_err(ProcessControl& p, const fdb& file, uint32_t message, uint32_t status);

// The process's compiled process could not be had: shows why (its PROCESS
// record missing, with the file's status, or the loader's status) in the
// context of its parent, and returns. Nothing is shown while an error display is
// under way: that display falls back to the core's error window itself.
void show_start_failure(const ProcessControl& p);

}  // namespace vorn
