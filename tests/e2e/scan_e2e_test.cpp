// The SCAN key through the real program on the demo seeded from data/:
// "SCAN" runs SCAN LIST over the screen of the field's process, which sets
// the scan up, lists the records and hands the chosen one back.
//
// The committed script of tests/e2e/screens/scan/region scans CUSTOMERS'
// region field (looked up in REGION, and a key of CUSTOMERS too): "SCAN
// SELECT FILE" asks which of the two files to scan and the script picks the
// regions; "SCAN KEY VALUE" asks where the list starts; from "N" the list
// shows three regions and END leaves it with the field blank; from "Z"
// the list is empty, under its headings all the same; scanned again from
// the start, the third line chosen gives the field SO, and the customer
// added then keeps it. The script of tests/e2e/screens/scan/customer scans
// the customer number in inquire mode: the customers listed by number, each
// with its region (the key's other field) and its name, the chosen one is
// read into the screen.
// The same scripts give the same screens headless and on the ncurses
// backend in a tmux pane. Over the list stand its headings: each column's
// heading lines and an underline. The script of tests/e2e/screens/scan/long
// scans a file of 230 customers: the list shows 200 lines at first and
// reads on as the user scrolls past them.
#include <gtest/gtest.h>

#include <string>

#include "demo_customers.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/scan/";

class ScanOnTheDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
  }

  std::string screen(const std::string& name) const { return test::file_text(work.path() + "/actual/" + name); }

  // A committed script headless: it ends with 0 and no error report and
  // gives the committed screens.
  void run_headless(const std::string& name) {
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCases + name, work.path(),
                                                        "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }

  // The same script in a tmux pane on the ncurses backend.
  void run_in_tmux(const std::string& name) {
    const test::TerminalCaseRun r =
        test::run_screen_case_in_tmux(VORN_BINARY, "", kCases + name, work.path(), "VORNPATH=" + test::sh_quote(root));
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
  }

  // Customer 11's region as the CUSTOMER file holds it after the run.
  void expect_new_customer_in_south() const {
    const std::string customer = test::demo_customer(root, work.path(), 11);
    ASSERT_FALSE(customer.empty());
    EXPECT_EQ(customer.substr(4, 13), "Niklaus Wirth");
    EXPECT_EQ(customer.substr(24, 2), "SO");
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(ScanOnTheDemo, TheRegionsAreListedFromTheKeyValueAndTheChosenOneFillsTheField) {
  run_headless("region");
  // Two files supply the region: CUSTOMERS through its region key and the
  // regions themselves; the first scan asks which, the later ones keep it.
  EXPECT_NE(screen("screen.003").find("SELECT A FILE TO SCAN"), std::string::npos) << screen("screen.003");
  EXPECT_NE(screen("screen.003").find("\n   2  SALES REGIONS "), std::string::npos) << screen("screen.003");
  // From "N" the list starts at NO; from a blank key at the first region,
  // each code with its name; the field stays blank until a line is chosen.
  EXPECT_NE(screen("screen.004").find("Key:   DEM REGION CODE"), std::string::npos) << screen("screen.004");
  EXPECT_NE(screen("screen.005").find("\n0 NO           North"), std::string::npos) << screen("screen.005");
  EXPECT_EQ(screen("screen.005").find(" EA "), std::string::npos) << screen("screen.005");
  EXPECT_NE(screen("screen.006").find("  Region:     "), std::string::npos) << screen("screen.006");
  // The headings come from the region file's fields, not from a line read:
  // they stand over a list with no line.
  const std::string empty = screen("screen.008");
  EXPECT_NE(empty.find("\n  REGION CODE_ REGION NAME_ "), std::string::npos) << empty;
  EXPECT_NE(empty.find("\n  ============ ===================="), std::string::npos) << empty;
  EXPECT_EQ(empty.find("\n0 "), std::string::npos) << empty;
  EXPECT_NE(screen("screen.011").find("\n0 EA           East"), std::string::npos) << screen("screen.011");
  EXPECT_NE(screen("screen.014").find("  Region:  SO  "), std::string::npos) << screen("screen.014");
  expect_new_customer_in_south();
}

TEST_F(ScanOnTheDemo, TheRegionScreensOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  run_in_tmux("region");
  expect_new_customer_in_south();
}

TEST_F(ScanOnTheDemo, TheCustomersAreListedByNumberAndTheChosenOneIsRead) {
  run_headless("customer");
  EXPECT_NE(screen("screen.004").find("\n0 3                NO      Alan Turing"), std::string::npos) << screen("screen.004");
  EXPECT_NE(screen("screen.006").find("  Number:  2     Name: Charles Babbage"), std::string::npos)
      << screen("screen.006");
  EXPECT_NE(screen("screen.006").find("MODE: INQ"), std::string::npos) << screen("screen.006");
}

TEST_F(ScanOnTheDemo, TheCustomerScreensOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  run_in_tmux("customer");
}

// A root with 230 customers (tests/fixtures/scan-long): more than the 200
// lines a page of the list holds.
class ScanOfALongList : public ScanOnTheDemo {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"scan-long"}, error)) << error;
  }
};

// The list reads its next page when the user scrolls to the last line
// read so far: Page Down goes on past line 200 to the last customer, and a
// line of the second page is chosen like any other.
TEST_F(ScanOfALongList, ScrollingPastThe200thLineListsTheRest) {
  run_headless("long");
  EXPECT_NE(screen("screen.029").find("\n0 201                      Customer 201"), std::string::npos) << screen("screen.029");
  EXPECT_NE(screen("screen.032").find("\n0 230                      Customer 230"), std::string::npos) << screen("screen.032");
  EXPECT_NE(screen("screen.034").find("  Number:  225   Name: Customer 225"), std::string::npos) << screen("screen.034");
}

TEST_F(ScanOfALongList, TheLongListOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  run_in_tmux("long");
}

// SCAN started on its own has no field to scan: it ends at once, without a
// screen and without an error.
TEST_F(ScanOnTheDemo, ScanWithoutAFieldEndsAtOnce) {
  const test::ProgramRun r =
      test::run_program("env", "VORN_TERMINAL=headless VORNPATH=" + test::sh_quote(root) + " TERM=vorn-test '" +
                                   VORN_BINARY + "' -a=0LA -t=SU -p=SCAN");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorn
