// The image editor as a designer reaches it: the real program started with
// no arguments on a data root seeded from data/, "VORN MENU" option 2
// (DESIGN MENU), option 2 (PAINT AN IMAGE), the demo's CUSTOMER image
// opened in the editor, a label typed on a blank row and an item added
// after it (the form asks for its field), END saving the image and the
// process built again; then CUSTOMERS run from the demo's menu shows the
// label and the item. The committed screens are the same headless and on
// the ncurses backend in tmux, and the design files hold the new records.
// "paint-after-a-run", with CUSTOMER made resident (tests/fixtures/
// resident-customer): CUSTOMERS run first, its compiled form then cached
// for the run; after the same painting, CUSTOMERS again in the same
// session shows the label and the item.
// An item whose field's display does not compile (a field of the fixture
// image-editor-conversion) is named with the reason on the editor's
// message line.
#include <gtest/gtest.h>

#include <string>

#include "support/seeded_screen_case.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/image_editor/paint";
const std::string kAfterARun = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/image_editor/paint-after-a-run";
const std::string kUnshown = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/image_editor/unshown";

using ImageEditorRun = test::SeededScreenCase;

TEST_F(ImageEditorRun, APaintedLabelAndItemShowInTheNextRunHeadless) {
  ASSERT_EQ(dem_file("ROW").find("Town again:"), std::string::npos);
  const test::ScreenCaseRun r = run_headless(kCase);
  EXPECT_CASE_RAN_HEADLESS(r);
  // The rows keep their columns: the untouched ones as they were.
  const std::string rows = dem_file("ROW");
  EXPECT_NE(rows.find("  Town again:"), std::string::npos);
  EXPECT_NE(rows.find("                              CUSTOMERS"), std::string::npos);
}

TEST_F(ImageEditorRun, APaintedLabelAndItemShowInTheNextRunOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kCase);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

class ResidentProcessPaint : public test::AddedFixtureScreenCase {
 protected:
  std::string added_fixture() const override { return "resident-customer"; }
};

TEST_F(ResidentProcessPaint, APaintedLabelShowsInTheSameSessionAfterAnEarlierRunHeadless) {
  const test::ScreenCaseRun r = run_headless(kAfterARun);
  EXPECT_CASE_RAN_HEADLESS(r);
}

TEST_F(ResidentProcessPaint, APaintedLabelShowsInTheSameSessionAfterAnEarlierRunOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kAfterARun);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

// DEM with a field whose display mask does not compile.
class UnshownItemRun : public test::SeededScreenCase {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"image-editor-conversion"}, error)) << error;
  }
};

// The new item of RANK SHOWN takes one cell, and the editor's message line
// names it and gives the conversion's reason; CANCEL keeps the design as
// it was.
TEST_F(UnshownItemRun, AnItemWhoseDisplayDoesNotCompileIsNamedWithItsReasonHeadless) {
  const std::string items = dem_file("ITEM");
  const test::ScreenCaseRun r = run_headless(kUnshown);
  EXPECT_CASE_RAN_HEADLESS(r);
  EXPECT_EQ(dem_file("ITEM"), items);
}

TEST_F(UnshownItemRun, AnItemWhoseDisplayDoesNotCompileIsNamedWithItsReasonOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kUnshown);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

}  // namespace
}  // namespace vorn
