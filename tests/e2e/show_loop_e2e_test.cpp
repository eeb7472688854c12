// Whole runs of the window manager: the order form of the show probe driven
// by its committed script to its committed screens, and the two ways a run
// ends without a keymap for its terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/show_probe";

TEST(ShowLoopRun, TheOrderFormReplaysToItsCommittedScreens) {
  test::TempDataRoot root, work;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  const test::ScreenCaseRun r =
      test::run_screen_case(SHOW_PROBE, "", kCase, work.path(), "VORNPATH=" + root.path() + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  // The refused number: the message on the message line, and the answer
  // of the corrected one.
  const std::string second = test::file_text(work.path() + "/actual/screen.001");
  EXPECT_NE(second.find("\nERROR - Enter a number. "), std::string::npos) << second;
  EXPECT_NE(test::file_text(work.path() + "/actual/screen.002").find("Saved 1: Smith x 12 at 250"),
            std::string::npos);
  // The report in the error window, over the form, answered with ENTER.
  const std::string report = test::file_text(work.path() + "/actual/screen.005");
  EXPECT_NE(report.find("MODULE: PROBE.1"), std::string::npos) << report;
  EXPECT_NE(report.find("a report while the form is up"), std::string::npos) << report;
  EXPECT_NE(test::file_text(work.path() + "/actual/screen.006").find("|Reported"), std::string::npos);
}

// A terminal type without default keymaps: the program's start-up refuses
// it (exit code 1); a child session starts without one and reads its keys
// plainly, so with no input it ends as any run whose input ends (74).
TEST(ShowLoopRun, AMissingKeymapEndsTheRun) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  const std::string env = "env VORN_TERMINAL=headless VORNPATH=" + root.path() + " TERM=no-such-tt ";
  const test::ProgramRun start = test::run_program("env", env.substr(4) + VORN_BINARY);
  EXPECT_EQ(start.status, 1) << start.err;
  EXPECT_NE(start.err.find("Can't find a keymap for this terminal/user\n\t(keymap \"no-such-tt\": define one with "
                           "vorn -k, or name another with VORN_KEYMAP or -m=, such as xterm)"),
            std::string::npos)
      << start.err;
  // The name it suggests takes a seeded keymap; END answers the first
  // screen.
  const std::string script = root.path() + "/end.scr", shots = root.path() + "/shots";
  std::ofstream(script) << "#END\n";
  const test::ProgramRun other = test::run_program(
      "env", env.substr(4) + "VORN_KEYMAP=xterm VORN_SCRIPT_IN=" + script + " VORN_TST_DIR=" + shots + " " VORN_BINARY);
  EXPECT_EQ(other.err.find("Can't find a keymap"), std::string::npos) << other.err;
  // The whole start-up ran to the main menu, which END ends.
  EXPECT_EQ(other.status, 0) << other.err;
  const std::string menu = test::file_text(shots + "/actual/screen.000");
  EXPECT_NE(menu.find("VORN MENU"), std::string::npos) << menu;

  const test::ProgramRun child = test::run_program("env", env.substr(4) + "SHOW_PROBE_CHILD=1 " SHOW_PROBE);
  EXPECT_EQ(child.status, 74) << child.err;
  EXPECT_EQ(child.err.find("Keymap Missing"), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("input has ended"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace vorn
