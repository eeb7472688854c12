// Showing the screen image through the backend: the changed cells, then the
// caret.
#pragma once

namespace vorn {

// Shows every changed cell (hidden input as blanks) and makes it visible.
// Called before every wait for a key.
void tm_flush();

// Shows the whole screen again (after the terminal changed size).
void tm_repaint();

// The caret: a cell (from 0) and whether it shows.
void tm_set_caret(int row, int col, bool visible);

void tm_beep();

}  // namespace vorn
