/*
 * Shows a message by attaching a window to the status surface, writing it and calling the
 * installed show function, and removes it by detaching and showing again. The show function is
 * shared state for the whole program.
 */
#include "terminal/window_manager/status_window.h"

#include <algorithm>
#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/screen/screen_output.h"

namespace vorn {

namespace {

void compose_and_flush() {
  WmComposition& c = wm_composition();
  upd_scr(c.front, c.back);
  tm_flush();
}

StatusShow g_show = compose_and_flush;

}  // namespace

StatusShow wm_set_status_show(StatusShow show) {
  const StatusShow previous = g_show;
  // Null restores the built-in show, so g_show can be called without a test.
  g_show = show ? show : compose_and_flush;
  return previous;
}

wnd* wm_add_stat(std::string_view message) {
  srf* status = wm_composition().status_surface;
  if (!screen_shown() || !status) return nullptr;
  wm_attach_block block;
  block.row = kWmStatusRows, block.column = 1, block.rows = 1, block.columns = status->columns;
  if (!wm_attach(&block, status, ctl.cur_level)) {
    sys_err("WM2", __LINE__, "wm_add_stat() - wm_attach failed");
    return nullptr;
  }
  wnd* window = block.window;
  std::string line(size_t(status->columns), ' ');
  const size_t shown = std::min(message.size(), line.size());
  // An odd blank goes to the right: 31 characters in 80 columns get 24 before and 25 after.
  line.replace((line.size() - shown) / 2, shown, message.substr(0, shown));
  wm_write_reg(window, line.data(), nullptr);
  g_show();
  return window;
}

void wm_del_stat(wnd* window) {
  if (!screen_shown()) return;
  wm_detach(window, true);
  g_show();
}

}  // namespace vorn
