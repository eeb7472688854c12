// The start of a report by its owner (the Output or Inquiry process whose
// run creates it): the form and printer, the page size, title and print
// file, the print settings, the images compiled into the report, the
// standard heading records, the summary chain, the report heading and the
// frames that head and foot its pages.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Message number the process leaves with when its report cannot be made.
constexpr uint32_t kMsgReportNotCreated = 300580;

// Starts the report of an owner process; leaves to the current level with
// 300580 when the report cannot be created.
void rpt_start(ProcessControl& p);

// Compiles every image of the process, except those of frames of type 14,
// into its report; the image table keeps each one's report image number.
void op_cmpl_img(ProcessControl& p);

}  // namespace vorn
