// The progress line of a query (shown only with VORN_SHOW_PROGRESS set):
// while it selects, "Selecting - processed %d - %d included, %d(%d)
// excluded"; while its reader takes records, "Processing record %d of %d
// selected". The line is due at counts 1-10, then every 10 up to 100, every
// 100 up to 1000, and so on; a change of kind starts the schedule again.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/types/query/query_selection_run.h"

namespace vorn {

enum class ProgressKind : uint8_t { kSelecting = 1, kProcessing = 3 };

// Whether the line is due at this count.
bool progress_due(uint32_t count);

// The line's text for the counters (the kind-3 line never shows more
// delivered records than were included).
std::string progress_text(ProgressKind kind, const QueryCounters& counters);

// Whether VORN_SHOW_PROGRESS asks for the line.
bool progress_wanted();

}  // namespace vorn
