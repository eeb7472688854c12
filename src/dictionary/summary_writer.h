// The dictionary compile's writer of the SUMMARY file (summary_file.h).
#pragma once

#include <cstdint>

namespace vorn {

struct dd_ctx;
struct SummaryBlock;

// The compile log's message for a SUMMARY file that cannot be written.
constexpr uint32_t kSummaryWriteFailed = 100155;

// The block of the compiled file whose FILE record is given, from its
// ELEMENT records and the context's record images; false after an internal
// error.
[[nodiscard]] bool build_summary_block(dd_ctx& ctx, const uint8_t* file, SummaryBlock* block);
// Appends that block to the application's SUMMARY file, with the header
// line first when the file is new; only when DD_SUMMARY_FILE is set. False
// when the block cannot be written (reported, logged as message
// kSummaryWriteFailed, and the file as it was before).
[[nodiscard]] bool bld_sum_fi(dd_ctx& ctx, const uint8_t* file);

}  // namespace vorn
