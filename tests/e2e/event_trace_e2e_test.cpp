// The event trace through the real program on the demo: TRACE CUSTOMERS
// (data/demo/trace.rec) makes the file TRACE, switches the trace on by
// CALL, runs the customer screen and switches it off when the user leaves.
// The committed script of tests/e2e/screens/event_trace/customers shows a
// customer in inquire mode and one in change mode, headless and on the
// ncurses backend in a tmux pane; the trace file, unloaded with vorn -e,
// holds the screen's process start, its event points and the changes of
// its mode in the order they happened. With VORN_KEATERM the same run also
// starts the KEATERM processes of "0AD" at each data-entry image and after
// each child, and shows the same screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/event_trace/customers";
const std::string kArgs = "-d=DM1 -a=DEM -t=SUBROUTINE '-p=TRACE CUSTOMERS'";
constexpr size_t kRecordLength = 136;

uint32_t u32_at(const std::string& r, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

std::string text_at(const std::string& r, size_t at, size_t n) {
  std::string t = r.substr(at, n);
  t = t.substr(0, t.find('\0'));
  return t.erase(t.find_last_not_of(' ') + 1);
}

// One trace record as "kind event" and what identifies it: the process
// for kinds 1 to 7 ("ep41" for an event point's code), the field and its
// value for kind 9.
std::string event_of(const std::string& r) {
  const int kind = static_cast<uint8_t>(r[12]);
  std::string line = std::to_string(kind) + " " + std::to_string(u32_at(r, 80));
  if (kind == 9) return line + " " + text_at(r, 24, 22) + "=" + text_at(r, 46, 34);
  if (kind >= 1 && kind <= 7) line += " " + text_at(r, 13, 3) + " " + text_at(r, 85, 30);
  if (kind == 6 || kind == 7) line += " ep" + std::to_string(static_cast<uint8_t>(r[128]));
  return line;
}

class EventTraceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  // The records of TRACE as the run left them, in sequence order, each
  // checked to name the record before it or one still open as its scope.
  std::vector<std::string> trace_records() const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/DM1/DEM/Data/TRACE'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string records = test::file_text(flat + "/TRACE");
    std::vector<std::string> out;
    for (size_t at = 0; at + kRecordLength <= records.size(); at += kRecordLength + 1)
      out.push_back(records.substr(at, kRecordLength));
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return u32_at(a, 4) < u32_at(b, 4);
    });
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(u32_at(out[i], 4), i + 1) << "sequence numbers run from 1 without a gap";
      EXPECT_LE(u32_at(out[i], 0), i) << "a record's scope opened before it";
    }
    return out;
  }

  // The trace of the script's run: the events, in order, each as
  // event_of gives it.
  void expect_traced_run() const {
    const std::vector<std::string> records = trace_records();
    ASSERT_FALSE(records.empty());
    std::vector<std::string> events;
    for (const std::string& r : records) events.push_back(event_of(r));
    EXPECT_EQ(events.front(), "1 600000 DEM CUSTOMER") << "the screen's process start comes first";
    // The changes of MODE and the customer screen's image code, in the
    // order the script made them.
    const std::vector<std::string> wanted = {"9 0 MODE=INQUIRE", "6 600300 DEM CUSTOMER ep41",
                                             "6 602500 DEM CUSTOMER ep41", "9 0 MODE=CHANGE",
                                             "6 600300 DEM CUSTOMER ep41", "1 602500 DEM CUSTOMER"};
    size_t next = 0;
    for (const std::string& e : events)
      if (next < wanted.size() && e == wanted[next]) ++next;
    EXPECT_EQ(next, wanted.size()) << "missing from the trace in its order: " << wanted[std::min(next, wanted.size() - 1)]
                                   << "\n" << testing::PrintToString(events);
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(EventTraceRun, TheTracedCustomerScreenLeavesItsEventsInTheTraceFile) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, kArgs, kCase, work.path(),
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  expect_traced_run();
}

TEST_F(EventTraceRun, TheSameScreensOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r =
      test::run_screen_case_in_tmux(VORN_BINARY, kArgs, kCase, work.path(), "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_traced_run();
}

// With VORN_KEATERM the KEATERM processes of "0AD" run before and after
// the session (SYSPARM names none: the standard ones), at the start of each
// data-entry image and after each child; they load and run like any
// process (they do nothing), so the run shows the same screens and leaves
// the same trace.
TEST_F(EventTraceRun, WithKeatermTheSameRunStartsTheKeatermProcesses) {
  const test::ScreenCaseRun r =
      test::run_screen_case(VORN_BINARY, kArgs, kCase, work.path(),
                            "VORN_TERMINAL=headless VORN_KEATERM=1 VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("can't open EM"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  expect_traced_run();
}

}  // namespace
}  // namespace vorn
