#include "terminal/window/terminal_window.h"

#include "terminal/profile/profile.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"

namespace vorn {

namespace {

// The position read when the window was created (the default before): a
// terminal window never moves, so this is what the end of the run writes
// back.
WinRect g_position = {kDefaultWinLeft, kDefaultWinTop, kDefaultWinLeft + kDefaultWinWidth,
                      kDefaultWinTop + kDefaultWinHeight};

}  // namespace

bool tm_register_class(bool) {
  tm_script_start();
  return true;
}

int tm_create_window(TermDesc* desc) {
  if (!tm_open_backend()) return 0;
  tm_script_start();
  tm_get_winpos(&g_position);
  tm_start_screen(desc);
  return kScreenRows;
}

void tm_save_winpos(TermDesc*) { tm_put_winpos(g_position); }

}  // namespace vorn
