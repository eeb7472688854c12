// The debugger through the real program on the demo: with VORN_DB_TRAPS set,
// the TRAP at the end of the CUSTOMERS image statements
// (data/demo/statements.ilf) stops in the debugger. The committed script of
// tests/e2e/screens/debugger/customers looks up the customer's name there
// with Inquire, types a new one over it, steps and goes on; ENTER then
// writes the customer, which vorn -e reads back. The same script gives the
// same screens headless and on the ncurses backend in a tmux pane.
//
// The script of tests/e2e/screens/debugger/watch sets a watch on the
// customer's credit limit through "WATCH FIELD", lists it there again,
// looks at the process stack in "STACK (EDIT)", then changes the credit
// limit on the customer screen: "WATCH TRIGGER" names the field and the
// debugger stops.
//
// The script of tests/e2e/screens/debugger/watch_refused types a field the
// customer's process does not hold into "WATCH FIELD": its Pre-PCF Update
// code says so with an ERROR, which refuses the write, so the next "WATCH
// FIELD" lists no watch.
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

const std::string kCase =
    std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/debugger/customers";
const std::string kWatchCase =
    std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/debugger/watch";
const std::string kRefusedWatchCase =
    std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/debugger/watch_refused";

class DebuggerOnTheDemo : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  std::string actual(const std::string &screen) const {
    return test::file_text(work.path() + "/actual/" + screen);
  }

  // Customer 9 as the file holds it after the run: the name typed in the
  // debugger, the rest as shipped.
  void expect_name_changed() const {
    const std::string customer = test::demo_customer(root, work.path(), 9);
    ASSERT_FALSE(customer.empty());
    EXPECT_EQ(customer.substr(0, 24),
              std::string("\x09\0\0\0", 4) + "Grace Hopper        ");
  }

  // Customer 9's credit limit after the watch run: 1200.00 in seven packed
  // digits, as typed on the customer screen.
  void expect_credit_limit_changed() const {
    const std::string customer = test::demo_customer(root, work.path(), 9);
    ASSERT_FALSE(customer.empty());
    EXPECT_EQ(customer.substr(52, 4), std::string("\x01\x20\x00\x0C", 4));
  }

  struct Shown {
    const char *screen;
    const char *text;
  };
  // Runs a committed script headless with traps on: it ends with 0 and no
  // error report, gives the committed screens, and each text stands on its
  // screen.
  void run_headless(const std::string &case_dir,
                    std::initializer_list<Shown> shown) {
    const test::ScreenCaseRun r =
        test::run_screen_case(VORN_BINARY, "", case_dir, work.path(),
                              "VORN_TERMINAL=headless VORNPATH=" + root +
                                  " TERM=vorn-test VORN_DB_TRAPS=1");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos)
        << r.run.err;
    EXPECT_EQ(r.differences, "");
    for (const Shown &s : shown) {
      const std::string screen = actual(s.screen);
      EXPECT_NE(screen.find(s.text), std::string::npos) << s.screen << "\n"
                                                        << screen;
    }
  }

  // The same script in a tmux pane on the ncurses backend: the same screens.
  void run_in_tmux(const std::string &case_dir) {
    const test::TerminalCaseRun r = test::run_screen_case_in_tmux(
        VORN_BINARY, "", case_dir, work.path(),
        "VORNPATH=" + test::sh_quote(root) + " VORN_DB_TRAPS=1");
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(DebuggerOnTheDemo, ATrapStopsTheCustomerScreenAndAFieldEditIsWritten) {
  run_headless(
      kCase,
      {
          {"screen.004", "T     CUSTOMER                             1.  1.    "
                         "  0  Inp Before Show/Check"},
          {"screen.004", "\n      TRAP      "},
          {"screen.005", "\nDEM  CUSTOMER NAME          1   "},
          {"screen.006", "\nDEM  CUSTOMER NAME            1 Grace Hopper"},
          {"screen.007", "  Number:  9     Name: Grace Hopper"},
          {"screen.008", "\nDEM  CREDIT LIMIT             1 950.00"},
      });
  expect_name_changed();
}

TEST_F(DebuggerOnTheDemo, TheSameScreensOnTheTerminal) {
  if (!test::tmux_installed())
    GTEST_SKIP() << "tmux is not installed";
  run_in_tmux(kCase);
  expect_name_changed();
}

// The watch: WATCH FIELD takes the field typed (DBG_WATCH) and, run again,
// lists it from its WATCHES file (DBG_POPULATE_WATCH); STACK (EDIT) shows
// the debugged process and the menu that invoked it; the credit limit
// changed on the screen is found before the next instruction and WATCH
// TRIGGER shows its application, name and occurrence.
TEST_F(DebuggerOnTheDemo, AWatchedFieldThatChangesStopsTheDebugger) {
  run_headless(
      kWatchCase,
      {
          {"screen.005",
           "SET   Field:      DEM CREDIT LIMIT                  Occ 1"},
          {"screen.010",
           "SET   Field:      DEM CREDIT LIMIT                  Occ 1"},
          {"screen.012", "\n 1           DEM 01 2   CUSTOMER                   "
                         "     1           0"},
          {"screen.013", "\n 2           DEM 01 1   DEMO MENU                  "
                         "     1           1"},
          {"screen.016", "  Since:    A WATCHED FIELD CHANGED"},
          {"screen.016",
           "  OPTION 1  Field: DEM CREDIT LIMIT                   Occ 1"},
          {"screen.017", "      CUSTOMER                             1.  1.    "
                         "  0  Inp Before Show/Check"},
      });
  expect_credit_limit_changed();
}

TEST_F(DebuggerOnTheDemo, TheWatchScreensOnTheTerminal) {
  if (!test::tmux_installed())
    GTEST_SKIP() << "tmux is not installed";
  run_in_tmux(kWatchCase);
  expect_credit_limit_changed();
}

// A watch that cannot be set: the ERROR of WATCH FIELD's Pre-PCF Update
// code refuses the record, so the WATCHES file the next run fills from the
// watch list holds nothing and INQUIRE finds no record.
TEST_F(DebuggerOnTheDemo, AWatchThatCannotBeSetIsRefusedAndNotListed) {
  run_headless(
      kRefusedWatchCase,
      {
          {"screen.006", "ERROR - The process does not hold this field."},
          {"screen.010", "WARNING - There are no more records."},
      });
}

TEST_F(DebuggerOnTheDemo, TheRefusedWatchScreensOnTheTerminal) {
  if (!test::tmux_installed())
    GTEST_SKIP() << "tmux is not installed";
  run_in_tmux(kRefusedWatchCase);
}

} // namespace
} // namespace vorn
