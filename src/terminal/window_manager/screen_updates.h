// Where the window manager sends the screen's changes: rows of text with
// their attribute runs, and areas to clear or scroll. Locally they go to the
// terminal's planes (tm_upd_scr, tm_clear_area); a host serving a thin client
// installs its own receiver, which keeps the client's shadow planes.
#pragma once

#include "terminal/screen/screen_image.h"

namespace vorn {

class ScreenUpdates {
 public:
  virtual ~ScreenUpdates() = default;
  // One row; false when the terminal did not take it.
  virtual bool send_row(const RowUpdate& update) = 0;
  // Scrolls an area (rows and columns from 1) by count in a direction; a
  // count of -1 clears it.
  virtual void clear_area(int row, int col, int rows, int cols, int direction, int count) = 0;
};

// The receiver in use: the local terminal unless another was installed.
ScreenUpdates& wm_screen_updates();
// Installs a receiver (null: the local terminal again); answers the previous.
ScreenUpdates* wm_set_screen_updates(ScreenUpdates* updates);
// The local terminal's receiver.
ScreenUpdates& wm_local_screen_updates();

}  // namespace vorn
