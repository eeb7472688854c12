// A new session of the program for a suspended process needs a terminal of
// its own; the parent's stays the parent's. Where it gets one, first match:
//
//   VORN_SESSION_CMD set   its words (split at blanks, never a shell) are the
//                          program and arguments of a terminal launcher; the
//                          program path and "-session=<key>" are appended
//   inside tmux ($TMUX)    a new tmux window runs the program there, with the
//                          engine's settings (below) and working directory
//   headless engine        the program starts headless, detached, its output
//                          to /dev/null
//   none of these          no session: the process runs in the current one
//
// The new session gets the engine's VORN settings but not those that drive
// or record this session's screens (the key file, the test scripts, the
// snapshot directory) nor, in a tmux window, the headless switch: the keys
// of a screen belong to one session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

enum class SessionLauncher { command, tmux_window, headless, none };

// The launcher the environment asks for; headless tells whether this
// engine shows its screens headless.
SessionLauncher ss_session_launcher(bool headless);

// The argument vector that starts the session of key under the launcher
// (empty for none); argv[0] is the program to start.
std::vector<std::string> ss_session_argv(SessionLauncher launcher, const char key[8]);

// The settings a new session does not take over: those that drive or
// record this session's screens ("*" ends a prefix).
const std::vector<std::string>& ss_session_left_out();

// Starts the session of key; false when there is no launcher or it could
// not start. print_area's byte 650 "_" keeps a command-started session in
// the background (the tmux window is then made without being selected).
bool ss_start_session(const char key[8], const uint8_t* print_area, size_t print_area_len);

}  // namespace vorn
