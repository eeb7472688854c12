#include "core/break_request.h"

namespace vorn {

namespace {
bool g_break_requested = false;
BreakListener g_listener = nullptr;
}  // namespace

void ss_request_break() {
  g_break_requested = true;
  if (g_listener) g_listener();
}

bool ss_break_requested() { return g_break_requested; }

bool ss_take_break() {
  const bool was = g_break_requested;
  g_break_requested = false;
  return was;
}

BreakListener set_break_listener(BreakListener listener) {
  const BreakListener old = g_listener;
  g_listener = listener;
  return old;
}

}  // namespace vorn
