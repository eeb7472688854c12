// What the Output and Inquiry processes offer the rest of the engine: their
// rows of the process-type table and those of the record-driven types,
// which total in the same summary chain (record_driven_types.h); the frame
// processor's output steps (output_run.h), OP_UPD_CHR for CALL, the
// interpreter's summary operands (summary_chain.h) and PRINT with its
// pages (print_statement_pages.h).
#pragma once

namespace vorn {

void install_output_processes();

}  // namespace vorn
