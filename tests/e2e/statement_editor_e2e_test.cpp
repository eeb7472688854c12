// The statement editor as a designer reaches it: the real program started
// with no arguments on a data root seeded from data/, "VORN MENU" option 2
// (DESIGN MENU), option 1 (STATEMENTS OF A PROCESS), an event point of the
// demo's CUSTOMER process named and opened in the editor, the cursor moved
// to the last statement and back, VIEW AUDIT INFO, END. The committed
// screens are the same headless and on the ncurses backend in tmux, and
// the event point's statements are as the seed wrote them afterwards.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/statement_editor/design";

class StatementEditorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }
  // The statements of CUSTOMER, as vorn -e lists the STMT design file.
  std::string statements() const { return test::file_text(root + "/01/DEM/Data/STMT.dat"); }

  test::TempDataRoot scratch;
  test::TempDataRoot work;
  std::string root = scratch.path() + "/root";
};

TEST_F(StatementEditorRun, FromTheMainMenuHeadless) {
  const std::string before = statements();
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  // END without a change wrote nothing.
  EXPECT_EQ(statements(), before);
}

TEST_F(StatementEditorRun, FromTheMainMenuOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
}

}  // namespace
}  // namespace vorn
