// Pages of a report: printing the assembled lines and answering the report
// manager's refusals (a page not begun: a new page with its headings; a
// block that does not fit: the page's footing first), and the spacing,
// buffer-level and paging settings of an output frame before and after it
// runs (report_settings.h names them).
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Prints the current chain of the process's report (rm_print with pop and
// position), beginning and ending pages as needed. True once printed;
// false when the report refused for another reason (its status says why)
// or the process has no report.
bool op_prt_buf(ProcessControl& p, bool pop, int32_t position);

// Ends the page when it has begun: the page footing at its line, the page
// chain printed, the next print begins a new page.
void prt_pg_end(ProcessControl& p);

// Prints the lines and ends the page; for a report heading or report end
// frame (types 5 and 6) only a page-break line is printed instead.
void op_finish_pg(ProcessControl& p, uint8_t frame_type);

// The frame processor's steps around an output frame.
void op_pre_frm(ProcessControl& p, FrameEntry& frame);
void op_post_frm(ProcessControl& p, FrameEntry& frame);

// The number of the first frame of the type (0: none).
uint32_t op_get_cfrm(const ProcessControl& p, uint8_t frame_type);

// Writes the report's empty image with `lines` blank lines at the
// process's buffer level.
void write_blank_lines(ProcessControl& p, uint8_t lines, bool before);

}  // namespace vorn
