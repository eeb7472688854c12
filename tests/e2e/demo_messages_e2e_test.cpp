// What the demo's screens tell the user, through the real program on a
// data root seeded from data/: a message names only keys that do what it
// says on that screen, and a key that does nothing there says so.
//
// Each case is a committed script of tests/e2e/screens/demo_messages/<case>
// with its committed screens, run headless and on the ncurses backend in a
// tmux pane; the customer file is read back with vorn -e.
//
// - delete_kept: CUSTOMER in delete mode names ACK DEL as the key that
//   deletes; ENTER keeps the customer and says that nothing was deleted;
//   the customer read again, ACK DEL deletes it.
// - scan_in_add: SCAN on the name of a customer being added, a field no
//   file supplies, says "SCAN is not possible here." as inquire mode does.
// - error_stop: the batch run RAISE BALANCE meets a credit limit that grows
//   too large for its field (tests/fixtures/credit-overflow); the error stop
//   names CANCEL, the one key that leaves it, and CANCEL stops the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_customers.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/demo_messages/";
const std::string kCustomerScreen = "-d=DM1 -a=DEM -t=I -p=CUSTOMER";
const std::string kBatchMenu = "-d=DM1 -a=DEM -t=M '-p=BATCH MENU'";
constexpr size_t kCustomerLength = test::kDemoCustomerLength;

class DemoMessages : public ::testing::Test {
 protected:
  void seed(const std::vector<std::string>& fixtures = {}) {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, fixtures, error)) << error;
  }

  // The case headless: its status, no error report, the committed screens.
  void headless(const std::string& name, const std::string& args, int status = 0) const {
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, args, kCases + name, work.path() + "/" + name,
                                                        "VORNPATH=" + root + " TERM=vorn-test");
    EXPECT_EQ(r.run.status, status) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }

  // The same case in a tmux pane on the ncurses backend.
  void on_terminal(const std::string& name, const std::string& args, int status = 0) const {
    const test::TerminalCaseRun r = test::run_screen_case_in_tmux(
        VORN_BINARY, args, kCases + name, work.path() + "/tmux-" + name, "VORNPATH=" + test::sh_quote(root));
    EXPECT_NE(r.pane.find("exit=" + std::to_string(status)), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
  }

  std::string screen(const std::string& name, const std::string& number) const {
    return test::file_text(work.path() + "/" + name + "/actual/screen." + number);
  }

  // The numbers of the customers the CUSTOMER file holds, in file order.
  std::vector<unsigned> customer_numbers() const {
    const std::string flat = work.path() + "/flat";
    const test::ProgramRun r = test::run_program(
        "sh", "-c " + test::sh_quote("mkdir -p '" + flat + "' && VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY +
                                     "' -e='" + root + "/DM1/DEM/Data/CUSTOMER'"));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string records = test::file_text(flat + "/CUSTOMER");
    std::vector<unsigned> numbers;
    for (size_t at = 0; at + kCustomerLength < records.size(); at += kCustomerLength + 1)
      numbers.push_back(static_cast<unsigned char>(records[at]) | static_cast<unsigned char>(records[at + 1]) << 8);
    return numbers;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

const std::vector<unsigned> kAllButThree = {1, 2, 4, 5, 6, 7, 8, 9, 10};

TEST_F(DemoMessages, InDeleteModeAckDelDeletesAndEnterKeepsTheCustomer) {
  seed();
  headless("delete_kept", kCustomerScreen);
  EXPECT_NE(screen("delete_kept", "002").find("WARNING - Press ACK DEL to delete the record, or ENTER to keep it."),
            std::string::npos)
      << screen("delete_kept", "002");
  EXPECT_NE(screen("delete_kept", "003").find("Nothing was deleted"), std::string::npos) << screen("delete_kept", "003");
  // ENTER deleted nothing: customer 3 is read again, and ACK DEL deletes it.
  EXPECT_NE(screen("delete_kept", "004").find("Name: Alan Turing"), std::string::npos) << screen("delete_kept", "004");
  EXPECT_EQ(customer_numbers(), kAllButThree);
}

TEST_F(DemoMessages, InDeleteModeOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  seed();
  on_terminal("delete_kept", kCustomerScreen);
  EXPECT_EQ(customer_numbers(), kAllButThree);
}

TEST_F(DemoMessages, ScanOnAFieldNoFileSuppliesIsRefusedInAddMode) {
  seed();
  headless("scan_in_add", kCustomerScreen);
  EXPECT_NE(screen("scan_in_add", "001").find("SCAN is not possible here."), std::string::npos)
      << screen("scan_in_add", "001");
}

TEST_F(DemoMessages, ScanInAddModeOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  seed();
  on_terminal("scan_in_add", kCustomerScreen);
}

TEST_F(DemoMessages, TheRunTimeErrorStopNamesTheKeyThatLeavesIt) {
  seed({"credit-overflow"});
  headless("error_stop", kBatchMenu);
  const std::string stop = screen("error_stop", "001");
  EXPECT_NE(stop.find("A number grew too large for its field."), std::string::npos) << stop;
  EXPECT_NE(stop.find("Press CANCEL to stop the process."), std::string::npos) << stop;
  EXPECT_EQ(stop.find("ENTER"), std::string::npos) << stop;
  EXPECT_NE(screen("error_stop", "003").find("BATCH MENU"), std::string::npos) << screen("error_stop", "003");
}

TEST_F(DemoMessages, TheRunTimeErrorStopOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  seed({"credit-overflow"});
  on_terminal("error_stop", kBatchMenu);
}

}  // namespace
}  // namespace vorn
