// The Query BY REGION through the real program on a data root seeded from
// data/: VORN MENU, the demo's menu, option 6. The query starts from its
// defaults: its selection line and sort field come out of its compiled
// process into the query files, and "QSLCT EDIT" and "QSORT EDIT" show
// them in turn before the query ends and the demo menu comes back. The
// case is the committed script of tests/e2e/screens/query/by_region with
// its committed screens, headless and on the ncurses backend in a tmux
// pane.
#include <gtest/gtest.h>

#include <string>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/by_region";

class QueryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(QueryRun, ByRegionShowsItsSelectionAndSortFromTheDemoMenu) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string selection = test::file_text(work.path() + "/headless/actual/screen.002");
  EXPECT_NE(selection.find("CUSTOMER REGION"), std::string::npos) << selection;
}

TEST_F(QueryRun, ByRegionOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
}

}  // namespace
}  // namespace vorn
