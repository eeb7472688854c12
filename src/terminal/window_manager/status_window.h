// The status window: a one-row message in the last screen row, shown by long
// file maintenance while it works. It is shown only once a screen is up.
#pragma once

#include <string_view>

#include "terminal/window_manager/windows.h"

namespace vorn {

// How the screen is shown after the status window came or went. The show
// loop installs a show of flags 2 with the cursor on the status surface;
// until it does, the screen is composed and flushed. Answers the previous.
using StatusShow = void (*)();
StatusShow wm_set_status_show(StatusShow show);

// Attaches a one-row window across row 3 of the status surface at the
// current level holding the message centred (cut to the row), and shows the
// screen. Null when no screen has been shown yet or there is no status
// surface.
wnd* wm_add_stat(std::string_view message);
// Destroys the status window and shows the screen again.
void wm_del_stat(wnd* window);

}  // namespace vorn
