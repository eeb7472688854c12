// The pages around a PRINT statement of an Output or Inquiry process. The
// statement's region goes into the report (report_wiring.h); around it the
// process's report fields decide the pages: "1" in the new-page-before
// switch finishes the page first, "1" in the new-page-after switch
// finishes it once the region is in. A region written at the base buffer
// level of the body chain, where nothing gathers the lines any more, is
// printed at once, as an image there would be.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/process_blocks.h"

namespace vorn {

// PRINT of an output or inquiry process (process_seams.print_region): the
// region written into the process's report with its pages around it. False
// when the process has no report or the region cannot be written.
bool print_statement(pcb* process, std::string_view text, uint16_t column, uint16_t rows, uint16_t columns);

// Installs print_statement for the interpreter's PRINT.
void install_print_statement_pages();

}  // namespace vorn
