// Printing a report's assembled lines into its print file, and ending the
// report.
//
// rm_print merges the levels of the current chain into its base and writes
// the base's lines with their vertical spacing and attribute runs, keeping
// the lines left on the page. It refuses, with a status, to print body lines
// before the page has begun (200820) and to start a block that does not fit
// on the rest of the page (200830); the output process answers with a page
// footing, a new page and its headings, and calls again: the lines printed
// before a refusal stay marked, so the next call goes on after them.
#pragma once

#include <cstdint>

#include "runtime/print/print_manager.h"

namespace vorn {

struct rpt_blk;

// Line positions of rm_print.
constexpr int32_t kPrintAtNewPage = -1;   // start a new page first
constexpr int32_t kPrintWhereItStands = 0;

// Prints the current chain (levels above the base merged down, popped with
// pop). position -1 starts a new page first, a positive position first moves
// down to that line of the page. False with status 200820 or 200830; an
// invalid position (below -1) or a failed write is an internal error and
// false.
bool rm_print(rpt_blk* rpt, bool pop, int32_t position);

// Ends the report: hands the print settings to the print request, has the
// print manager end the print file (pm_submit: deleted, or kept with its job
// file for the print script), and frees the report; a process that wrote
// into it no longer names it. True; a failed
// pm_submit is an internal error ("rm_cleanup - pm cleanup failed(0x%x)")
// and the report is freed all the same. where, when given, learns where
// the print file went (PrintHandOver).
bool rm_cleanup(rpt_blk* rpt, PrintHandOver* where = nullptr);

}  // namespace vorn
