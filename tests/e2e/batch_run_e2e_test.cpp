// A batch run through the real program on a data root seeded from data/:
// VORN MENU, the demo's menu, option 7 "BATCH MENU" and its option 1
// RAISE BALANCE, an Action over the customers. Each customer's credit limit
// goes up by 100.00 and leaves a line in the run's action log, which comes
// on the screen through "CONSTRAIN ALOG ID" and "ACTION LOG" when the run
// ends. The case is the committed script of
// tests/e2e/screens/batch/raise_balance with its committed screens,
// headless and on the ncurses backend in a tmux pane; the customers are
// read back with vorn -e.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/raise_balance";
constexpr size_t kCustomerLength = 64;
constexpr size_t kCreditLimitAt = 50;

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  // The credit limits of the customers (4 packed bytes, two decimals), as
  // vorn -e unloads them.
  std::vector<std::string> credit_limits() const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/DM1/DEM/Data/CUSTOMER'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = test::file_text(flat + "/CUSTOMER");
    std::vector<std::string> limits;
    for (size_t at = 0; at + kCustomerLength < text.size(); at += kCustomerLength + 1)
      limits.push_back(text.substr(at + kCreditLimitAt, 4));
    return limits;
  }

  void expect_raised() const {
    const std::vector<std::string> limits = credit_limits();
    ASSERT_EQ(limits.size(), 10u);
    // As shipped 2500.00, 1200.00 and 3000.00: each 100.00 more.
    EXPECT_EQ(limits[0], std::string("\x02\x60\x00\x0C", 4));
    EXPECT_EQ(limits[1], std::string("\x01\x30\x00\x0C", 4));
    EXPECT_EQ(limits[2], std::string("\x03\x10\x00\x0C", 4));
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(BatchRun, RaiseBalanceRunsOverTheCustomersAndShowsItsActionLog) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string log = test::file_text(work.path() + "/headless/actual/screen.003");
  EXPECT_NE(log.find("Credit limit raised by 100.00"), std::string::npos) << log;
  expect_raised();
}

TEST_F(BatchRun, RaiseBalanceOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal",
                                                                "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_raised();
}

}  // namespace
}  // namespace vorn
