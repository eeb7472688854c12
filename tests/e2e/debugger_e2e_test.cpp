// The debugger through the real program on the demo: with VORN_DB_TRAPS set,
// the TRAP at the end of the CUSTOMERS image statements
// (data/demo/statements.ilf) stops in the debugger. The committed script of
// tests/e2e/screens/debugger/customers looks up the customer's name there
// with Inquire, types a new one over it, steps and goes on; ENTER then
// writes the customer, which vorn -e reads back. The same script gives the
// same screens headless and on the ncurses backend in a tmux pane.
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

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/debugger/customers";

class DebuggerOnTheDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  std::string actual(const std::string& screen) const { return test::file_text(work.path() + "/actual/" + screen); }

  // Customer 9 as the file holds it after the run: the name typed in the
  // debugger, the rest as shipped.
  void expect_name_changed() const {
    const std::string customer = test::demo_customer(root, work.path(), 9);
    ASSERT_FALSE(customer.empty());
    EXPECT_EQ(customer.substr(0, 22), std::string("\x09\0", 2) + "Grace Hopper        ");
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(DebuggerOnTheDemo, ATrapStopsTheCustomerScreenAndAFieldEditIsWritten) {
  const test::ScreenCaseRun r = test::run_screen_case(
      VORN_BINARY, "", kCase, work.path(), "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test VORN_DB_TRAPS=1");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const struct {
    const char* screen;
    const char* text;
  } shown[] = {
      {"screen.004", "T     CUSTOMER                             1.  1.      0  Inp Before Show/Check"},
      {"screen.004", "\n      TRAP      "},
      {"screen.005", "\nDEM  CUSTOMER NAME          1   "},
      {"screen.006", "\nDEM  CUSTOMER NAME            1 Grace Hopper"},
      {"screen.007", "  Number:  9     Name: Grace Hopper"},
      {"screen.008", "\nDEM  CREDIT LIMIT             1 950.00"},
  };
  for (const auto& s : shown) {
    const std::string screen = actual(s.screen);
    EXPECT_NE(screen.find(s.text), std::string::npos) << s.screen << "\n" << screen;
  }
  expect_name_changed();
}

TEST_F(DebuggerOnTheDemo, TheSameScreensOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(
      VORN_BINARY, "", kCase, work.path(), "VORNPATH=" + test::sh_quote(root) + " VORN_DB_TRAPS=1");
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_name_changed();
}

}  // namespace
}  // namespace vorn
