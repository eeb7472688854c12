// A batch run through the real program on a data root seeded from data/:
// VORN MENU, the demo's menu, option 7 "BATCH MENU" and its option 1
// RAISE BALANCE, an Action over the customers. Each customer's credit limit
// goes up by 100.00 and leaves a line in the run's action log, which comes
// on the screen through "CONSTRAIN ALOG ID" and "ACTION LOG" when the run
// ends. The case is the committed script of
// tests/e2e/screens/batch/raise_balance with its committed screens,
// headless and on the ncurses backend in a tmux pane; the customers are
// read back with vorn -e. OPTION 1 on the log's screen prints it through
// "STANDARD ACTION LOG" (tests/e2e/screens/batch/raise_balance_print), to
// an lp of the test's own that keeps what it gets, compared with
// tests/e2e/print/raise_balance_log.prt.
//
// CANCEL typed while RAISE BALANCE runs stops it after its first customer
// (tests/e2e/screens/batch/cancelled_run): that customer keeps its raise,
// the others are as shipped, and the stopped run's log goes with it, so the
// log of the count that follows lists the count's own messages only.
//
// Option 5 of the batch menu starts CUSTOMER LIST with the suspend flag in
// DEM, whose application record asks for separate sessions: the list
// leaves through a suspend file and a new run of the program takes it back.
// Headless, that run starts headless behind the session; through a
// launcher command (VORN_SESSION_CMD) it records its own screens, the case
// tests/e2e/screens/batch/own_session/session; in tmux it is a second
// window, where the list shows the same rows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/full_disk.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "own_session_runs.h"
#include "terminal/tmux_pane.h"
#include "support/recording_printer.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/raise_balance";
const std::string kPrintCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/raise_balance_print";
const std::string kPrintedLog = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/raise_balance_log.prt";
const std::string kCancelledCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/cancelled_run";
const std::string kOwnSessionCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/own_session";

// The rows of a screen above its status lines ("DATABASE:", which the
// terminal's shows with the clock), each with its trailing blanks cut and
// the terminal's line-drawing dash ("\u2500") as the snapshot's "-".
std::string rows_above_status(const std::string& screen) {
  std::string out, row;
  std::istringstream in(screen);
  const std::string line_dash = "\xE2\x94\x80";
  while (std::getline(in, row) && !row.starts_with("DATABASE:")) {
    for (size_t at = row.find(line_dash); at != std::string::npos; at = row.find(line_dash, at + 1))
      row.replace(at, line_dash.size(), "-");
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}
constexpr size_t kCustomerLength = 66;
constexpr size_t kCreditLimitAt = 52;

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  // The credit limits of the customers (4 packed bytes, two decimals), as
  // vorn -e unloads them.
  std::vector<std::string> credit_limits() const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/DM1/DEM/Data/CUSTOMER'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = test::file_text(flat + "/CUSTOMER");
    std::vector<std::string> limits;
    for (size_t at = 0; at + kCustomerLength < text.size(); at += kCustomerLength + 1)
      limits.push_back(text.substr(at + kCreditLimitAt, 4));
    return limits;
  }

  void expect_raised() const {
    const std::vector<std::string> limits = credit_limits();
    ASSERT_EQ(limits.size(), 10u);
    // As shipped 2500.00, 1200.00 and 3000.00: each 100.00 more.
    EXPECT_EQ(limits[0], std::string("\x02\x60\x00\x0C", 4));
    EXPECT_EQ(limits[1], std::string("\x01\x30\x00\x0C", 4));
    EXPECT_EQ(limits[2], std::string("\x03\x10\x00\x0C", 4));
  }

  // The suspend files waiting in the root's session directory.
  size_t suspend_files() const { return test::suspend_files_in(root); }

  // Whether a run of the program started for a session of its own on this
  // root is still going (it runs detached, outside the test's reach).
  bool own_session_running() const {
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string cmdline = test::file_text(it->path().string() + "/cmdline");
      const std::string environ = test::file_text(it->path().string() + "/environ");
      if (cmdline.find("-session=") != std::string::npos &&
          environ.find(std::string("VORNPATH=") + root + '\0') != std::string::npos)
        return true;
    }
    return false;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(BatchRun, RaiseBalanceRunsOverTheCustomersAndShowsItsActionLog) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string log = test::file_text(work.path() + "/headless/actual/screen.003");
  EXPECT_NE(log.find("Credit limit raised by 100.00"), std::string::npos) << log;
  expect_raised();
}

// The run rewrites every customer in place: CUSTOMER.dat keeps its size,
// and its modification time moves, so that a backup going by time and size
// sees the change. The data directory is a tmpfs of its own (not filled
// here), whose pages the kernel never stamps when a mapping writes them.
TEST_F(BatchRun, RaiseBalanceLeavesTheCustomersFileWithANewTime) {
  const std::string dir = root + "/DM1/DEM/Data", kept = work.path() + "/kept";
  fs::rename(dir, kept);
  const test::FullDisk tmpfs(dir, 0);
  if (!tmpfs.mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  fs::copy(kept, dir);
  const std::string data = dir + "/CUSTOMER.dat";
  const std::string before = test::file_text(data);
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(data, long_ago);
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const std::string after = test::file_text(data);
  ASSERT_NE(after, before);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_NE(fs::last_write_time(data), long_ago);
}

TEST_F(BatchRun, RaiseBalanceOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_raised();
}

class CancelledRun : public BatchRun {
 protected:
  void expect_first_raised_only() const {
    const std::vector<std::string> limits = credit_limits();
    ASSERT_EQ(limits.size(), 10u);
    EXPECT_EQ(limits[0], std::string("\x02\x60\x00\x0C", 4));
    EXPECT_EQ(limits[1], std::string("\x01\x20\x00\x0C", 4));
    EXPECT_EQ(limits[2], std::string("\x03\x00\x00\x0C", 4));
  }
};

TEST_F(CancelledRun, TheNextRunsLogHoldsItsOwnMessagesOnly) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCancelledCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string log = test::file_text(work.path() + "/headless/actual/screen.005");
  EXPECT_NE(log.find("Customer counted"), std::string::npos) << log;
  EXPECT_EQ(log.find("Credit limit raised"), std::string::npos) << log;
  expect_first_raised_only();
}

TEST_F(CancelledRun, OnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCancelledCase,
                                                                work.path() + "/terminal", "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_first_raised_only();
}

// A root with the shipped winprint, and an lp of the test's own on the
// PATH that copies the print file it is handed (winprint removes the file
// once lp took it).
class BatchRunPrinted : public BatchRun {
 protected:
  void SetUp() override {
    BatchRun::SetUp();
    test::install_recording_printer(root, work.path() + "/bin", test::kKeepingLpWithName);
  }

  std::string environment() const {
    return "VORNPATH=" + root + " PATH=" + work.path() + "/bin:/usr/bin:/bin PRINTED=" + printed();
  }
  std::string printed() const { return work.path() + "/printed"; }

  // The print file lp received, once winprint (which runs on by itself)
  // handed it over; empty when none came. The date the standard page
  // heading starts its second line with is the day of the run: it reads
  // "99/99/9999" here, as in the committed print file.
  std::string received() const {
    test::wait_until([&] { return fs::exists(printed()); });
    return without_report_date(test::file_text(printed()));
  }

  static std::string without_report_date(std::string text) {
    const auto is_date = [](std::string_view s) {
      if (s.size() < 10 || s[2] != '/' || s[5] != '/') return false;
      for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
      return true;
    };
    size_t line = 0;
    while (line < text.size()) {
      if (is_date(std::string_view(text).substr(line))) text.replace(line, 10, "99/99/9999");
      const size_t end = text.find('\n', line);
      if (end == std::string::npos) break;
      line = end + 1;
    }
    return text;
  }
};

// OPTION 1 on the action log's screen prints the log: "STANDARD ACTION
// LOG" writes a message in three lines under the standard page heading
// (the batch run's database, the date, the page number, the title "Action
// Log: RAISE BALANCE"), and hands its print file to lp; the log's screen
// comes back. The log's screens are system processes started detached at
// the run's end: they work under the run's database, DM1, whose
// description heads the page.
TEST_F(BatchRunPrinted, OptionOneOnTheActionLogPrintsIt) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kPrintCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless TERM=vorn-test " + environment());
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(received(), test::file_text(kPrintedLog));
  // Named after the batch run, not after the log's screens between them.
  EXPECT_EQ(test::file_text(printed() + ".name"), "RAISEBA0\n");
  expect_raised();
}

TEST_F(BatchRunPrinted, OptionOneOnTheActionLogOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r =
      test::run_screen_case_in_tmux(VORN_BINARY, "", kPrintCase, work.path() + "/terminal", environment());
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(received(), test::file_text(kPrintedLog));
}

// Headless, the new session starts headless behind this one, without this
// session's script or snapshots: it takes the list back from its suspend
// file (which goes once read whole) and ends at the end of its input. This
// session goes on on the batch menu.
TEST_F(BatchRun, OwnSessionProcessStartsHeadlessBehindAHeadlessSession) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kOwnSessionCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.run.err.find("no terminal for a session of its own"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_TRUE(fs::is_directory(root + "/Sess")) << "the list left through a suspend file";
  EXPECT_TRUE(test::wait_until([&] { return suspend_files() == 0 && !own_session_running(); }))
      << suspend_files() << " suspend file(s) left";
}

// Through a launcher command the new session gets what the command gives
// it: here a script and a snapshot directory of its own, so that its
// screen can be seen. The list comes back on the database it was invoked
// on, with its rows.
TEST_F(BatchRun, OwnSessionThroughALauncherShowsTheResumedList) {
  const std::string session_dir = work.path() + "/session";
  const test::ScreenCaseRun r = test::run_case_with_session_launcher(VORN_BINARY, root, kOwnSessionCase, work.path());
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_TRUE(test::wait_until([&] { return suspend_files() == 0 && !own_session_running(); }))
      << suspend_files() << " suspend file(s) left";
  EXPECT_EQ(test::compare_snapshots(kOwnSessionCase + "/session/expect", session_dir + "/actual"), "");
}

// In tmux the new session is a second window on the ncurses backend, where
// the list shows its screen; END there ends that session and closes the
// window, while the first window's script goes on and ends its session.
TEST_F(BatchRun, OwnSessionProcessOpensASecondTmuxWindow) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = work.path() + "/terminal";
  const test::OwnSessionTmuxRun r =
      test::run_own_session_in_tmux(VORN_BINARY, root, kOwnSessionCase, dir, "Barbara Liskov");
  EXPECT_NE(r.first.find("exit=0"), std::string::npos) << r.first;
  ASSERT_TRUE(r.shown) << r.windows << r.second;
  EXPECT_EQ(rows_above_status(r.second),
            rows_above_status(test::file_text(kOwnSessionCase + "/session/expect/screen.000")));
  EXPECT_TRUE(r.second_closed) << r.windows;
  EXPECT_EQ(test::compare_snapshots(kOwnSessionCase + "/expect", dir + "/actual"), "");
  EXPECT_EQ(suspend_files(), 0u);
}

}  // namespace
}  // namespace vorn
