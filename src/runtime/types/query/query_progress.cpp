/*
 * Decides when a progress line is due and words it from the query's counters, remembering nothing
 * between calls.
 */
#include "runtime/types/query/query_progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/environment.h"

namespace vorn {

bool progress_due(uint32_t count) {
  if (count == 0) return false;
  // Becomes the largest power of ten not above count, capped at 100,000,000 so that step * 10
  // stays within 32 bits: 250 gives 100 and is not due, 300 is.
  uint32_t step = 1;
  // The step grows tenfold each time the count reaches the next power of ten.
  while (count >= step * 10 && step <= UINT32_MAX / 100) step *= 10;
  if (count <= 10) return true;
  return count % step == 0;
}

std::string progress_text(ProgressKind kind, const QueryCounters& counters) {
  char text[160];
  if (kind == ProgressKind::kSelecting) {
    // Widened first, since three 32-bit counts can add up past 32 bits.
    uint64_t processed = uint64_t{counters.included} + counters.excluded_by_selection + counters.excluded_by_events;
    std::snprintf(text, sizeof text, "Selecting - processed %llu - %u included, %u(%u) excluded",
                  static_cast<unsigned long long>(processed), counters.included, counters.excluded_by_selection,
                  counters.excluded_by_events);
  } else {
    std::snprintf(text, sizeof text, "Processing record %u of %u selected",
                  std::min(counters.delivered, counters.included), counters.included);
  }
  return text;
}

bool progress_wanted() { return env_is_set(EnvVar::show_progress); }

}  // namespace vorn
