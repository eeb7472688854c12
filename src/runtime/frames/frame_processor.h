// The frame processor: fp_exec runs one frame of a running process (its
// "Start of Frame" and "End of Frame" event points, the process type's steps
// around it, the image loop, the frame's options and the frames chained
// behind it, an Input record's final write) and answers a frame status
// (frame_records.h) for the type run to act on.
//
// The image runs and the type steps of the Input and Output processes belong
// to the parts of the runtime that build them; the frame processor reaches
// them through frame_seams. An image run whose seam is empty is an internal
// error that stops the process (code 4): a frame never counts as shown when
// nothing showed it. The other type steps are skipped while their seam is
// empty: their process types do not run in a build without them.
//
// The way out of a frame other than a status is the recovery jump of the
// current level (END, CANCEL, a child's end or stop, fp_opt_fail).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/frames/frame_records.h"
#include "runtime/process/process_control.h"

namespace vorn {

struct FrameSeams {
  // Image execution of Menu and Input frames and of selection frames
  // (exec_img): runs the current frame's image, answers a frame status.
  uint32_t (*exec_img)(ProcessControl& p) = nullptr;
  // An Output or Inquiry process's report image run (op_exec_img).
  uint32_t (*op_exec_img)(ProcessControl& p) = nullptr;
  // The type steps before and after a frame.
  void (*ip_attach_wnd)(ProcessControl& p, FrameEntry& frame) = nullptr;
  void (*ip_eof)(ProcessControl& p, FrameEntry& frame) = nullptr;
  void (*ip_clr_frm)(ProcessControl& p, FrameEntry& frame) = nullptr;
  void (*op_pre_frm)(ProcessControl& p, FrameEntry& frame) = nullptr;
  void (*op_post_frm)(ProcessControl& p, FrameEntry& frame) = nullptr;
  // The record I/O of an Input process's final write: false when the
  // record could not be written (the PCF access block holds the status).
  bool (*pi_write)(ProcessControl& p) = nullptr;
  bool (*pi_rewrite)(ProcessControl& p) = nullptr;
  // True when the PCF record differs from the copy saved when it was read.
  bool (*pcf_changed)(const ProcessControl& p) = nullptr;
};
extern FrameSeams frame_seams;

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

// Makes frame n the current frame (its record the one frame event points
// run from) and clears the cursor request; null when the frame table has
// no such frame.
FrameEntry* fp_set_frame(ProcessControl& p, uint32_t n);

}  // namespace vorn
