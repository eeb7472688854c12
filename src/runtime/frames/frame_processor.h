// The frame processor: fp_exec runs one frame of a running process (its
// "Start of Frame" and "End of Frame" event points, the process type's steps
// around it, the image loop, the frame's options and the frames chained
// behind it, an Input record's final write) and answers a frame status
// (frame_records.h) for the type run to act on.
//
// The image run and the steps before and after a frame are the process
// type's (process_types.h): a type without an image run stops the process
// (code 4), a frame never counts as shown when nothing showed it.
//
// The way out of a frame other than a status is the recovery jump of the
// current level (END, CANCEL, a child's end or stop, fp_opt_fail).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/frames/frame_records.h"
#include "runtime/process/process_control.h"
#include "runtime/process/process_tables.h"

namespace vorn {

// Runs frame n (a frame-table index) and answers its status; writes the
// status of its image loop into the result word.
uint32_t fp_exec(ProcessControl& p, uint32_t n);

// The option step after a frame: runs the current frame's options in the
// direction the option marker gives. 5, 22, or the result word when a child
// could not be invoked.
uint32_t fp_do_option(ProcessControl& p);

// The option of frame n (an option, not a hot key) whose four-character
// code (its request's argument text) is `code`; null when there is none.
const uint8_t* option_by_code(const ProcessControl& p, uint32_t n, std::string_view code);

// Shows the message in the "ERROR MESSAGE" window for the parent, sets the
// result word to 4 and leaves the current level with 4.
[[noreturn]] void fp_opt_fail(ProcessControl& p, uint32_t message);

// True for an Output process, and for an Inquiry process whose frame is not
// the selection frame.
bool fp_is_output(const ProcessControl& p, const uint8_t* cfrm);


}  // namespace vorn
