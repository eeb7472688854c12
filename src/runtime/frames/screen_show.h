// The screen show of a Menu or Input image (fp_show_msgs): the messages
// queued for the user are gathered into the display file, the window
// manager shows the screen and takes the user's action, the image's "Post
// Display" (43) and the frame's "Option Intercept" (24) event points run,
// and the option code is tested (fp_key_ok). New messages raised by those
// event points, or a key the frame cannot take, bring the screen back.
//
// Message files (frame_state.h): while the two event points run, show_msg
// is the process's current message file; at the end of each pass the pair
// is swapped (fp_clr_msgs), so the messages a pass raised are in the
// partner when the screen comes back, and the next show displays them after
// the caller's. Both are emptied when the show starts. A pass whose
// messages were all seen on the pass before (errors aside) and whose key
// the frame takes ends the show.
//
// The screen area (system area 7) gives the keyboard mode (byte 101) and
// receives the option code (byte 36; 261 NEXT RECORD after a show without
// input), the cursor the show left (front row and column at 12 and 16, back
// at 28 and 32) and the current item (bytes 24 and 26). A show made while
// the option field already holds a key (not 0xFFFF) on the first pass acts
// on that key without showing. A show without input takes no key: it ends
// after a pass that raised no new message, or after its second pass.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

constexpr uint16_t kEpPostDisplay = 43;
constexpr uint16_t kEpOptionIntercept = 24;

// Shows the current image (image-table index image) with input or without;
// caller is the caller's message file (null: none). False after an internal
// error.
bool fp_show_msgs(ProcessControl& p, uint32_t image, bool input, arb* caller);

}  // namespace vorn
