// The report owner's STD record (standard_heading_records.h) while its
// report runs: made at report start (the STD work file with its one
// record, the page heading lines, the date), kept in the owner's state and
// written through to the file whenever it changes, so that the standard
// heading processes read what the report has now.
#pragma once

#include <cstdint>

#include "runtime/process_control.h"

namespace vorn {

// Creates STD at report start and fills its page heading (database
// description, heading text, report date, user id, page label, title).
// False after a reported failure.
bool gen_std_heads(ProcessControl& owner);

// Whether the process asks for the standard page heading and for column
// headings.
bool std_wants_page_heading(const ProcessControl& p);
bool std_wants_column_headings(const ProcessControl& p);

void set_std_heading_kind(ProcessControl& owner, uint8_t kind);
void set_std_heading_mark(ProcessControl& owner, char mark);
void set_std_page_number(ProcessControl& owner, uint32_t page);

// Closes and removes the report's standard work files (STD, STDHITM,
// STDHSUB, STDTSUM).
void remove_std_files(ProcessControl& owner);

}  // namespace vorn
