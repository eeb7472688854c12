// What the report manager offers the rest of the engine: its start-up
// (startup_seams.rm_init), the PRINT statement's region, and the report
// side of item updates, from lookups (the Output type's update_report_item)
// and from the image instructions (image_instruction_seams.report_item,
// report_chr). Each reaches the report of the process
// (ProcessControl::report); a process without one is left alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

// The region of a PRINT statement (the pages around it are the output
// process's, runtime/report/output/print_statement_pages.h): the text as
// image 1 of the process's report for one write, at the column, of rows x
// columns (the text cut or blank-padded to fill them), written at the
// process's buffer level after the levels above it are merged into it.
// False when the process has no report or the region cannot be loaded or
// written.
bool write_print_region(ProcessControl& p, std::string_view text, uint16_t column, uint16_t rows, uint16_t columns);

// An item of the current image updated in the process's report: its
// characteristic under mask, and with convert its value shown again from
// value (null: the item's own). A process without a report is left alone.
void update_report_item(ProcessControl& p, const uint8_t* citm, uint8_t* value, bool convert, uint32_t attribute,
                        uint32_t mask);

// The process writes into rpt (null: none) at buffer level level from now
// on; a print view it starts reads the report's print request.
void attach_report(ProcessControl& p, rpt_blk* rpt, uint16_t level);

// Fills the slots named above.
void install_report_manager();

}  // namespace vorn
