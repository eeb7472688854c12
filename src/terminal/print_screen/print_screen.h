// Print screen: the 24 rows of the screen into a file of their own, handed
// to the print script.
//
// The file is made by the system in TMPDIR (or /tmp) and holds 24 lines,
// each the 80 characters of a row (hidden input as blanks) and "\n". The
// script is "winprint" in the data root; it is started with the file's path
// as its one argument, through an argument vector, never a shell, so that
// blanks or shell characters in the data root change nothing. The file is
// the script's: it removes it once the printer took it.
//
// The script runs to its end while the screen waits. It never writes on
// the screen: its standard input is /dev/null and its standard output and
// error go to the system-error log (VORN_SYS_ERR_LOG), or to /dev/null
// without one. Its exit status says what became of the screen: 0 printed,
// anything else not printed (the file stays where it is, and the note says
// where).
#pragma once

#include <string>

namespace vorn {

struct PrintScreenOutcome {
  bool printed = false;  // winprint ended with status 0
  std::string file;      // the print file (empty when none could be made)
  std::string note;      // one line for the user: what became of the screen
};

// Writes the file, runs the script and waits for it.
PrintScreenOutcome tm_print_screen();

}  // namespace vorn
