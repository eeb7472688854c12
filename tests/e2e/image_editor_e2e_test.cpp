// The image editor as a designer reaches it: the real program started with
// no arguments on a data root seeded from data/, "VORN MENU" option 2
// (DESIGN MENU), option 2 (PAINT AN IMAGE), the demo's CUSTOMER image
// opened in the editor, a label typed on a blank row and an item added
// after it (the form asks for its field), END saving the image and the
// process built again; then CUSTOMERS run from the demo's menu shows the
// label and the item. The committed screens are the same headless and on
// the ncurses backend in tmux, and the design files hold the new records.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/image_editor/paint";

class ImageEditorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }
  std::string design_file(const std::string& name) const {
    return test::file_text(root + "/01/DEM/Data/" + name + ".dat");
  }

  test::TempDataRoot scratch;
  test::TempDataRoot work;
  std::string root = scratch.path() + "/root";
};

TEST_F(ImageEditorRun, APaintedLabelAndItemShowInTheNextRunHeadless) {
  ASSERT_EQ(design_file("ROW").find("Town again:"), std::string::npos);
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  // The rows keep their columns: the untouched ones as they were.
  const std::string rows = design_file("ROW");
  EXPECT_NE(rows.find("  Town again:"), std::string::npos);
  EXPECT_NE(rows.find("                              CUSTOMERS"), std::string::npos);
}

TEST_F(ImageEditorRun, APaintedLabelAndItemShowInTheNextRunOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
}

}  // namespace
}  // namespace vorn
