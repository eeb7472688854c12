// The contact list with numbered towns (tests/fixtures/contacts-numeric)
// run as a user runs it: the real program on a root seeded with it, started
// on its Input process CONTACTS. The calls, typed as "012", come back as
// "12" before the contact is added, and typed over as "015" in change mode
// come back as "15" before it is stored (an item shown again after entry);
// the town is looked up by its number; a town number left at its default
// is not looked up at all. The same screens headless and on the ncurses
// backend in tmux.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/redisplay/calls";
const std::string kTownLeft = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/redisplay/town-left";
const std::string kContacts = "-a=CNT -d=CDB -t=IN -p=CONTACTS";

// The reads of TOWN a run's statistics file counts (opens, reads, ... path).
int town_reads(const std::string& stats) {
  std::istringstream lines(test::file_text(stats));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("/CNT/Data/TOWN") == std::string::npos) continue;
    std::istringstream fields(line);
    int opens = 0, reads = 0;
    fields >> opens >> reads;
    return reads;
  }
  return -1;
}

class RedisplayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"contacts-numeric"}, error)) << error;
  }
  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(RedisplayRun, TheCallsComeBackInTheirFormatHeadless) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, kContacts, kCase, work.path() + "/headless",
                                                      "VORNPATH=" + root + " VORN_TERMINAL=headless TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
}

TEST_F(RedisplayRun, TheCallsComeBackInTheirFormatOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun t = test::run_screen_case_in_tmux(VORN_BINARY, kContacts, kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(t.pane.find("exit=0"), std::string::npos) << t.pane;
  EXPECT_EQ(t.differences, "");
}

// The town's number left at its default (its previous value): the lookup,
// which compares its numeric key because the item asks it to, reads nothing
// and the contact is added; a lookup that read town 0 would refuse it.
TEST_F(RedisplayRun, AnUnchangedNumericTownIsNotLookedUpHeadless) {
  const std::string stats = work.path() + "/stats";
  const test::ScreenCaseRun r =
      test::run_screen_case(VORN_BINARY, kContacts, kTownLeft, work.path() + "/headless",
                            "VORNPATH=" + root + " VORN_TERMINAL=headless TERM=vorn-test VORN_UNIXIO_STATS=" + stats);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(town_reads(stats), 0);
}

TEST_F(RedisplayRun, AnUnchangedNumericTownIsNotLookedUpOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun t = test::run_screen_case_in_tmux(VORN_BINARY, kContacts, kTownLeft,
                                                                work.path() + "/terminal", "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(t.pane.find("exit=0"), std::string::npos) << t.pane;
  EXPECT_EQ(t.differences, "");
}

}  // namespace
}  // namespace vorn
