// The error window on the screen: the window manager's side of the reports
// os_sys_err makes once a screen is up (core/error_window.h). The window
// goes over the front surface of the last show, or over a surface of its
// own when there was none, and is shown by a show of its own inside
// whatever show is running; the screen of the last show is redrawn after.
//
// Its frame is part of its own text, one cell around the report: a box
// the terminal draws shows only in free cells, so the screen under the
// window would break it wherever it has text.
#include <string>

#include "core/control_block.h"
#include "core/error_window.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/window_manager_state.h"

namespace vorn {

namespace {

class WmErrorWindow : public ErrorWindowHost {
 public:
  bool attach(int row, int col, int rows, int cols) override {
    WmComposition& c = wm_composition();
    front_ = c.front, back_ = c.back;
    surface_ = front_;
    own_surface_ = nullptr;
    if (!surface_) surface_ = own_surface_ = wm_create_srf(0, 0, ctl.sys_level);
    if (!surface_) return false;
    wm_attach_block block;
    block.row = row - 1, block.column = col - 1, block.rows = rows + 2, block.columns = cols + 2;
    if (!wm_attach(&block, surface_, ctl.sys_level)) {
      drop_surface();
      return false;
    }
    window_ = block.window;
    return true;
  }
  bool write(const ErrorWindowText& text) override {
    const std::string edge = "+" + std::string(kErrWinCols, '-') + "+";
    std::string all = edge;
    for (const std::string& row : text) all += "|" + row + "|";
    all += edge;
    return window_ && wm_write_reg(window_, all.data(), nullptr);
  }
  bool show(uint16_t flags, uint16_t* option) override {
    ShowBlock block;
    block.flags = static_cast<uint8_t>(flags);
    block.front = surface_;
    block.back = surface_ == front_ ? back_ : nullptr;
    block.cursor_mode = kCursorFront;
    block.cursor.front_row = window_->top() + 1, block.cursor.front_col = window_->left() + 1;
    wm_show(&block, nullptr);
    *option = static_cast<uint16_t>(block.option);
    return true;
  }
  void detach(bool redraw) override {
    if (window_) wm_detach(window_, true);
    window_ = nullptr;
    drop_surface();
    if (!redraw) return;
    ShowBlock block;
    block.flags = kRedrawFlags;
    block.front = front_, block.back = back_;
    block.cursor_mode = kCursorStay;
    wm_show(&block, nullptr);
  }

 private:
  void drop_surface() {
    if (own_surface_) wm_destroy_srf(own_surface_);
    own_surface_ = nullptr;
  }
  srf* front_ = nullptr;
  srf* back_ = nullptr;
  srf* surface_ = nullptr;
  srf* own_surface_ = nullptr;
  wnd* window_ = nullptr;
};

}  // namespace

void wm_install_error_window() {
  static WmErrorWindow host;
  set_error_window_host(&host);
}

}  // namespace vorn
