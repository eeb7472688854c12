// The statement editor as a designer reaches it: the real program started
// with no arguments on a data root seeded from data/, "VORN MENU" option 2
// (DESIGN MENU), option 1 (STATEMENTS OF A PROCESS), an event point of the
// demo's CUSTOMER process named and opened in the editor.
//
// "design": the cursor moved to the last statement and back, VIEW AUDIT
// INFO, END; nothing written.
// "change": a SET statement changed (the column of the item defined at run
// time) and another inserted (its width), END saving them and the process
// built again; then CUSTOMERS from the demo's menu shows the defined item
// where and as wide as the new statements say.
// "change-after-a-run", with CUSTOMER made resident (tests/fixtures/
// resident-customer): CUSTOMERS run first (its compiled form then stays
// cached for the run), then the column of the defined item changed in the
// editor and saved; CUSTOMERS again in the same session shows the item
// where the new statement says: the build after the save replaced the
// cached form.
// "xcopy": OPTION 6 on FIX TOWNS's record frame: END at once in "ILF
// EDITOR (XCOPY)" copies nothing; then the source named there (RAISE
// BALANCE), its statements 2 and 1 picked in the nested editor and put
// before FIX TOWNS's statement 1; END saves and builds, and the event point
// opened again holds the three.
//
// The committed screens are the same headless and on the ncurses backend
// in tmux.
#include <gtest/gtest.h>

#include <string>

#include "support/seeded_screen_case.h"

namespace vorn {
namespace {

const std::string kScreens = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/statement_editor/";
const std::string kDesign = kScreens + "design";
const std::string kChange = kScreens + "change";
const std::string kXcopy = kScreens + "xcopy";
const std::string kChangeAfterARun = kScreens + "change-after-a-run";

using StatementEditorRun = test::SeededScreenCase;

TEST_F(StatementEditorRun, FromTheMainMenuHeadless) {
  const std::string before = dem_file("STMT");
  const test::ScreenCaseRun r = run_headless(kDesign);
  EXPECT_CASE_RAN_HEADLESS(r);
  // END without a change wrote nothing.
  EXPECT_EQ(dem_file("STMT"), before);
}

TEST_F(StatementEditorRun, FromTheMainMenuOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kDesign);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

TEST_F(StatementEditorRun, AChangedAndAnInsertedStatementShowInTheNextRunHeadless) {
  const test::ScreenCaseRun r = run_headless(kChange);
  EXPECT_CASE_RAN_HEADLESS(r);
}

TEST_F(StatementEditorRun, AChangedAndAnInsertedStatementShowInTheNextRunOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kChange);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

class ResidentProcessEdit : public test::AddedFixtureScreenCase {
 protected:
  std::string added_fixture() const override { return "resident-customer"; }
};

TEST_F(ResidentProcessEdit, AChangeShowsInTheSameSessionAfterAnEarlierRunHeadless) {
  const test::ScreenCaseRun r = run_headless(kChangeAfterARun);
  EXPECT_CASE_RAN_HEADLESS(r);
}

TEST_F(ResidentProcessEdit, AChangeShowsInTheSameSessionAfterAnEarlierRunOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kChangeAfterARun);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

TEST_F(StatementEditorRun, StatementsCopiedFromAnotherProcessHeadless) {
  const std::string before = dem_file("STMT");
  const test::ScreenCaseRun r = run_headless(kXcopy);
  EXPECT_CASE_RAN_HEADLESS(r);
  EXPECT_NE(dem_file("STMT"), before);
}

TEST_F(StatementEditorRun, StatementsCopiedFromAnotherProcessOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kXcopy);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

}  // namespace
}  // namespace vorn
