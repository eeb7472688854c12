// The demo's customer report through the real program on a data root
// seeded from data/: option 4 of the demo's menu runs CUSTOMER REPORT, an
// Output process over the customers, whose print file goes through the
// shipped winprint to an lp of the test's own that copies what it gets.
// The copy equals the committed print file (two pages: heading, customers,
// footing with the page number), and the menu comes back as it was, the
// same headless and on the ncurses backend in tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/demo/customer_report";
const std::string kPrintFile = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/customer_report.prt";

class CustomerReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
    fs::copy_file(std::string(VORN_SOURCE_DIR) + "/data/winprint", root + "/winprint");
    fs::permissions(root + "/winprint", fs::perms::owner_all);
    fs::create_directories(work.path() + "/bin");
    const std::string lp = work.path() + "/bin/lp";
    std::ofstream(lp) << "#!/bin/sh\nfor a; do f=$a; done\ncp \"$f\" \"$PRINTED.tmp\" && mv \"$PRINTED.tmp\" \"$PRINTED\"\n";
    fs::permissions(lp, fs::perms::owner_all);
  }

  std::string environment() const {
    return "VORNPATH=" + root + " PATH=" + work.path() + "/bin:/usr/bin:/bin VORN_SYS_ERR_LOG=" +
           work.path() + "/sys.log PRINTED=" + printed();
  }

  std::string printed() const { return work.path() + "/printed"; }

  // The print file lp received, once winprint (which runs on by itself)
  // handed it over.
  std::string received() const {
    test::wait_until([&] { return fs::exists(printed()); });
    return test::file_text(printed());
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(CustomerReportRun, OptionFourPrintsTheReportThroughWinprintToLp) {
  const test::ScreenCaseRun r =
      test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/run", "VORN_TERMINAL=headless TERM=vorn-test " + environment());
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(received(), test::file_text(kPrintFile)) << test::file_text(work.path() + "/sys.log");
}

TEST_F(CustomerReportRun, OptionFourOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r =
      test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/tmux", environment());
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(received(), test::file_text(kPrintFile));
}

}  // namespace
}  // namespace vorn
