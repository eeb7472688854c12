// Key files: what the headless backend types, one entry a line.
//
//   # a comment (blank lines are skipped too)
//   0x170          one key code, hexadecimal or decimal (1-65534)
//   "text"         the characters typed (UTF-8; \" and \\ inside)
//   raw \e[1;2P    bytes as a terminal sends them: \e, \r, \n, \t, \\, \xHH
//   click R C      the left button pressed and released over a cell (from 0)
//   dclick R C     a left double click on a cell
//
// Text and raw bytes go through the key decoder like a terminal's input. The
// file names the run's input whole: after its last entry the input ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/term_backend.h"

namespace vorn {

// Parses a key file's text; false with the line and its fault in *error.
bool parse_key_file(std::string_view text, std::vector<TermInput>* inputs, std::string* error);

// Reads the file into the backend's queue; false with the reason in *error.
bool load_key_file(const std::string& path, HeadlessBackend* backend, std::string* error);

}  // namespace vorn
