/*
 * Routes screen changes to one current receiver, falling back to the local terminal while none is
 * installed.
 */
#include "terminal/window_manager/screen_updates.h"

namespace vorn {

namespace {

class LocalScreenUpdates final : public ScreenUpdates {
 public:
  bool send_row(const RowUpdate& update) override {
    RowUpdate with_desc = update;
    with_desc.desc = &desc_;  // never line mode
    return tm_upd_scr(with_desc);
  }
  void clear_area(int row, int col, int rows, int cols, int direction, int count) override {
    tm_clear_area(&desc_, row, col, rows, cols, direction, count);
  }

 private:
  TermDesc desc_;
};

// Not owned: an installed receiver must outlive its use here.
ScreenUpdates* g_installed = nullptr;

}  // namespace

ScreenUpdates& wm_local_screen_updates() {
  static LocalScreenUpdates local;
  return local;
}

ScreenUpdates& wm_screen_updates() { return g_installed ? *g_installed : wm_local_screen_updates(); }

// A null result means the local terminal was in use, so passing the result back later restores the
// earlier state in either case.
ScreenUpdates* wm_set_screen_updates(ScreenUpdates* updates) {
  ScreenUpdates* previous = g_installed;
  g_installed = updates;
  return previous;
}

}  // namespace vorn
