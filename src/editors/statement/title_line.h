// The statement editor's title line: which event point of which process is
// being edited. The left part is the process name with the frame and item
// or child parts the event point needs; the right part, ending in the last
// column, the process type's name and the event point's description.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// The title of the event point a 64-byte se_parm names, width columns wide.
std::string se_fmt_title(const uint8_t* se_parm, int width);

// The process type's name as the control block holds it, trimmed; upper
// case when asked.
std::string se_type_name(uint8_t proc_type, bool upper);

// The message number of an event point's description (0: none, shown as
// "???"); the Subroutine process's event point 1 has its own.
uint32_t se_event_point_message(uint8_t event_point, uint8_t proc_type);

}  // namespace vorn
