// Image execution on the headless screen: the images of
// tests/fixtures/images, compiled from their design sources, run by
// exec_img inside a running process whose type run is the test's, with the
// user's options played from a test script.
#include "runtime/process/message_files.h"
#include "runtime/frames/image_execution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/recovery_levels.h"
#include "platform/term_backend.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

constexpr size_t kFirstFrameExit = kInvocReq.field("first_frame_exit").offset;
constexpr size_t kStopDisposition = kInvocReq.field("stop_disposition").offset;

// The window of an Input image: the test makes it as the Input process will.
wnd* attach_input_window(ProcessControl& p, const wm_attach_block& description, wnd*, uint32_t, uint32_t) {
  wm_attach_block b = description;
  return wm_attach(&b, p.show.back, ctl.family_level) ? b.window : nullptr;
}

// The Input type's image windows made by attach_input_window while it lives.
class InputWindowGuard {
 public:
  InputWindowGuard() : saved_(process_types[kProcInput]) {
    process_types[kProcInput].image_window = attach_input_window;
  }
  ~InputWindowGuard() { process_types[kProcInput] = saved_; }

 private:
  ProcessType saved_;
};

// A process runner that finds none of the processes it is asked for.
bool no_such_process(uint8_t* request) {
  put_u32(request, req::kResult, result::kNotResolved);
  return false;
}

class ImageExecution : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "items", "images"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    screen = start_headless_screen();
    saved_release_ = core_hooks.wm_release;
    core_hooks.wm_release = wm_release;
    // The service processes' work files and requests, as at start-up;
    // the fixture holds none of the service processes themselves.
    fp_init();
    services.set([](RuntimeServices& s) { s.run_process = no_such_process; });
  }
  void TearDown() override {
    core_hooks.wm_release = saved_release_;
    tm_close_window();
    RuntimeTest::TearDown();
  }

  // The options the user chooses, one script line each ("#304").
  void play(const std::vector<std::string>& lines) {
    const std::string path = scratch.path() + "/keys.scr";
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
    out.close();
    ASSERT_TRUE(tm_script_load(path));
  }

  // Runs the process with a type run that prepares it and then calls
  // exec_img on frame 1 while the answers are 21 (and `visits` allows);
  // the statuses answered. The process's result goes to *code.
  std::vector<uint32_t> visit(const std::string& name, uint8_t type, std::function<void(ProcessControl&)> prepare,
                              uint32_t* code = nullptr, int visits = 8) {
    static std::function<void(ProcessControl&)> body;
    std::vector<uint32_t> statuses;
    body = [&](ProcessControl& p) {
      if (prepare) prepare(p);
      for (int i = 0; i < visits; ++i) {
        ASSERT_NE(fp_set_frame(p, 1), nullptr);
        statuses.push_back(exec_img(p));
        if (after_visit) after_visit(p);
        if (statuses.back() != frame_status::kAgain) break;
      }
    };
    TypeRoutinesGuard routines(type, {nullptr, [](ProcessControl& p) { body(p); }, nullptr, nullptr});
    InputWindowGuard windows;
    auto r = request(name, type);
    run_at_session_level(r.data());
    if (code) *code = result_of(r.data());
    return statuses;
  }

  // The message line of the headless screen.
  std::string message_row() const { return screen->shown_row(22); }

  HeadlessBackend* screen = nullptr;
  std::function<void(ProcessControl&)> after_visit;
  RuntimeServicesGuard services;
  void (*saved_release_)(uint32_t) = nullptr;
};

void set_modes(ProcessControl& p, uint8_t selected, uint8_t current, uint8_t position) {
  FrameAreas areas(p);
  ASSERT_NE(areas.process, nullptr);
  areas.process[frame_area::kSelectedMode] = selected;
  areas.set_current_mode(current);
  areas.set_entry_position(position);
}

// The option codes as a table: the status a visit answers, or none when
// the image stays and the next option (END) leaves the level with 2.
TEST_F(ImageExecution, EachOptionCodeGivesItsStatusOrKeepsTheImage) {
  struct Case {
    const char* name;
    uint8_t type;
    std::string option;
    std::optional<uint32_t> status;  // none: the image stayed
    std::function<void(ProcessControl&)> prepare = {};
  };
  const auto delete_mode = [](ProcessControl& p) { set_modes(p, input_mode::kDelete, input_mode::kDelete, 1); };
  const auto scrolling = [](ProcessControl& p) {
    set_modes(p, input_mode::kChange, input_mode::kCurrentChange, 1);
    p.tables.has_scroll = true;
  };
  const Case cases[] = {
      {"ENTER on a menu", kProcMenu, "#304", frame_status::kAgain},
      {"PREV IMAGE on frame 1", kProcMenu, "#260", std::nullopt},
      {"PREV IMAGE with the first-frame exit", kProcMenu, "#260", frame_status::kBackwards,
       [](ProcessControl& p) { p.request[kFirstFrameExit] = 1; }},
      {"SCAN without a current item", kProcMenu, "#257", std::nullopt},
      {"DIRECT PROC1 that names no process", kProcMenu, "#272", std::nullopt},
      {"HELP ON ITEM without an item", kProcMenu, "#276", std::nullopt},
      {"HELP ON OPT whose service cannot be found", kProcMenu, "#280", std::nullopt},
      {"CANCEL without the interrupt switch", kProcMenu, "#278", std::nullopt},
      {"NEXT RECORD on a menu (refused)", kProcMenu, "#261", std::nullopt},
      {"a character that names no child", kProcMenu, "9", std::nullopt},
      {"SET ATTRIBS whose service cannot be found", kProcInput, "#271", std::nullopt, delete_mode},
      {"ACK DEL in delete mode", kProcInput, "#305", frame_status::kDeleteAcknowledged, delete_mode},
      {"SCROLL 1ST", kProcInput, "#320", frame_status::kScroll, scrolling},
      {"SCROLL DOWN", kProcInput, "#325", frame_status::kScroll, scrolling},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play({c.option, "#274"});
    uint32_t code = 0;
    const std::string name = c.type == kProcMenu ? "IMAGE MENU" : "ENTRY FORM";
    const std::vector<uint32_t> statuses = visit(name, c.type, c.prepare, &code, 1);
    if (c.status) {
      EXPECT_EQ(statuses, std::vector<uint32_t>{*c.status});
    } else {
      EXPECT_TRUE(statuses.empty());
      EXPECT_EQ(code, result::kEnd) << "END after the image stayed";
    }
  }
}

// A service process that cannot be found says so and the image stays.
TEST_F(ImageExecution, AServiceProcessThatCannotBeFoundShowsAMessage) {
  play({"#280", "#274"});
  after_visit = nullptr;
  EventPointScript script;
  visit("IMAGE MENU", kProcMenu, nullptr);
  EXPECT_NE(screen->shown_row(22).find("HELP OPTION"), std::string::npos) << screen->shown_row(22);
}

// The service keys and KEATERM start their service processes: a SCAN that
// left 22 in the option field ends the image (36 in select mode), another
// service keeps it; KEATERM runs at the start of an image only with
// VORN_KEATERM.
TEST_F(ImageExecution, TheServiceKeysAndKeatermRunTheirServiceProcesses) {
  static std::vector<std::string> asked;
  const auto play_service = [](ProcessControl* caller, const std::string& name, uint8_t, uint8_t) -> uint32_t {
    asked.push_back(name);
    EXPECT_NE(caller, nullptr);
    if (!caller) return result::kStop;
    const FrameAreas areas(*caller);
    if (name == "SCAN" && areas.screen) put_u16(areas.screen, frame_area::kOptionField, 22);
    return result::kNormal;
  };
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    uint8_t current_mode;
    bool keaterm;
    std::vector<std::string> asked;
    std::vector<uint32_t> statuses;
  };
  const Case cases[] = {
      {"HELP ON OPT, then END", {"#280", "#274"}, input_mode::kAdd, false, {"HELP OPTION"}, {}},
      {"SCAN done", {"#257"}, input_mode::kAdd, false, {"SCAN"}, {frame_status::kDone}},
      {"SCAN done in select mode", {"#257"}, input_mode::kSelect, false, {"SCAN"}, {frame_status::kScanDone}},
      {"KEATERM at the start", {"#274"}, input_mode::kAdd, true, {"KEATERM (START OF IMAGE)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    ctl.keaterm = c.keaterm;
    play(c.keys);
    const auto statuses = [&] {
      RuntimeServicesGuard services;
      play_subprocesses(services, play_service);
      return visit("IMAGE MENU", kProcMenu, [&](ProcessControl& p) {
        set_modes(p, input_mode::kAdd, c.current_mode, 0);
      });
    }();
    ctl.keaterm = 0;
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(statuses, c.statuses);
  }
}

// CANCEL with the interrupt switch on and a stop disposition leaves with 4.
TEST_F(ImageExecution, CancelWithTheInterruptSwitchLeavesWithFour) {
  play({"#278"});
  uint32_t code = 0;
  const auto statuses = visit(
      "IMAGE MENU", kProcMenu,
      [](ProcessControl& p) {
        FrameAreas(p).flags[frame_area::kInterruptSwitch] = '1';
        p.request[kStopDisposition] = 2;
      },
      &code);
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(code, result::kStop);
}

// A hot key runs its child between two shows of the menu, and the menu's
// window is active again for the next show.
TEST_F(ImageExecution, AHotKeyRunsItsChildAndTheMenuComesBack) {
  EventPointScript script;
  play({"1", "#274"});
  uint32_t code = 0;
  const auto statuses = visit("IMAGE MENU", kProcMenu, nullptr, &code);
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(code, result::kEnd);
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"IMAGE MENU 22", "IMAGE NOTE 1"}));
  EXPECT_NE(screen->shown_row(0).find("IMAGE MENU"), std::string::npos);
}

// ENTER in add mode opens the entry groups one by one; only the last
// completes the image.
TEST_F(ImageExecution, EnterWalksTheEntryGroupsInAddMode) {
  play({"#304", "#304"});
  std::vector<uint8_t> positions;
  after_visit = [&](ProcessControl& p) { positions.push_back(FrameAreas(p).entry_position()); };
  const auto statuses =
      visit("ENTRY FORM", kProcInput, [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd, 1); });
  EXPECT_EQ(statuses, (std::vector<uint32_t>{frame_status::kAgain, frame_status::kDone}));
  EXPECT_EQ(positions, (std::vector<uint8_t>{2, 2}));
}

// A warning raised while the first group is checked does not stop the
// user: the second group opens and the warning is shown with it.
TEST_F(ImageExecution, AWarningBeforeTheLastGroupIsShownWithTheNext) {
  EventPointScript script;
  bool warned = false;
  script.on("ENTRY FORM", 44, [&](ep_ctx&, ProcessControl& p) {
    if (!warned) queue_message(p, 300670);  // a warning (kind 1)
    warned = true;
  });
  play({"#304", "#304"});
  std::vector<std::string> rows;
  after_visit = [&](ProcessControl&) { rows.push_back(message_row()); };
  const auto statuses =
      visit("ENTRY FORM", kProcInput, [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd, 1); });
  EXPECT_EQ(statuses, (std::vector<uint32_t>{frame_status::kAgain, frame_status::kDone}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].find("There are no more records"), std::string::npos) << "not shown before the next group";
  EXPECT_NE(rows[1].find("There are no more records"), std::string::npos) << rows[1];
}

// An error raised while the entered fields are checked fails the pass: the
// screen comes back with the error on its message line, and the next ENTER,
// checked without it, goes on to the second group.
TEST_F(ImageExecution, AnErrorOfTheCheckIsShownWhenTheScreenComesBack) {
  EventPointScript script;
  int raised = 0;
  script.on("ENTRY FORM", 44, [&](ep_ctx&, ProcessControl& p) {
    if (raised++ == 0) queue_message(p, 300630);  // an error (kind 2)
  });
  play({"#304", "#304", "#304"});
  std::vector<std::string> rows;
  after_visit = [&](ProcessControl&) { rows.push_back(message_row()); };
  const auto statuses =
      visit("ENTRY FORM", kProcInput, [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd, 1); });
  EXPECT_EQ(statuses, (std::vector<uint32_t>{frame_status::kAgain, frame_status::kDone}));
  EXPECT_EQ(raised, 3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("The record was not found."), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].find("The record was not found."), std::string::npos) << rows[1];
}

// A number the user typed into that is to be shown again after entry, at
// the right of its columns, brings the screen back once before ENTER is
// acted on: the END that follows leaves the image. Nothing typed, or a
// value that shows as it was typed: ENTER completes the image.
TEST_F(ImageExecution, ATypedItemShownAgainAfterEntryBringsTheScreenBackOnce) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::optional<uint32_t> status;  // none: the image stayed for END
    const char* row;                 // the item's row as last shown
  } cases[] = {
      {"typed, shown at the right", {"12", "#304", "#274"}, std::nullopt, "  Bits:          12"},
      {"nothing typed", {"#304", "#274"}, frame_status::kDone, "  Bits:            "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.keys);
    uint32_t code = 0;
    const std::vector<uint32_t> statuses = visit(
        "ENTRY FORM", kProcInput,
        [](ProcessControl& p) { set_modes(p, input_mode::kChange, input_mode::kCurrentChange, 2); }, &code, 1);
    if (c.status) {
      EXPECT_EQ(statuses, std::vector<uint32_t>{*c.status});
    } else {
      EXPECT_TRUE(statuses.empty());
      EXPECT_EQ(code, result::kEnd);
    }
    EXPECT_EQ(screen->shown_row(3).substr(0, std::string(c.row).size()), c.row);
  }
}

// "Select Image" choosing no image skips it unless the frame's run mode
// is 1.
TEST_F(ImageExecution, AnImageThatSelectImageSkipsIsPassedUnlessTheRunModeIsOne) {
  EventPointScript script;
  script.on("IMAGE MENU", 22, [](ep_ctx&, ProcessControl& p) {
    FrameAreas(p).screen[frame_area::kImageSwitch] = 0;
  });
  for (const uint8_t run_mode : {0, 1}) {
    SCOPED_TRACE(run_mode);
    play({"#304", "#274"});
    const auto statuses = visit("IMAGE MENU", kProcMenu, [&](ProcessControl& p) {
      p.tables.frames[1].record[cfrm_at::kRunMode] = run_mode;
    }, nullptr, 1);
    EXPECT_EQ(statuses, std::vector<uint32_t>{run_mode == 0 ? frame_status::kImageSkipped : frame_status::kAgain});
  }
}

// The second visit of an image re-attaches the window the first made.
TEST_F(ImageExecution, ASecondVisitReattachesItsWindow) {
  play({"#304", "#304", "#274"});
  std::vector<wnd*> windows;
  std::vector<size_t> counts;
  after_visit = [&](ProcessControl& p) {
    windows.push_back(p.tables.images[1].window);
    counts.push_back(wm_all_windows().size());
  };
  uint32_t code = 0;
  const auto statuses = visit("IMAGE MENU", kProcMenu, nullptr, &code);
  EXPECT_EQ(code, result::kEnd);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0], nullptr);
  EXPECT_EQ(windows[0], windows[1]);
  EXPECT_EQ(counts[0], counts[1]) << "no window made on the second visit";
}

}  // namespace
}  // namespace vorn::test
