// A tagged query through the real program on a data root seeded from
// data/: VORN MENU, the demo's menu, its batch menu. Option 6 runs MARKED
// CUSTOMERS, a tagged Query: "SCAN" asks where its list starts ("SCAN KEY
// VALUE"), lists the customers, and the user marks the second and the
// fourth (X, then ENTER keeps the mark); leaving the list makes the marks
// the query's tags. Option 7 runs CUSTOMER REPORT over that query: the
// preview and the print file hold those two customers alone, without
// region groups (a tagged query has no sort), and the report's total is
// theirs. The case is the committed script of
// tests/e2e/screens/query/marked with its committed screens, headless and
// on the ncurses backend in a tmux pane.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"
#include "support/recording_printer.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/marked";
const std::string kPrintFile = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/marked_customers.prt";

class TaggedQueryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
    test::install_recording_printer(root, work.path() + "/bin");
  }

  std::string environment() const {
    return "VORNPATH=" + root + " PATH=" + work.path() + "/bin:/usr/bin:/bin PRINTED=" + printed();
  }
  std::string printed() const { return work.path() + "/printed"; }
  std::string received() const {
    test::wait_until([&] { return fs::exists(printed()); });
    return test::file_text(printed());
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(TaggedQueryRun, TheReportOfATaggedQueryHoldsTheMarkedCustomersAlone) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless TERM=vorn-test " + environment());
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string report = received();
  EXPECT_EQ(report, test::file_text(kPrintFile));
  EXPECT_NE(report.find("Charles Babbage"), std::string::npos) << report;
  EXPECT_NE(report.find("Grace Hopper"), std::string::npos) << report;
  EXPECT_EQ(report.find("Ada Lovelace"), std::string::npos) << report;
  EXPECT_EQ(report.find("Alan Turing"), std::string::npos) << report;
  // The report's total is theirs alone (1200.00 and 4500.00).
  EXPECT_NE(report.find("Total:        5700.00"), std::string::npos) << report;
}

TEST_F(TaggedQueryRun, TheSameOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r =
      test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal", environment());
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(received(), test::file_text(kPrintFile));
}

}  // namespace
}  // namespace vorn
