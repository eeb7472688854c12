// A query read by a process that has a scope of its own, through the real
// program on a data root seeded from data/ and tests/fixtures/query-opener:
// VORN MENU, the demo's menu, option 7 the batch menu, where L starts
// CUSTOMER LIST read through the Query BY REGION and passed customer
// number 3 as a constant. The list shows customer 3 alone: the query takes
// only the records inside its opener's scope. (BY REGION puts customers of
// region EA first; a result narrowed only as it is read would end at the
// first of them, the customer numbers' order being past 3 there, and show
// nothing.) The case is the committed script of
// tests/e2e/screens/query/opener_scope with its committed screens,
// headless and on the ncurses backend in a tmux pane.
#include <gtest/gtest.h>

#include <string>

#include "support/seeded_screen_case.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/opener_scope";

class QueryOpenerScopeRun : public test::SeededScreenCase {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"query-opener"}, error)) << error;
  }
};

TEST_F(QueryOpenerScopeRun, TheListPassedACustomerNumberShowsThatCustomerAlone) {
  const test::ScreenCaseRun r = run_headless(kCase);
  EXPECT_CASE_RAN_HEADLESS(r);
  const std::string list = test::file_text(work.path() + "/headless/actual/screen.003");
  EXPECT_NE(list.find("Alan Turing"), std::string::npos) << list;
  for (const char* other : {"Ada Lovelace", "Charles Babbage", "Grace Hopper"})
    EXPECT_EQ(list.find(other), std::string::npos) << list;
}

TEST_F(QueryOpenerScopeRun, TheSameListOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kCase);
  EXPECT_CASE_RAN_IN_TMUX(r);
}

}  // namespace
}  // namespace vorn
