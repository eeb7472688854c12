/*
 * Remembers a CANCEL given at a held level and acts on it at release. Each hold saves the previous
 * global state and puts it back when it ends, so holds nest and must end in reverse order.
 */
#include "core/cancel_hold.h"

#include "core/control_block.h"
#include "core/recovery_levels.h"

namespace vorn {

namespace {

// The level whose CANCEL is held (0: none) and whether one came.
uint32_t g_hold_level = 0;
bool g_cancel_held = false;

}  // namespace

bool cancel_taken_by_hold() {
  // A deeper level does not match, so its CANCEL is not kept.
  if (g_hold_level == 0 || g_hold_level != ctl.cur_level) return false;
  g_cancel_held = true;
  return true;
}

void reset_cancel_holds() {
  g_hold_level = 0;
  g_cancel_held = false;
}

CancelHold::CancelHold() : outer_level_(g_hold_level), outer_held_(g_cancel_held) {
  g_hold_level = ctl.cur_level;
  g_cancel_held = false;
}

CancelHold::~CancelHold() {
  if (active_) restore_outer();
}

bool CancelHold::cancel_held() const { return active_ && g_cancel_held; }

void CancelHold::restore_outer() {
  active_ = false;
  g_hold_level = outer_level_;
  g_cancel_held = outer_held_;
}

void CancelHold::release() {
  if (!active_) return;
  // Read before restore_outer overwrites the flag with the outer hold's.
  const bool held = g_cancel_held;
  const bool outer_takes_it = outer_level_ != 0 && outer_level_ == ctl.cur_level;
  // The outer state is back in place before level_jump leaves the level.
  restore_outer();
  if (!held) return;
  if (outer_takes_it) g_cancel_held = true;
  else level_jump(kJumpCancel);
}

}  // namespace vorn
