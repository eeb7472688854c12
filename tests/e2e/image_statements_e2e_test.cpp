// The image statements through the real program on the demo: CUSTOMERS
// (data/demo/statements.ilf) shows a customer's low credit limit bright,
// defines an item that echoes the customer's name and starts the cursor on
// the account. The committed script of
// tests/e2e/screens/image_statements/customers gives the same screens
// headless and on the ncurses backend in a tmux pane; the customer changed
// through the placed cursor is read back with vorn -e.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "demo_customers.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/image_statements/customers";

class ImageStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  // A screen of the headless run.
  std::string actual(const std::string& screen) const { return test::file_text(work.path() + "/actual/" + screen); }

  // Customer 9 as the file holds it after the run: the account typed where
  // POSITION left the cursor, the rest as shipped.
  void expect_account_changed() const {
    const std::string customer = test::demo_customer(root, work.path(), 9);
    ASSERT_FALSE(customer.empty());
    EXPECT_EQ(customer.substr(0, 24), std::string("\x09\0\0\0", 4) + "John Backus         ");
    EXPECT_EQ(customer.substr(46, 6), "JB1925");
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// Customer 5 (credit limit 800.00) in inquire mode: the defined item
// echoes the name on row 11; NEXT RECORD shows customer 6 with its own
// name there (the item of customer 5 taken off, no overlap refused); in
// change mode the cursor starts on the account of customer 9, where the
// typed reference goes, and ENTER keeps it.
TEST_F(ImageStatements, TheCustomerScreenRunsItsImageStatements) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCase, work.path(),
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const struct {
    const char* screen;
    const char* text;
  } shown[] = {
      {"screen.004", "\n           Edsger Dijkstra     "},
      {"screen.005", "\n           Barbara Liskov      "},
      {"screen.007", "  Account: JB1925  Credit limit:  950.00"},
      {"screen.007", "\n           John Backus         "},
  };
  for (const auto& s : shown) {
    const std::string screen = actual(s.screen);
    EXPECT_NE(screen.find(s.text), std::string::npos) << s.screen << "\n" << screen;
  }
  expect_account_changed();
}

TEST_F(ImageStatements, TheSameScreensOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r =
      test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path(), "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_account_changed();
}

}  // namespace
}  // namespace vorn
