// Whether the frame can act on the option code of the user's action
// (fp_key_ok). A code the process cannot take brings the screen back; for
// the four mode keys the user is told so with message 300590 in msg_cur.
//
//   none (0xFFFF)                       no
//   SCAN, PREV IMAGE, the direct processes, END, the helps, PRINT SCRN,
//   CANCEL, SHOW MSG, ENTER             yes
//   any other code of 256 or more in a Menu process: no
//   SELECT KEY                          with a primary file, in select mode
//   NEXT RECORD                         with a primary file, no entry lock, and
//                                       a frame of type 14 or a mode other
//                                       than add and select
//   ADD, DELETE, CHANGE MODE            the process allows the mode, its primary
//                                       file is a real file, no entry lock;
//                                       DELETE MODE also needs access 3
//   INQUIRE MODE                        a real primary file, no entry lock
//   SET ATTRIBS yes; ACK DEL in delete mode; the scroll keys with a scroll block
//   a character                         the image has code for "Post Display",
//                                       "Verify" or "Pre-display/Verify", or the
//                                       frame for "Option Intercept"; else a
//                                       child of the image on that character
//                                       whose entry group is reached (any child
//                                       before the first group, outside select)
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

constexpr uint32_t kMsgOptionRefused = 300590;

bool fp_key_ok(ProcessControl& p, const uint8_t* cimg);

}  // namespace vorn
