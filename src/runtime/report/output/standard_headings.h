// The report owner's STD record (standard_heading_records.h) while its
// report runs: made at report start (the STD work file with its one
// record, the page heading lines, the date), kept in the owner's state and
// written through to the file whenever it changes, so that the standard
// heading processes read what the report has now.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

// Creates STD at report start and fills its page heading (database
// description, heading text, report date, user id, page label, and the
// report's title: the process's own, or for a standard log the title
// naming the logged process). False after a reported failure.
bool gen_std_heads(ProcessControl& owner, std::string_view title);

// The report date (gen_std_date): the day and time given (a day number
// and hundredths of the day, as the system clock gives them) shown through
// a date mask (60 characters, its application's form), at most the 30
// characters of STD's date field, trailing blanks cut. Empty after a
// reported failure: "gen_std_date() - bad standard date mask" when the mask
// does not compile, "gen_std_date() - bad standard date" when the date
// cannot be shown through it.
std::string std_date_text(std::string_view mask, uint32_t day, uint32_t hundredths);
// Now through the date mask of the process's application, or the
// system's when that names none.
std::string gen_std_date(const ProcessControl& p);

// Whether the process asks for the standard page heading and for column
// headings.
bool std_wants_page_heading(const ProcessControl& p);
bool std_wants_column_headings(const ProcessControl& p);

void set_std_heading_kind(ProcessControl& owner, uint8_t kind);
void set_std_heading_mark(ProcessControl& owner, char mark);
void set_std_page_number(ProcessControl& owner, uint32_t page);
// The first- and last-subheading marks ("1" or "0") the standard
// subheading process reads while a group's subheading runs.
void set_std_subheading_marks(ProcessControl& owner, char first, char last);

// Closes and removes the report's standard work files (STD, STDHITM,
// STDHSUB, STDTSUM).
void remove_std_files(ProcessControl& owner);

}  // namespace vorn
