// How the thin client says that its run failed: the host could not be
// reached or refused the login, the connection to it was lost, or the host
// ended the session with a failure. The user is told on the client's own
// screen, in a box that waits for Enter (the end of the input, as of a key
// file, counts as Enter), and, once the terminal has been given back, in
// the same words on standard error, where they outlast the screen.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The box alone, over whatever the screen shows: for a failure met while
// another dialogue (the keyboard definition) holds the screen, which gives
// the terminal back itself.
void cli_failure_box(std::string_view title, std::string_view text);

// The line for standard error: "title: text", the text's lines after the
// first indented.
std::string cli_failure_line(std::string_view title, std::string_view text);

// The box, the terminal given back, and the line on standard error.
void cli_fail(std::string_view title, std::string_view text);

}  // namespace vorn
