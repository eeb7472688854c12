// The system processes of "0LA" shipped in data/, through the real program
// on a root seeded from data/ and the fixtures runtime-first, file-opening
// and system-processes:
// - "ERROR MESSAGE" shows a real error: NEEDS ABSENT needs a file that is
//   not registered, and the window names the process, the file and both
//   texts; END leaves it.
// - "HELP", "HELP OPTION", "SET ENTRY ATTRIBUTES", "SELECT ACCESS PATH" and
//   "EM BUILD ERRORS" over their work files, which a subroutine of the
//   fixture fills as the engine does before it runs each one; the two that
//   take an answer run twice, the second run showing what the first kept.
// - The scan's prompts "SCAN SELECT FILE" (a line of the file list typed)
//   and "SCAN KEY VALUE" (a key value typed, shown again by a second run).
// Each case is a committed script of tests/e2e/screens/system_processes/
// with its committed screens, headless and in a tmux pane on the ncurses
// backend alike, and ends with exit status 0.
#include <gtest/gtest.h>

#include <string>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/system_processes/";

struct SystemCase {
  const char* name;   // the case's directory
  const char* start;  // the command line that starts the run
  const char* shown;  // a text its first screen shows
};

const SystemCase kSystemCases[] = {
    {"error_message", "-a=RTA -d=RTA -t=SU '-p=NEEDS ABSENT'",
     "ERROR - The file is not registered in the system directory."},
    {"help", "-a=RTA -d=RTA -t=SU '-p=SHOW HELP'", "Looked up in: RTA VISITS"},
    {"hot_keys", "-a=RTA -d=RTA -t=SU '-p=SHOW HOT KEYS'", "Key: 2  Starts: RTA FIRST"},
    {"attributes", "-a=RTA -d=RTA -t=SU '-p=SHOW ATTRIBUTES'", "ENTRY ATTRIBUTES"},
    {"paths", "-a=RTA -d=RTA -t=SU '-p=SHOW PATHS'", "3  Query"},
    {"build_errors", "-a=RTA -d=RTA -t=SU '-p=SHOW BUILD ERRORS'", "READ RTA NOWHERE"},
    {"scan_prompts", "-a=RTA -d=RTA -t=SU '-p=SHOW SCAN PROMPTS'", "2  VISIT TEXTS"},
};

class SystemProcessesRun : public ::testing::TestWithParam<SystemCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "file-opening", "system-processes"}, error))
        << error;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_P(SystemProcessesRun, Headless) {
  const SystemCase& c = GetParam();
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, c.start, kCases + c.name, work.path(),
                                                      "VORNPATH=" + test::sh_quote(root) + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_NE(test::file_text(work.path() + "/actual/screen.000").find(c.shown), std::string::npos);
}

TEST_P(SystemProcessesRun, OnATerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const SystemCase& c = GetParam();
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, c.start, kCases + c.name, work.path(),
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemProcessesRun, ::testing::ValuesIn(kSystemCases),
                         [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn
