// Print screen: the 24 rows of the screen into a file of their own, handed
// to the print script.
//
// The file is made by the system in TMPDIR (or /tmp) and holds 24 lines,
// each the 80 characters of a row (hidden input as blanks) and "\n". The
// script is "winprint" in the data root; it is started with the file's path
// as its one argument, through an argument vector, never a shell, so that
// blanks or shell characters in the data root change nothing. The file is
// left to the script.
#pragma once

#include <string>

namespace vorn {

// Writes the file and starts the script. False when the file cannot be
// made or the script cannot be started; the path goes to *file when given.
bool tm_print_screen(std::string* file = nullptr);

}  // namespace vorn
