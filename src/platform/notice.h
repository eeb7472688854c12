// Notices: the modal message box of a program that has no screen yet.
//
// A notice is written to standard error and appended to the system-error log
// named by VORN_SYS_ERR_LOG. It waits for the user to press Enter only when
// standard input is a terminal and no full-screen terminal is active; a
// program without a terminal (a child session, a script, a test) is never
// held up by it.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Shows title and text and returns when acknowledged (at once without a
// terminal).
void show_notice(std::string_view title, std::string_view text);

// A notice that waits for nobody, also at a terminal: written to standard
// error and the system-error log like show_notice (for a run that must not
// stop, such as the bootstrap import).
void record_notice(std::string_view title, std::string_view text);

// Appends "title: text" as one line to the system-error log alone (nothing
// on standard error): for a report the screen shows in a window of its own.
void log_notice(std::string_view title, std::string_view text);

// show_notice for a report already in the system-error log (log_notice):
// standard error and the wait, the log left as it is.
void show_logged_notice(std::string_view title, std::string_view text);

// A message that waits for nobody: the line on standard error as it is,
// kept as the last notice.
void show_line(std::string_view line);

// The text of the last notice shown ("title: text"), empty before the
// first: what a host engine tells its thin client when it cannot start.
const std::string& last_notice();

// The terminal says when it has taken over the screen: while it is active a
// notice does not wait on standard input, which the terminal owns.
void set_fullscreen_terminal_active(bool active);
bool fullscreen_terminal_active();

}  // namespace vorn
