// The note row: a line the terminal writes on the screen's last row to tell
// the user what came of something it did by itself during an edit (print
// screen), over what the window manager put there.
//
// The last row is the status window's, blank while no long task runs. The
// note stays until the edit ends (its snapshot shows it), then the row is
// put back as the window manager left it, so that the window manager's own
// idea of the screen stays true.
#pragma once

#include <string_view>

namespace vorn {

// Shows text (cut to the row) on the last row; alert shows it in the alert
// colour. The row as it was is kept the first time.
void tm_show_note(std::string_view text, bool alert);

// Puts the row back as it was before the first note; nothing when no note
// is shown.
void tm_clear_note();

// Whether a note is shown.
bool tm_note_shown();

}  // namespace vorn
