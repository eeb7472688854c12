// The dictionary compile's writer of the SUMMARY file (summary_file.h).
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;
struct SummaryBlock;

// The block of the compiled file whose FILE record is given, from its
// ELEMENT records and the context's record images; false after an internal
// error.
bool build_summary_block(dd_ctx& ctx, const uint8_t* file, SummaryBlock* block);
// Appends that block to the application's SUMMARY file, with the header
// line first when the file is new; only when DD_SUMMARY_FILE is set. A file
// that cannot be opened is no error.
void bld_sum_fi(dd_ctx& ctx, const uint8_t* file);

}  // namespace vorn
