// What the Output and Inquiry processes offer the rest of the engine: their
// rows of the process-type table and the frame processor's output steps
// (output_run.h), OP_UPD_CHR for CALL, and the interpreter's summary
// operands (summary_chain.h).
#pragma once

namespace vorn {

void install_output_processes();

}  // namespace vorn
