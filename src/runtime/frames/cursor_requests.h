// Where the next show puts the cursor: a request that lives from the place
// that sets it (a failed lookup or check, a service process's return, the
// start of an image) to the next show, which clears it.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Stores the request type; type 1 keeps the position as the item cursor,
// 2 as the saved cursor, 7 as the default cursor. Any other type is an
// internal error ("set_curs_pos() - bad type %d") and changes nothing.
void set_curs_pos(uint8_t type, CursorPosition position, ProcessControl& p);

}  // namespace vorn
