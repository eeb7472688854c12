// The Menu process on the headless screen: its message line with and
// without VORN_MSG, its status item redrawn from the keyboard mode, the
// frame's own window, and a menu left backwards.
#include "runtime/types/menu_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/recovery_levels.h"
#include "platform/environment.h"
#include "platform/term_backend.h"
#include "runtime/process/current_application.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames_fixture.h"
#include "terminal/editing/edit_block.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

// VORN_MSG set (or unset) while it lives.
class MessageVariable {
 public:
  explicit MessageVariable(const char* value) {
    if (value) setenv("VORN_MSG", value, 1);
    else unsetenv("VORN_MSG");
    env_reread();
  }
  ~MessageVariable() {
    unsetenv("VORN_MSG");
    env_reread();
  }
};

class MenuProcess : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    screen = start_headless_screen();
    saved_release_ = core_hooks.wm_release;
    core_hooks.wm_release = wm_release;  // as the program wires it
  }
  void TearDown() override {
    core_hooks.wm_release = saved_release_;
    tm_close_window();
    FramesTest::TearDown();
  }
  // The last screen row (the message line) of MENU ONE once its keyboard
  // mode is "MENU ENTRY" and the current application was set (which
  // redraws the status item).
  std::string message_row() {
    MenuRuns menus(true);
    std::string row;
    menus.body("MENU ONE", [&](ProcessControl& p) {
      std::memcpy(FrameAreas(p).screen + frame_area::kKeyboardMode, "MENU ENTRY", 10);
      pi_set_cur_appl(p);
      ShowBlock repaint;
      repaint.flags = kEditRepaint;
      repaint.front = p.show.front;
      repaint.back = p.show.back;
      wm_show(&repaint, nullptr);
      row = screen->shown_row(23);
    });
    auto r = request("MENU ONE", kProcMenu);
    run_at_session_level(r.data());
    return row;
  }
  HeadlessBackend* screen = nullptr;
  void (*saved_release_)(uint32_t) = nullptr;
};

std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

// The line begins with message 300530 and the status item after it; the
// VORN_MSG text is centred, a long one cut to the screen width first, and
// the message wins where they overlap.
TEST_F(MenuProcess, TheMessageLineWithAndWithoutVornMsg) {
  const std::string long_text(100, 'x');
  struct Case {
    const char* variable;
    std::string row;
  };
  const Case cases[] = {
      {nullptr, padded("KEYMAP: MENU ENTRY")},
      {"SITE TEST", padded("KEYMAP: MENU ENTRY" + std::string(17, ' ') + "SITE TEST")},
      {long_text.c_str(), "KEYMAP:xMENU ENTRY" + std::string(62, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "unset");
    MessageVariable variable(c.variable);
    mp_init();
    EXPECT_EQ(mp_status_column(), 9);
    EXPECT_EQ(message_row(), c.row);
  }
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// The frame's own window is attached once however often the frame runs,
// and goes with the image windows at the menu's end.
TEST_F(MenuProcess, TheFramesWindowIsAttachedOnceAndDetachedAtTheEnd) {
  MessageVariable variable(nullptr);
  mp_init();
  const size_t before = wm_all_windows().size();
  MenuRuns menus(true);
  size_t during = 0;
  menus.prepare("MENU ONE", [](ProcessControl& p) {
    install_tables(p, {FrameSpec{}}, 1);
    std::vector<uint8_t>& f = p.tables.frames[1].record;
    f[cfrm_at::kWindowBytes] = 1;
    for (auto [field, value] : {std::pair{"row", 2}, {"column", 5}, {"rows", 6}, {"columns", 30}})
      put_u32(f.data(), kCfrm.field(field).offset, uint32_t(value));
  });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    FrameEntry& frame = p.tables.frames[1];
    attach_wnd(p, frame);
    wnd* first = frame.window;
    ASSERT_NE(first, nullptr);
    attach_wnd(p, frame);
    EXPECT_EQ(frame.window, first);
    EXPECT_EQ(first->top(), 2);
    during = wm_all_windows().size();
    level_jump(2);
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(result_of(r.data()), 2u);
  EXPECT_EQ(during, before + 2) << "the message line and the frame's window";
  EXPECT_EQ(wm_all_windows().size(), before);
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// mp_exec: a frame the frame processor leaves backwards ends the menu with
// 5 (event point 6 runs); a frame that ends any other way is an internal
// error and the menu stops with 4.
TEST_F(MenuProcess, AMenuLeftBackwardsEndsWithFive) {
  MessageVariable variable(nullptr);
  mp_init();
  for (uint32_t status : {5u, 23u}) {
    SCOPED_TRACE(status);
    reports.clear();
    ImageScript images;
    MenuRuns menus(true);
    EventPointScript events;
    menus.prepare("MENU ONE", [](ProcessControl& p) { install_tables(p, {FrameSpec{}}, 1); });
    images.then(status);
    auto r = request("MENU ONE", kProcMenu);
    run_at_session_level(r.data());
    EXPECT_EQ(result_of(r.data()), status == 5 ? 5u : 4u);
    EXPECT_EQ(events.runs(), std::vector<std::string>{"MENU ONE 6"});
    EXPECT_EQ(reports.contains("mp_exec() - unexpected completion of frame"), status != 5);
  }
}

}  // namespace
}  // namespace vorn::test
