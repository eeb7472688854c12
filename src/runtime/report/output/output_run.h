// The run of an Output process (op_exec) and of an Inquiry process
// (op_inquire), the automatic pass of a nested Output child (op_auto), the
// end of the report (rpt_end) and the type end both share (op_end, with the
// preview through "PRINT ON SCREEN" and the hand-over of the print file).
//
// A report is owned by the process whose run created it; an Output process
// whose parent is an Output or Inquiry process writes into the parent's
// report at the parent's buffer level. The primary file is read record by
// record; a sorted query reports group starts and ends (report_reads.h),
// at which subheading and subtotal frames run and totals roll outward.
//
// What this run settles where the reading would go wrong: a read that fails
// for any reason but the end of the file ends the report with result 32
// and the file's status reported; the pages printed so far are kept and
// handed over as usual.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Results of the run and the end.
constexpr uint32_t kResultNoFrames = 6;
constexpr uint32_t kMsgStopped = 104250;

[[noreturn]] void op_exec(ProcessControl& p);
void op_auto(ProcessControl& p);
void op_inquire(ProcessControl& p);
uint32_t rpt_end(ProcessControl& p);
uint32_t op_end(ProcessControl& p, uint32_t& shared);

// Enters the Output and Inquiry rows of the process-type table and the
// frame processor's output steps.
void install_output_run();

}  // namespace vorn
