/*
 * Keeps one program-wide break flag, which a request sets, a poll reads and a take clears. A
 * listener hears of requests, and a source can raise one during a poll.
 */
#include "core/break_request.h"

namespace vorn {

namespace {
bool g_break_requested = false;
BreakListener g_listener = nullptr;
BreakSource g_source = nullptr;
}  // namespace

void ss_request_break() {
  g_break_requested = true;
  // The flag is set first, so the listener may already take it.
  if (g_listener) g_listener();
}

bool ss_break_requested() {
  // The source is asked only while the flag is clear. The flag is read again afterwards, because
  // the listener may have taken the break.
  if (!g_break_requested && g_source && g_source()) ss_request_break();
  return g_break_requested;
}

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

BreakSource set_break_source(BreakSource source) {
  const BreakSource old = g_source;
  g_source = source;
  return old;
}

}  // namespace vorn
