// Notices: the modal message box of a program that has no screen yet.
//
// A notice is written to standard error and appended to the system-error log
// named by VORN_SYS_ERR_LOG. It waits for the user to press Enter only when
// standard input is a terminal and no full-screen terminal is active; a
// program without a terminal (a child session, a script, a test) is never
// held up by it.
#pragma once

#include <string_view>

namespace vorn {

// Shows title and text and returns when acknowledged (at once without a
// terminal).
void show_notice(std::string_view title, std::string_view text);

// The terminal says when it has taken over the screen: while it is active a
// notice does not wait on standard input, which the terminal owns.
void set_fullscreen_terminal_active(bool active);
bool fullscreen_terminal_active();

}  // namespace vorn
