// Child invocation with real children: the Subroutine OPTION, invoked
// through pi_exec from a Subroutine or a menu, ends with the result each
// case gives it, and the invoking process goes on, ends, stops or cancels
// as the result, the child's stop disposition, its return mode and the
// invoker's own invocation type say.
#include "runtime/frames/child_invocation.h"

#include <gtest/gtest.h>

#include "core/recovery_levels.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames_fixture.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "session/messages.h"

namespace vorn::test {
namespace {

using ChildInvocation = FramesTest;

constexpr uint32_t kGoesOn = 0;

TEST_F(ChildInvocation, TheChildsResultDecidesWhatTheInvokerDoes) {
  struct Case {
    uint32_t child_leaves;    // 0: the child ends normally (2)
    uint8_t stop_disposition;
    uint8_t invoker_type;     // how the invoker was started
    uint8_t return_mode;
    uint32_t invoker_leaves;  // kGoesOn: invoc_chld returned true
    std::string marker;
  };
  constexpr uint8_t kSub = kInvocSubprocess, kDet = kInvocDetached;
  const Case cases[] = {
      {0, 0, kDet, 1, kGoesOn, "+   "},  {5, 0, kDet, 1, kGoesOn, "-   "},  {3, 0, kDet, 1, 2, ""},
      {3, 0, kSub, 1, 3, ""},           {4, 0, kDet, 1, kGoesOn, "+   "},  {4, 1, kDet, 1, kGoesOn, "+   "},
      {4, 2, kDet, 1, 2, ""},           {4, 3, kDet, 1, 4, ""},           {4, 3, kSub, 1, 4, ""},
      {4, 9, kDet, 1, 4, ""},           {24, 0, kDet, 1, 24, ""},         {25, 0, kSub, 1, 25, ""},
      {37, 0, kDet, 1, 37, ""},         {19, 0, kDet, 1, kGoesOn, "+   "}, {300540, 0, kDet, 1, kGoesOn, "+   "},
      {0, 0, kDet, 3, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.child_leaves) + " disposition " + std::to_string(c.stop_disposition) + " invoker " +
                 std::to_string(c.invoker_type) + " return " + std::to_string(c.return_mode));
    reports.clear();
    EventPointScript events;
    if (c.child_leaves) events.leave("OPTION", 1, c.child_leaves);
    auto child_request = sub("OPTION");
    put_uint(child_request.data(), kInvocReq.field("stop_disposition"), c.stop_disposition);
    put_uint(child_request.data(), kInvocReq.field("return_mode"), c.return_mode);
    std::vector<uint8_t> child = child_record(1, 1, child_request);
    with_child_event_points(child);
    for (uint16_t ep : {61, 62}) events.on("CALLER", ep, [](ep_ctx&, ProcessControl&) {});
    bool went_on = false;
    std::string marker;
    uint32_t queued = 0;
    events.on("CALLER", 1, [&](ep_ctx&, ProcessControl& p) {
      went_on = invoc_chld(p, child.data());
      marker = marker_of(p);
      queued = la_next_key(p.tables.message_lists[msgfile::kCur]) - 1;
    });
    // A SUBPROCESS invoker is started by HOOKED.
    auto r = request("CALLER", kProcSubroutine, c.invoker_type);
    auto outer = request("HOOKED");
    events.on("HOOKED", 1, [&](ep_ctx&, ProcessControl& p) {
      put_u32(r.data(), req::kParent, p.handle);
      put_caller_surfaces(r.data(), p);
      pi_exec(r.data());
    });
    const uint32_t code = run_at_session_level(c.invoker_type == kSub ? outer.data() : r.data());
    const uint32_t child_result = c.child_leaves ? c.child_leaves : 2;
    EXPECT_EQ(get_u32(child.data(), cchld_at::kRequest + req::kResult), child_result) << "kept in the child's request";
    EXPECT_EQ(went_on, c.invoker_leaves == kGoesOn);
    EXPECT_EQ(result_of(r.data()), c.invoker_leaves == kGoesOn ? 2u : c.invoker_leaves);
    EXPECT_EQ(code, c.invoker_leaves == 24 || c.invoker_leaves == 25 ? c.invoker_leaves : 1u);
    if (c.invoker_leaves == kGoesOn) {
      EXPECT_EQ(marker, c.marker);
    }
    // Both event points of the child ran when the invoker went on or the
    // child's return mode ended it afterwards.
    const bool post_ran = c.invoker_leaves == kGoesOn || c.return_mode == 3;
    const auto& runs = events.runs();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "CALLER 61"), 1);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "CALLER 62"), post_ran ? 1 : 0);
    EXPECT_EQ(queued, c.child_leaves == 300540 ? 1u : 0u) << "a result no rule names is queued as a message";
    EXPECT_EQ(reports.contains("fp.c, invoc_chld entered default in switch"), c.stop_disposition == 9);
    EXPECT_EQ(pcb_count(), 0u);
  }
}

// A child entry that names no process counts as a normal end; both its
// event points run.
TEST_F(ChildInvocation, AChildWithoutAProcessEndsNormallyAfterItsEventPoints) {
  EventPointScript events;
  auto none = sub("");
  put_uint(none.data(), kInvocReq.field("proc_type"), 0xFF);
  put_text(none.data(), kInvocReq.field("application"), "");
  std::vector<uint8_t> child = child_record(1, 1, none);
  with_child_event_points(child);
  for (uint16_t ep : {61, 62}) events.on("CALLER", ep, [](ep_ctx&, ProcessControl&) {});
  bool went_on = false;
  std::string marker;
  events.on("CALLER", 1, [&](ep_ctx&, ProcessControl& p) {
    went_on = invoc_chld(p, child.data());
    marker = marker_of(p);
  });
  run("CALLER");
  EXPECT_TRUE(went_on);
  EXPECT_EQ(marker, "+   ");
  EXPECT_EQ(get_u32(child.data(), cchld_at::kRequest + req::kResult), 2u);
  EXPECT_EQ(events.runs(), (std::vector<std::string>{"CALLER 1", "CALLER 61", "CALLER 62", "CALLER 6"}));
}

// A hot-key child waits for its minimum entry group, and in select mode a
// child with a minimum is refused; an option is never refused so.
TEST_F(ChildInvocation, AHotKeyChildIsRefusedBelowItsEntryGroup) {
  struct Case {
    uint32_t image;
    uint8_t minimum, entry, mode;
    bool runs;
  };
  const Case cases[] = {
      {1, 2, 1, 1, false}, {1, 2, 2, 1, true}, {1, 1, 5, 6, false}, {1, 0, 0, 6, true}, {0, 2, 1, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image << " " << int(c.minimum) << " " << int(c.entry) << " " << int(c.mode));
    EventPointScript events;
    std::vector<uint8_t> child = child_record(1, 1, sub("OPTION"), c.image, 'A');
    child[cchld_at::kMinimumGroup] = c.minimum;
    bool went_on = false;
    events.on("CALLER", 1, [&](ep_ctx&, ProcessControl& p) {
      const FrameAreas areas(p);
      areas.set_entry_position(c.entry);
      areas.set_current_mode(c.mode);
      went_on = invoc_chld(p, child.data());
    });
    run("CALLER");
    EXPECT_EQ(went_on, c.runs);
    const auto& runs = events.runs();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "OPTION 1"), c.runs ? 1 : 0);
  }
}

// The default mode the child starts in: the child's own mode byte, else the
// invoker's selected mode.
TEST_F(ChildInvocation, TheChildStartsInItsOwnModeOrTheSelectedOne) {
  for (uint8_t own : {0, 0xFF, 3}) {
    SCOPED_TRACE(int(own));
    EventPointScript events;
    auto r = sub("OPTION");
    put_uint(r.data(), kInvocReq.field("mode"), own);
    std::vector<uint8_t> child = child_record(1, 1, r);
    uint8_t default_mode = 0;
    events.on("CALLER", 1, [&](ep_ctx&, ProcessControl& p) {
      FrameAreas(p).process[frame_area::kSelectedMode] = 4;
      invoc_chld(p, child.data());
      default_mode = FrameAreas(p).default_mode[0];
    });
    run("CALLER");
    EXPECT_EQ(default_mode, own == 3 ? 3 : 4);
  }
}

// A record locked in a child of a menu becomes message 200860 and the menu
// goes on.
TEST_F(ChildInvocation, ALockedRecordInAMenusChildIsAMessage) {
  MenuRuns menus;
  EventPointScript events;
  events.leave("OPTION", 1, 37);
  std::vector<uint8_t> child = child_record(1, 1, sub("OPTION"));
  bool went_on = false;
  std::vector<uint8_t> message;
  menus.body("MENU ONE", [&](ProcessControl& p) {
    went_on = invoc_chld(p, child.data());
    EXPECT_EQ(la_next_key(p.tables.message_lists[msgfile::kCur]), 2u);
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_TRUE(went_on);
  EXPECT_EQ(result_of(r.data()), 1u) << "the test's run returned";
}

// CANCEL in the third level: OPTION, started by MENU TWO (a SUBPROCESS of
// MENU ONE), cancels. MENU TWO leaves with 3; MENU ONE, started DETACHED,
// ends (2). Each level's event point 6 runs and every block goes.
TEST_F(ChildInvocation, ACancelInAThirdLevelChildEndsTheFirstLevel) {
  MenuRuns menus;
  EventPointScript events;
  events.leave("OPTION", 1, 3);
  auto options = [&](const std::string& menu, std::array<uint8_t, kInvocReqSize> child) {
    menus.prepare(menu, [child](ProcessControl& p) {
      install_tables(p, {FrameSpec{.first_option = 1, .last_option = 1}}, 1, {child_record(1, 1, child)});
    });
    menus.body(menu, [](ProcessControl& p) {
      fp_set_frame(p, 1);
      set_marker(p, "+   ");
      fp_do_option(p);
      ADD_FAILURE() << "the options returned";
    });
  };
  options("MENU ONE", sub("MENU TWO", kProcMenu));
  options("MENU TWO", sub("OPTION"));
  auto r = request("MENU ONE", kProcMenu);
  EXPECT_EQ(run_at_session_level(r.data()), 1u);
  EXPECT_EQ(result_of(r.data()), 2u);
  EXPECT_EQ(events.runs(), (std::vector<std::string>{"OPTION 1", "MENU TWO 6", "MENU ONE 6"}));
  EXPECT_EQ(pcb_count(), 0u);
}

}  // namespace
}  // namespace vorn::test
