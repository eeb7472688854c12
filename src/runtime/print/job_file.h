// The job file: the print options of one print file for the print script,
// a text file beside it named as the print file plus ".cfg", one
// "-option=value" line each (docs/printing.md has the table).
#pragma once

#include <string>
#include <string_view>

#include "runtime/print/print_manager.h"

namespace vorn {

// The job file's word for a print mode: HOLD, SPOOL, KEEP or ONLINE (HOLD
// for a mode out of range, as the print manager sends it).
const char* pm_mode_word(uint8_t mode);

// The print date's 16 characters, "YYYY-MM-DD HH:MM", from the request's
// 8-byte internal date; empty when the request has no date (all 0xFF).
// An element the date leaves out counts as 0 (a month or day as 1).
std::string job_date_text(const uint8_t (&date)[8]);

// The job file's text for the request; user_name is the user's name from
// the USER record (trailing blanks are cut here). Every value loses its
// trailing blanks, and carriage returns and line feeds, so that no value
// can add a line of its own.
std::string job_file_text(const pm_req& req, std::string_view user_name);

}  // namespace vorn
