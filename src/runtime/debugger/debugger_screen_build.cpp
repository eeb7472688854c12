/*
 * Builds and releases the debugger's screen: two surfaces of equal size, with four windows
 * attached to the second. dbg_build_screen hangs the still empty DbgScreen on the block before it
 * makes anything, so a later failure can be undone by dbg_release_screen, which skips whatever is
 * still null. The release detaches the windows before it destroys their surface and clears the
 * block's pointer, so a second call does nothing.
 */
#include <algorithm>

#include "core/control_block.h"
#include "core/error_report.h"
#include "runtime/debugger/debugger_screen_state.h"
#include "terminal/window_manager/call_wrappers.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

wnd* attach(srf* surface, int32_t row, int32_t rows, int32_t columns) {
  wm_attach_block b;
  b.row = row, b.column = 1, b.rows = rows, b.columns = columns;
  return wm_attach_p(&b, surface, ctl.sys_level);
}

// The pointer is cleared even when detaching fails, so the failure is reported once and the
// release goes on.
void detach(wnd*& window, const char* failure) {
  if (window && !wm_detach(window, true)) err_report(0, failure, "DBG", __LINE__);
  window = nullptr;
}

}  // namespace

bool dbg_build_screen(pcb*, dbg_blk& blk) {
  if (!wm_started()) {
    sys_err("DBG", __LINE__, "dbg_init() - no window manager for the debugger screen");
    return false;
  }
  auto* s = new DbgScreen;
  blk.screen = s;
  const int32_t rows = ctl.screen_rows - kWmStatusRows;
  s->columns = ctl.screen_cols;
  s->page_rows = ctl.screen_rows - kDbgRowsBesidePage;
  // With 9 rows taken by other parts, this asks for at least 10 screen rows and 80 columns.
  if (s->page_rows < 1 || s->columns < kDbgLineWidth) {
    sys_err("DBG", __LINE__, "dbg_init() - the screen is too small for the debugger");
    dbg_release_screen(blk);
    return false;
  }
  s->surfaces[0] = wm_create_srf(rows, s->columns, ctl.sys_level);
  s->surfaces[1] = s->surfaces[0] ? wm_create_srf(rows, s->columns, ctl.sys_level) : nullptr;
  if (!s->surfaces[1]) {
    sys_err("DBG", __LINE__, "dbg_init() - can't create debugger surface");
    dbg_release_screen(blk);
    return false;
  }
  srf* on = s->surfaces[1];
  // Each attach depends on the one before, so testing the last window covers all four.
  s->header = attach(on, 1, 1, s->columns);
  s->statements = s->header ? attach(on, 2, s->page_rows, s->columns) : nullptr;
  s->fields = s->statements ? attach(on, ctl.screen_rows - 7, 1 + kDbgFieldLines, s->columns) : nullptr;
  s->options = s->fields ? attach(on, ctl.screen_rows - 4, 2, s->columns) : nullptr;
  if (!s->options) {
    sys_err("DBG", __LINE__, "dbg_init() - can't attach debugger window");
    dbg_release_screen(blk);
    return false;
  }
  return true;
}

void dbg_release_screen(dbg_blk& blk) {
  DbgScreen* s = blk.screen;
  if (!s) return;
  detach(s->header, "dbg_cleanup() - Can't detach header region");
  detach(s->statements, "dbg_cleanup() - Can't detach statement region");
  detach(s->fields, "dbg_cleanup() - Can't detach field region");
  detach(s->options, "dbg_cleanup() - Can't detach option region");
  for (srf*& surface : s->surfaces) {
    if (surface) wm_destroy_srf(surface);
    surface = nullptr;
  }
  delete s;
  blk.screen = nullptr;
}

}  // namespace vorn
