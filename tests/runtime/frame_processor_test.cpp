// The frame processor on a running menu with frames, images and options the
// test makes: the statuses its image runs answer, the entry groups, frames
// chained and left backwards, the option loop in both directions and by an
// option code, and skipped frames and images.
#include "runtime/frames/frame_processor.h"

#include <gtest/gtest.h>

#include "core/recovery_levels.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames_fixture.h"
#include "runtime/process/system_areas.h"

namespace vorn::test {
namespace {

using FrameProcessor = FramesTest;

// The statuses of one frame's image runs and what fp_exec makes of them: a
// status other than "frame done" is the frame's, 21 runs the image again,
// a skipped image counts as done unless the frame was entered going
// backwards. The result word holds the status of the image loop.
TEST_F(FrameProcessor, TheImageStatusesBecomeTheFramesStatus) {
  struct Case {
    std::vector<uint32_t> images;
    uint32_t entered_with;  // 5: the frame runs again after going backwards
    uint32_t status;
    size_t runs;
  };
  const Case cases[] = {
      {{22}, 22, 22, 1}, {{5}, 22, 5, 1},   {{23}, 22, 23, 1}, {{27}, 22, 27, 1},         {{28}, 22, 28, 1},
      {{29}, 22, 29, 1}, {{30}, 22, 30, 1}, {{31}, 22, 31, 1}, {{32}, 22, 32, 1},         {{33}, 22, 33, 1},
      {{36}, 22, 36, 1}, {{35}, 22, 22, 1}, {{21, 21, 22}, 22, 22, 3}, {{21, 35}, 22, 22, 2},
  };
  ImageScript images;
  MenuRuns menus;
  bool ran = false;
  menus.prepare("MENU ONE", [](ProcessControl& p) { install_tables(p, {FrameSpec{}}, 1); });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    ASSERT_NE(system_area(p, sysarea::kScreen, 19), nullptr) << "a menu has its screen area";
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.images));
      images.clear();
      for (uint32_t s : c.images) images.then(s);
      EXPECT_EQ(fp_exec(p, 1), c.status);
      EXPECT_EQ(p.result(), c.status);
      EXPECT_EQ(images.runs().size(), c.runs);
    }
    ran = true;
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// ENTER walks the entry groups: each 21 runs the image again with the next
// group; a frame run again starts at the group it saved.
TEST_F(FrameProcessor, EnterWalksTheEntryGroupsFromTheSavedPosition) {
  ImageScript images;
  MenuRuns menus;
  menus.prepare("MENU ONE", [](ProcessControl& p) {
    install_tables(p, {FrameSpec{}}, 1);
    p.tables.frames[1].saved_entry = 2;
  });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    images.then(21).then(21).then(22);
    EXPECT_EQ(fp_exec(p, 1), 22u);
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(images.runs(), (std::vector<std::string>{"1/2", "1/3", "1/4"}));
}

// Frames chained: frame 1, then the input frames 2 and 3. PREV IMAGE on
// frame 3 runs frame 2 again; its image, skipped while going backwards,
// passes the way back on to frame 1, which runs again (the first-frame exit
// flag is not set); its next frame then starts afresh.
TEST_F(FrameProcessor, ChainedFramesAreLeftBackwardsPastASkippedImage) {
  ImageScript images;
  MenuRuns menus;
  menus.prepare("MENU ONE", [](ProcessControl& p) {
    install_tables(p, {FrameSpec{.next = 2}, FrameSpec{.next = 3, .first_image = 2, .last_image = 2, .input = true},
                       FrameSpec{.first_image = 3, .last_image = 3, .input = true}},
                   3);
    FrameAreas(p).set_current_mode(input_mode::kAdd);
  });
  images.then(22).then(22).then(5).then(35).then(22);
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(images.runs(), (std::vector<std::string>{"1/0", "2/0", "3/0", "2/0", "1/0", "2/0"}));
  EXPECT_EQ(result_of(r.data()), 2u) << "ended by the user on frame 2";
}

// A frame left backwards by its options: on frame 1 without the first-frame
// exit flag it runs again (from its saved entry position, one less); with
// the flag the menu ends with 5, and event point 6 runs.
TEST_F(FrameProcessor, OptionsRunOutBackwardsOnTheFirstFrame) {
  for (uint8_t flag : {0, 1}) {
    SCOPED_TRACE(int(flag));
    ImageScript images;
    MenuRuns menus;
    EventPointScript events;
    events.leave("OPTION", 1, 5);  // the option's process is left by its user
    menus.prepare("MENU ONE", [&](ProcessControl& p) {
      install_tables(p, {FrameSpec{.first_option = 1, .last_option = 1}}, 1,
                     {child_record(1, 1, sub("OPTION"))});
      p.tables.images[1].record[kCimg.field("priority").offset] = 1;  // the menu starts at entry group 1
    });
    images.then(22);
    auto r = request("MENU ONE", kProcMenu);
    put_uint(r.data(), kInvocReq.field("first_frame_exit"), flag);
    run_at_session_level(r.data());
    if (flag) {
      EXPECT_EQ(images.runs(), std::vector<std::string>{"1/1"});
      EXPECT_EQ(result_of(r.data()), 5u);
      EXPECT_EQ(events.runs(), (std::vector<std::string>{"OPTION 1", "MENU ONE 6"}));
    } else {
      EXPECT_EQ(images.runs(), (std::vector<std::string>{"1/1", "1/0"}));
      EXPECT_EQ(result_of(r.data()), 2u);
    }
  }
}

// The option loop: forwards from the first option, backwards from the last
// while each child is left by its user (a child that ends turns the loop
// forwards again), and from the option a four-character code names, even
// one outside the frame's range.
TEST_F(FrameProcessor, TheOptionLoopForwardsBackwardsAndByCode) {
  struct Case {
    std::string marker;
    uint32_t child_result;  // 0: the child ends normally
    std::vector<uint32_t> children;
    uint32_t status;
  };
  const Case cases[] = {
      {"+   ", 0, {1, 2, 3}, 22}, {"    ", 0, {1, 2, 3}, 22}, {"-   ", 5, {3, 2, 1}, 5},
      {"-   ", 0, {3}, 22},       {"OPT2", 0, {2, 3}, 22},    {"OPT4", 0, {4}, 22},
      {"OPT2", 5, {2, 1}, 5},
  };
  MenuRuns menus;
  EventPointScript events;
  std::vector<uint32_t> ran;
  uint32_t child_result = 0;
  events.on("OPTION", 1, [&](ep_ctx&, ProcessControl& p) {
    ran.push_back(get_u32(p.parent->frame.child, 0));
    if (child_result) level_jump(child_result);
  });
  menus.prepare("MENU ONE", [&](ProcessControl& p) {
    std::vector<std::vector<uint8_t>> children;
    for (uint32_t i = 1; i <= 4; ++i)
      children.push_back(child_record(i, 1, sub("OPTION"), 0, 0, "OPT" + std::to_string(i)));
    install_tables(p, {FrameSpec{.first_option = 1, .last_option = 3}}, 1, children);
  });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    ASSERT_NE(fp_set_frame(p, 1), nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.marker + " " + std::to_string(c.child_result));
      ran.clear();
      child_result = c.child_result;
      set_marker(p, c.marker);
      EXPECT_EQ(fp_do_option(p), c.status);
      EXPECT_EQ(ran, c.children);
    }
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// "Pre-invocation" that sets the option flag to "0" calls its child off;
// the loop goes on with the next option.
TEST_F(FrameProcessor, AnOptionCalledOffIsPassedOver) {
  MenuRuns menus;
  EventPointScript events;
  std::vector<uint32_t> ran;
  events.on("OPTION", 1, [&](ep_ctx&, ProcessControl& p) { ran.push_back(get_u32(p.parent->frame.child, 0)); });
  events.on("MENU ONE", 62, [](ep_ctx&, ProcessControl&) {});
  events.on("MENU ONE", 61, [](ep_ctx&, ProcessControl& p) {
    if (get_u32(p.frame.child, 0) == 2) FrameAreas(p).set_option_flag('0');
  });
  menus.prepare("MENU ONE", [&](ProcessControl& p) {
    std::vector<std::vector<uint8_t>> children;
    for (uint32_t i = 1; i <= 3; ++i) {
      children.push_back(child_record(i, 1, sub("OPTION")));
      with_child_event_points(children.back());
    }
    install_tables(p, {FrameSpec{.first_option = 1, .last_option = 3}}, 1, children);
  });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    fp_set_frame(p, 1);
    set_marker(p, "+   ");
    EXPECT_EQ(fp_do_option(p), 22u);
    EXPECT_EQ(FrameAreas(p).option_flag(), '1');
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(ran, (std::vector<uint32_t>{1, 3}));
}

// An option code that names no option stops the process with 4 after the
// error display; no child starts.
TEST_F(FrameProcessor, AnOptionCodeWithoutAnOptionStopsTheProcess) {
  MenuRuns menus;
  EventPointScript events;
  menus.prepare("MENU ONE", [&](ProcessControl& p) {
    install_tables(p, {FrameSpec{.first_option = 1, .last_option = 1}}, 1, {child_record(1, 1, sub("OPTION"))});
  });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    fp_set_frame(p, 1);
    set_marker(p, "NONE");
    fp_do_option(p);
    ADD_FAILURE() << "fp_do_option returned";
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(result_of(r.data()), 4u);
  EXPECT_EQ(events.runs(), std::vector<std::string>{"MENU ONE 6"}) << "no option ran";
  EXPECT_TRUE(reports.contains("RTA MENU ONE: ERROR - The option does not lead to a process."))
      << testing::PrintToString(reports.texts());
}

// Frames passed over while the database control byte is 2: their options
// still run, the chain goes on behind them.
TEST_F(FrameProcessor, SkippedFramesRunTheirOptionsAndPassOn) {
  ImageScript images;
  MenuRuns menus;
  EventPointScript events;
  std::vector<uint32_t> ran;
  events.on("OPTION", 1, [&](ep_ctx&, ProcessControl& p) { ran.push_back(get_u32(p.parent->frame.child, 0)); });
  menus.prepare("MENU ONE", [&](ProcessControl& p) {
    install_tables(p, {FrameSpec{.next = 2, .first_option = 1, .last_option = 1, .skip = true},
                       FrameSpec{.first_image = 2, .last_image = 2}},
                   2, {child_record(1, 1, sub("OPTION"))});
  });
  menus.body("MENU ONE", [&](ProcessControl& p) {
    system_area(p, sysarea::kDatabase, 4)[sysarea::kControlByte] = 2;
    set_marker(p, "+   ");
    images.then(22);
    EXPECT_EQ(fp_exec(p, 1), 22u);
    system_area(p, sysarea::kDatabase, 4)[sysarea::kControlByte] = 1;
    images.then(22).then(22);
    set_marker(p, "+   ");
    EXPECT_EQ(fp_exec(p, 1), 22u);
  });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(images.runs(), (std::vector<std::string>{"2/0", "1/0", "2/0"}));
  EXPECT_EQ(ran, (std::vector<uint32_t>{1, 1}));
}

// Without image execution in the build, a frame is never taken as shown.
TEST_F(FrameProcessor, AFrameWithoutImageExecutionStopsTheProcess) {
  MenuRuns menus;
  menus.prepare("MENU ONE", [](ProcessControl& p) { install_tables(p, {FrameSpec{}}, 1); });
  auto r = request("MENU ONE", kProcMenu);
  run_at_session_level(r.data());
  EXPECT_EQ(result_of(r.data()), 4u);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"fp_exec() - no image run for process type 1"});
}

}  // namespace
}  // namespace vorn::test
