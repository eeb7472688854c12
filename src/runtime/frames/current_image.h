// The image a frame runs and the slot of the running image's window.
//
// fp_get_cimg picks the image of the current frame: with more than one
// image and an image switch (screen area byte 46) above 1, the frame's image
// of that number; otherwise, or when the frame has no such image, its first
// image. It becomes the current image. A frame without images is an
// internal error ("fp_get_cimg() - frame has no images").
//
// fp_rec_ptr gives the slot that holds the current image's window, which
// the image and item instructions of ILF code and the screen show reach the
// window through; null without a current frame or image. Every image keeps
// its window in its image-table entry. A scrolled frame's window belongs to
// the Input process's scroll block once scrolling frames run; until then a
// scrolled frame's image uses its entry's slot like any other, and the
// set-region flag has nothing to set.
#pragma once

#include <cstdint>

#include "core/lists.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The compiled image record now current, or null after the internal error.
const uint8_t* fp_get_cimg(ProcessControl& p);

wnd** fp_rec_ptr(ProcessControl& p, bool set_region);

// The process seams of the interpreter: the pending-item list and the
// current frame's window (null without one).
ListAnchor* fp_pending_items(pcb* process);
wnd* fp_frame_window(pcb* process);

}  // namespace vorn
