// The query's progress line on the screen (VORN_SHOW_PROGRESS): a one-row
// status window that each due line replaces, taken down when the query's
// selection ends or its reader reaches the end of the result. Without
// VORN_SHOW_PROGRESS, or before any screen was shown, nothing appears.
#pragma once

#include "runtime/types/query/query_progress.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

class ProgressLine {
 public:
  ProgressLine() = default;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { close(); }

  // Shows the line of the kind for the counters when the kind's count is
  // due; a change of kind starts the schedule again.
  void update(ProgressKind kind, const QueryCounters& counters);
  void close();

 private:
  wnd* window_ = nullptr;
  ProgressKind kind_ = ProgressKind::kSelecting;
  uint64_t last_ = 0;  // the count last shown
};

}  // namespace vorn
