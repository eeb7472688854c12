// The small message window of the file instructions: a translated prompt
// and a file's identification in a 5-row window in the middle of the
// screen, answered with ENTER or CANCEL.
#pragma once

#include <cstdint>

#include "core/event_points.h"

namespace vorn {

// Shows the window until the user answers; true for CANCEL (278), false for
// ENTER (304). Any other action shows it again with a beep. description is
// a stored file description: application at bytes 4-6, version at 7-8, file
// name at 9-16. When the window cannot be made (no window manager, a
// surface or window refused), that is reported and the answer is CANCEL.
bool mini_scr(ep_ctx& ctx, uint32_t message, const uint8_t* description);

}  // namespace vorn
