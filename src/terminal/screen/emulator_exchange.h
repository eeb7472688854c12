// The exchange with a terminal emulator that runs the program (the KEATERM
// processes of VORN_KEATERM): what the program sends goes to the terminal
// through its backend, in order with the screen's own output, and what the
// emulator answers comes from the terminal's input. Nothing goes to
// standard output around the backend: on the headless backend the bytes
// are kept for the test or script that drives it.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Sends the bytes as they are; false without a terminal or when they could
// not be written.
bool tm_send_to_emulator(std::string_view bytes);

// Reads the emulator's answer: the input up to a NUL (not kept) or the end
// of input. Keys and mouse reports that arrive meanwhile are not part of
// it. False without a terminal.
bool tm_read_from_emulator(std::string* answer);

}  // namespace vorn
