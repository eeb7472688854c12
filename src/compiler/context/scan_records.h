// The scan records of a file ("SC"): one per element that is a key or has
// a scan byte, for the SCAN facility; for the primary file also the
// control block's table of key texts and flags by key number. The primary
// file's step and the item step write them for the files they compile, the
// SCAN statement for the file it scans.
#pragma once

#include <array>
#include <cstdint>

#include "compiled/compiled_records.h"
#include "compiler/context/compile_context.h"

namespace vorn {

// Writes the file's scan records, once per file; with collect also fills
// the control block's key texts and flags.
void pc_scan_cnst(pc& p, const std::array<uint8_t, kCap.size>& cap, const std::array<uint8_t, kCfi.size>& cfi,
                  bool collect);

}  // namespace vorn
