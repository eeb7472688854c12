// A query carried into a session of its own, through the real program on a
// data root seeded from data/: VORN MENU, the demo's menu, option 7 the
// batch menu, where 8 runs the Query BY REGION (its selection and sort
// screens; at its end it leaves its session file, pending at the batch
// menu's level) and 9 starts CUSTOMER LIST read through BY REGION with the
// suspend flag. DEM asks for separate sessions: the list's level takes the
// batch menu's pending query, its suspend file carries the session file
// and the query files, and the new run of the program lists the customers
// as the query selects and orders them. The case is the committed script of
// tests/e2e/screens/query/pending_session with its committed screens: the
// new session's through a launcher command (VORN_SESSION_CMD) headless, and
// in tmux a second window on the ncurses backend.
//
// The shipped query alone cannot tell the carried query from one the new
// session rebuilt from BY REGION's defaults: the case
// tests/e2e/screens/query/pending_session_edited changes the selection
// (region NO only) and adds the customer's name, descending, as a second
// sort field before the query ends, and the new session lists just those
// customers in that order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "own_session_runs.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The demo customers a screen names, in the order it shows them.
std::vector<std::string> customers_in_order(const std::string& screen) {
  std::vector<std::pair<size_t, std::string>> at;
  for (const char* name : {"Ada Lovelace", "Charles Babbage", "Alan Turing", "Grace Hopper", "Edsger Dijkstra",
                           "Barbara Liskov", "Frances Allen"})
    if (const size_t pos = screen.find(name); pos != std::string::npos) at.emplace_back(pos, name);
  std::sort(at.begin(), at.end());
  std::vector<std::string> names;
  for (const auto& [pos, name] : at) names.push_back(name);
  return names;
}

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/";
const std::string kCase = kCases + "pending_session";
const std::string kEditedCase = kCases + "pending_session_edited";

class QuerySessionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  size_t suspend_files() const { return test::suspend_files_in(root); }

  // The case headless: the first session's snapshots, and the new
  // session's once it has ended and left no suspend file behind.
  void expect_headless_case(const std::string& case_dir) {
    const std::string session_dir = work.path() + "/session";
    const test::ScreenCaseRun r = test::run_case_with_session_launcher(VORN_BINARY, root, case_dir, work.path());
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
    EXPECT_TRUE(test::wait_until([&] { return suspend_files() == 0 && fs::exists(session_dir + "/actual/screen.000"); }))
        << suspend_files() << " suspend file(s) left";
    EXPECT_TRUE(test::wait_until([&] { return test::compare_snapshots(case_dir + "/session/expect", session_dir + "/actual") == ""; }))
        << test::compare_snapshots(case_dir + "/session/expect", session_dir + "/actual");
  }

  // The same case in tmux: the new session's window lists the customers in
  // the order the headless one shows them.
  void expect_tmux_case(const std::string& case_dir, const std::string& shown_text) {
    const std::string dir = work.path() + "/terminal";
    const test::OwnSessionTmuxRun r = test::run_own_session_in_tmux(VORN_BINARY, root, case_dir, dir, shown_text);
    EXPECT_NE(r.first.find("exit=0"), std::string::npos) << r.first;
    ASSERT_TRUE(r.shown) << r.windows << r.second;
    EXPECT_EQ(customers_in_order(r.second), customers_in_order(test::file_text(case_dir + "/session/expect/screen.000")))
        << r.second;
    EXPECT_TRUE(r.second_closed) << r.windows;
    EXPECT_EQ(test::compare_snapshots(case_dir + "/expect", dir + "/actual"), "");
    EXPECT_EQ(suspend_files(), 0u);
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(QuerySessionRun, TheListInItsOwnSessionReadsThePendingQuery) { expect_headless_case(kCase); }

TEST_F(QuerySessionRun, TheListOpensASecondTmuxWindowReadThroughTheQuery) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  expect_tmux_case(kCase, "Barbara Liskov");
}

// Region NO only, names descending: what the user's edit made of the query,
// not what BY REGION ships with (EA, NO and SO, in region order). The query
// files of the list's level go through the suspend file with the session
// file: without them the new session prepares the query from its defaults.
TEST_F(QuerySessionRun, TheListInItsOwnSessionShowsTheQueryAsTheUserChangedIt) {
  expect_headless_case(kEditedCase);
  EXPECT_EQ(customers_in_order(test::file_text(kEditedCase + "/session/expect/screen.000")),
            (std::vector<std::string>{"Frances Allen", "Charles Babbage", "Alan Turing"}));
}

TEST_F(QuerySessionRun, TheChangedQueryIsCarriedIntoTheSecondTmuxWindow) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  expect_tmux_case(kEditedCase, "Frances Allen");
}

}  // namespace
}  // namespace vorn
