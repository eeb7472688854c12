// The Input processes' window cache: a window made once per instance and
// frame and re-attached when the instance runs again; a frame left
// backwards whose window is kept loses it and its rows.
#include "runtime/types/input/input_windows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interpreter/interpreter_seams.h"
#include "runtime/scrolling_fixture.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

InvocationRequest subprocess(const std::string& name) {
  InvocationRequest r{.proc_type = kProcInput, .invoc_type = kInvocSubprocess};
  std::memcpy(r.application.data(), "RTA", 3);
  std::memset(r.name.data(), ' ', 30);
  std::memcpy(r.name.data(), name.data(), name.size());
  return r;
}

class InputWindows : public ScrollingTest {};

// An Input process invoked twice by another Input process is the same
// instance both times: its frame's window is made on the first invocation,
// kept when it ends and attached again on the second, not made anew.
TEST_F(InputWindows, ASecondInvocationOfTheSameInstanceReattachesItsWindow) {
  make_rows(3);
  struct Visit {
    ProcessControl* block = nullptr;
    uint32_t window = 0;
    size_t windows = 0;
    bool on_surface = false;
  };
  std::vector<Visit> visits;
  size_t windows_between = 0;
  run_input(
      "ROW CALLER",
      {{"ROW CALLER",
        [&](ProcessControl& p) {
          EXPECT_TRUE(process_seams.invoke_process(&p, subprocess("ROW LIST")));
          windows_between = wm_all_windows().size();
          EXPECT_TRUE(process_seams.invoke_process(&p, subprocess("ROW LIST")));
        }},
       {"ROW LIST",
        [&](ProcessControl& p) {
          FrameEntry& frame = p.tables.frames[1];
          ip_attach_wnd(p, frame);
          ASSERT_NE(frame.window, nullptr);
          visits.push_back({&p, frame.window->id, wm_all_windows().size(), frame.window->surface != nullptr});
          p.set_result(result::kEnd);
        }}},
      {{"ROW LIST", [](ProcessControl& p) {
         p.set_result(result::kEnd);
         ip_cleanup_windows(p);
       }}});
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].block, visits[1].block) << "the same instance";
  EXPECT_EQ(visits[1].window, visits[0].window) << "the window was made again";
  EXPECT_EQ(visits[1].windows, visits[0].windows) << "a window more on the second invocation";
  EXPECT_EQ(windows_between, visits[0].windows) << "the window was not kept when the instance ended";
  EXPECT_TRUE(visits[1].on_surface);
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// The same process run twice, each time in a family of its own, ends its
// family: its windows go with it and the next run makes its own.
TEST_F(InputWindows, AProcessThatEndsItsFamilyForgetsItsWindows) {
  make_rows(3);
  std::vector<uint32_t> windows;
  for (int run = 0; run < 2; ++run)
    run_list(
        [&](ProcessControl& p) {
          ip_attach_wnd(p, p.tables.frames[1]);
          ASSERT_NE(p.tables.frames[1].window, nullptr);
          windows.push_back(p.tables.frames[1].window->id);
          p.set_result(result::kEnd);
        },
        [&](ProcessControl& p) {
          const uint32_t id = p.tables.frames[1].window->id;
          p.set_result(result::kEnd);
          ip_cleanup_windows(p);
          EXPECT_EQ(wm_window(id), nullptr) << "the window outlived its process";
          EXPECT_EQ(p.tables.frames[1].window, nullptr);
        });
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0], windows[1]);
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

// The frame's window is kept (its placement byte): left backwards, the
// frame loses the window and every row; left otherwise it keeps both.
TEST_F(InputWindows, AFrameLeftBackwardsWithTheKeepFlagLosesItsWindowAndRows) {
  make_rows(8);
  struct Case {
    uint32_t result;
    bool keeps;
  };
  for (const Case c : {Case{result::kNormal, true}, Case{result::kBackwards, false}}) {
    SCOPED_TRACE(c.result);
    run_list([&](ProcessControl& p) {
      FrameEntry& frame = p.tables.frames[p.tables.scroll.frame];
      fill_wnd(p);
      ASSERT_NE(frame.window, nullptr);
      const uint32_t id = frame.window->id;
      ASSERT_EQ(shown(p).size(), 5u);
      p.set_result(c.result);
      ip_eof(p, frame);
      EXPECT_EQ(wm_window(id) != nullptr, c.keeps);
      EXPECT_EQ(frame.window != nullptr, c.keeps);
      EXPECT_EQ(p.tables.scroll.rows.size(), c.keeps ? 5u : 0u);
      EXPECT_EQ(p.tables.scroll.has_current(), c.keeps);
      EXPECT_EQ(p.tables.scroll.row_number, c.keeps ? 1 : 0);
      if (c.keeps) return;
      // The next pass makes the window afresh and fills it from the first.
      p.tables.scroll.end_flag = 0;
      ASSERT_TRUE(start_first(p));
      fill_wnd(p);
      ASSERT_NE(frame.window, nullptr);
      EXPECT_NE(frame.window->id, id);
      EXPECT_EQ(shown(p), (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005"}));
    });
  }
  EXPECT_TRUE(reports.texts().empty()) << (reports.texts().empty() ? "" : reports.texts().front());
}

}  // namespace
}  // namespace vorn::test
