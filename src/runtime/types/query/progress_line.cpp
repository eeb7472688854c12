/*
 * Puts up a fresh status window for each due count and then takes down the one before it.
 */
#include "runtime/types/query/progress_line.h"

#include "terminal/window_manager/status_window.h"

namespace vorn {

namespace {

uint64_t count_of(ProgressKind kind, const QueryCounters& c) {
  // Selecting counts each record judged, taken or not; the sum is widened first so that it cannot
  // wrap at 32 bits.
  if (kind == ProgressKind::kProcessing) return c.delivered;
  return uint64_t{c.included} + c.excluded_by_selection + c.excluded_by_events;
}

}  // namespace

void ProgressLine::update(ProgressKind kind, const QueryCounters& counters) {
  if (!progress_wanted()) return;
  if (kind != kind_) {
    close();
    kind_ = kind;
    last_ = 0;
  }
  const uint64_t count = count_of(kind, counters);
  // A count already shown is not drawn twice.
  if (count == last_ || count > UINT32_MAX || !progress_due(static_cast<uint32_t>(count))) return;
  last_ = count;
  wnd* shown = wm_add_stat(progress_text(kind, counters));
  if (window_) wm_del_stat(window_);
  window_ = shown;
}

void ProgressLine::close() {
  if (window_) wm_del_stat(window_);
  window_ = nullptr;
}

}  // namespace vorn
