// What the report manager offers the rest of the engine: its start-up
// (startup_seams.rm_init), the PRINT statement's region
// (process_seams.print_region), and the report side of item updates, from
// lookups (lookup_report_seams) and from the image instructions
// (image_instruction_seams.report_item, report_chr). Each reaches the
// report of the process (ProcessControl::report); a process without one
// is left alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

// What PRINT asks of the output process around its region: the page
// finished first when the process's new-page-before switch asks for it
// (op_finish_pg); after it, the lines printed when the region went to the
// base level of the body chain, where nothing else gathers them
// (op_prt_buf), and the page finished when the new-page-after switch asks.
// The output process fills them (runtime/report/output/print_statement_pages.h);
// empty: PRINT writes the region only.
struct PrintPageSeams {
  void (*before_region)(ProcessControl& p) = nullptr;
  void (*after_region)(ProcessControl& p) = nullptr;
};
extern PrintPageSeams print_page_seams;

// PRINT of an output or inquiry process: the text as image 1 of the
// process's report for one write, at the column, of rows x columns (the
// text cut or blank-padded to fill them), written at the process's buffer
// level after the levels above it are merged into it. False when the
// process has no report or the region cannot be loaded or written.
bool print_region(pcb* process, std::string_view text, uint16_t column, uint16_t rows, uint16_t columns);

// The process writes into rpt (null: none) at buffer level level from now
// on; a print view it starts reads the report's print request.
void attach_report(ProcessControl& p, rpt_blk* rpt, uint16_t level);

// Fills the slots named above.
void install_report_manager();

}  // namespace vorn
