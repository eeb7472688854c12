// The Query BY REGION through the real program on a data root seeded from
// data/: VORN MENU, the demo's menu, option 6. The query starts from its
// defaults: its selection line and sort field come out of its compiled
// process into the query files, and "QSLCT EDIT" and "QSORT EDIT" show
// them in turn before the query ends and the demo menu comes back. The
// case is the committed script of tests/e2e/screens/query/by_region with
// its committed screens, headless and on the ncurses backend in a tmux
// pane. The case tests/e2e/screens/query/region_moved changes a
// customer's region between two lists of demo menu key 8.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/by_region";
const std::string kEditCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/by_region_edit";
const std::string kMovedCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/query/region_moved";

class QueryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  // The case's script in a tmux pane on the ncurses backend: it ends
  // normally and shows the committed screens.
  void expect_same_on_the_terminal(const std::string& case_dir) {
    if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", case_dir, work.path() + "/terminal",
                                                                  "VORNPATH=" + test::sh_quote(root));
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
  }

  std::string screen(const std::string& dir, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/actual/screen.%03d", n);
    return test::file_text(dir + name);
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(QueryRun, ByRegionShowsItsSelectionAndSortFromTheDemoMenu) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path() + "/headless",
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string selection = test::file_text(work.path() + "/headless/actual/screen.002");
  EXPECT_NE(selection.find("CUSTOMER REGION"), std::string::npos) << selection;
}

TEST_F(QueryRun, ByRegionOnTheTerminal) { expect_same_on_the_terminal(kCase); }

TEST_F(QueryRun, ByRegionsSelectionAndSortChangedFromTheDemoMenuChangeTheCustomersItLists) {
  const std::string dir = work.path() + "/headless";
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kEditCase, dir,
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  // The refusals say why, and the line refused is added once its field is
  // typed again.
  EXPECT_NE(screen(dir, 7).find("There is no field CREDIT LIMT in the dictionary of DEM."), std::string::npos);
  EXPECT_NE(screen(dir, 11).find("expects a line number or a bracket here. (at the end)"), std::string::npos);
  EXPECT_NE(screen(dir, 12).find("A bracket is not closed (200000)."), std::string::npos);
  // Before: the customers with a region, EA first; after: region NO or a
  // credit limit over 1000, WE first.
  const std::string before = screen(dir, 2), after = screen(dir, 20);
  EXPECT_LT(before.find("Edsger Dijkstra"), before.find("Ada Lovelace"));
  EXPECT_EQ(after.find("Edsger Dijkstra"), std::string::npos) << after;
  EXPECT_LT(after.find("Donald Knuth"), after.find("Grace Hopper"));
  EXPECT_LT(after.find("Grace Hopper"), after.find("Alan Turing"));
}

TEST_F(QueryRun, ByRegionEditedOnTheTerminal) { expect_same_on_the_terminal(kEditCase); }

// The list of demo menu key 8 is in region order, which CUSTOMER's region
// key gives without a sort: a customer whose region changes between two
// lists stands in its new region's place the second time, with the same
// rows around it as a sort of the records would give.
TEST_F(QueryRun, ACustomerWhoseRegionChangedIsListedInItsNewRegion) {
  const std::string dir = work.path() + "/headless";
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kMovedCase, dir,
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string before = screen(dir, 2), after = screen(dir, 12);
  EXPECT_NE(before.find("\n  1      Ada Lovelace           SO   London"), std::string::npos) << before;
  EXPECT_LT(before.find("Frances Allen"), before.find("Ada Lovelace"));
  EXPECT_NE(after.find("\n  1      Ada Lovelace           EA   London"), std::string::npos) << after;
  EXPECT_LT(after.find("Ada Lovelace"), after.find("Edsger Dijkstra"));
  EXPECT_LT(after.find("Barbara Liskov"), after.find("Charles Babbage"));
}

TEST_F(QueryRun, ACustomerWhoseRegionChangedOnTheTerminal) { expect_same_on_the_terminal(kMovedCase); }

}  // namespace
}  // namespace vorn
