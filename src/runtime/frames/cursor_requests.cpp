/*
 * Stores a cursor position in the frame state slot its type selects and makes that type the
 * current request.
 */
#include "runtime/frames/cursor_requests.h"

#include "core/error_report.h"

namespace vorn {

void set_curs_pos(uint8_t type, CursorPosition position, ProcessControl& p) {
  FrameState& f = p.frame;
  switch (type) {
    case cursor_request::kItem: f.item_cursor = position; break;
    case cursor_request::kSaved: f.saved_cursor = position; break;
    case cursor_request::kDefault: f.default_cursor = position; break;
    // Returning here keeps the earlier request and positions.
    default: sys_err("FP", __LINE__, "set_curs_pos() - bad type %d", type); return;
  }
  f.cursor_request = type;
}

}  // namespace vorn
