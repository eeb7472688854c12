// POSITION in an image's "Pre-display/Verify" with no test of the mode
// around it: in add mode it runs after the first entry group's ENTER and
// sends the cursor to an item of the next group. The real program on a
// root seeded from data/, with the demo's CUSTOMER statements replaced by
// tests/fixtures/position-unguarded (its POSITION to the account
// unguarded); CUSTOMERS adds a customer in two entry groups. What is typed
// in the second group goes into the account, where the cursor was sent,
// and the customer is added as typed. The committed screens are the same
// headless and on the ncurses backend in tmux.
#include <gtest/gtest.h>

#include <string>

#include "support/seeded_screen_case.h"

namespace vorn {
namespace {

const std::string kAdd = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/entry_group_position/add";

class EntryGroupPosition : public test::AddedFixtureScreenCase {
 protected:
  std::string added_fixture() const override { return "position-unguarded"; }

  void expect_added() const {
    const std::string customers = test::file_text(root + "/DM1/DEM/Data/CUSTOMER.dat");
    EXPECT_NE(customers.find("Niklaus Wirth"), std::string::npos);
    EXPECT_NE(customers.find("Zurich"), std::string::npos);
    EXPECT_NE(customers.find("NW1934"), std::string::npos);
  }
};

TEST_F(EntryGroupPosition, TypingInTheNextGroupGoesWhereTheCursorWasSentHeadless) {
  const test::ScreenCaseRun r = run_headless(kAdd);
  EXPECT_CASE_RAN_HEADLESS(r);
  expect_added();
}

TEST_F(EntryGroupPosition, TypingInTheNextGroupGoesWhereTheCursorWasSentOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kAdd);
  EXPECT_CASE_RAN_IN_TMUX(r);
  expect_added();
}

}  // namespace
}  // namespace vorn
