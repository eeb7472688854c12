// The message window of SHOW MSG (option 279): the window manager's side of
// la_show_msg, a surface of its own with one row per pending message and
// the prompt in the status window's row.
#include <memory>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "session/messages.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

// Puts pending messages on the terminal: one surface carries a window with the message rows, while
// the prompt goes into a second window attached to the status surface. The steps share surface_,
// window_ and prompt_, so create_surface has to come before attach_window, and attach_window
// before write_rows. The two windows are given up separately, by destroy_surface and
// detach_status_line.
class WmMessageWindow : public MessageWindowHost {
 public:
  bool create_surface(int rows, int cols) override {
    surface_ = wm_create_srf(rows, cols, ctl.sys_level);
    rows_ = rows, cols_ = cols;
    return surface_ != nullptr;
  }
  bool attach_window() override {
    wm_attach_block block;
    block.row = 1, block.column = 1, block.rows = rows_, block.columns = cols_;
    if (!wm_attach(&block, surface_, ctl.sys_level)) return false;
    window_ = block.window;
    return true;
  }
  bool write_rows(const std::vector<std::string>& rows) override {
    std::string text;
    // The rows go out as one unbroken text, so each must be exactly cols_ long: with cols_ 5, "ab"
    // gains three blanks and "abcdefg" is cut to "abcde".
    for (const std::string& r : rows) text += (r + std::string(size_t(cols_), ' ')).substr(0, size_t(cols_));
    return window_ && wm_write_reg(window_, text.data(), nullptr);
  }
  bool write_status_line(const std::string& line) override {
    srf* status = wm_composition().status_surface;
    if (!status) return false;
    wm_attach_block block;
    block.row = kWmStatusRows, block.column = 1, block.rows = 1, block.columns = status->columns;
    if (!wm_attach(&block, status, ctl.sys_level)) return false;
    prompt_ = block.window;
    std::string text = line;
    text.resize(size_t(status->columns), ' ');
    return wm_write_reg(prompt_, text.data(), nullptr);
  }
  bool show(uint16_t* option, uint32_t* result) override {
    ShowBlock block;
    block.flags = kEditRepaint | kEditInput;
    block.front = surface_;
    block.cursor_mode = kCursorFront;
    block.cursor.front_row = 1, block.cursor.front_col = 1;
    *result = wm_show(&block, nullptr);
    *option = static_cast<uint16_t>(block.option);
    return true;
  }
  bool destroy_surface() override {
    if (surface_) wm_destroy_srf(surface_);
    // window_ goes with its surface, so a later write_rows returns false; prompt_ lies on the
    // status surface and stays.
    surface_ = nullptr, window_ = nullptr;
    return true;
  }
  bool detach_status_line() override {
    const bool ok = prompt_ && wm_detach(prompt_, true);
    prompt_ = nullptr;
    return ok;
  }

 private:
  srf* surface_ = nullptr;
  wnd* window_ = nullptr;
  wnd* prompt_ = nullptr;
  int rows_ = 0, cols_ = 0;
};

}  // namespace

void wm_install_message_window() {
  // Static, because the host is used through its pointer after this function returns.
  static WmMessageWindow host;
  set_message_window_host(&host);
}

}  // namespace vorn
