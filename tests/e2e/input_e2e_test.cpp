// The orders application (tests/fixtures/orders) through the real program:
// its menu MAIN, the subroutine MAKE FILES (hot key 3) that makes the
// customer file and writes the regions, the Input process CUSTOMERS (hot key 1) and the scrolling
// CUSTOMER LIST (hot key 2), each case driven by a committed script of
// tests/e2e/screens/input_fixture/<case> with its committed screens. Every
// case gives the same screens headless and on the ncurses backend in a
// tmux pane, and ends with exit status 0; the data files are read back
// with vorn -e. The session's user is ME1, the operating-system user.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host_info.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/input_fixture/";
const std::string kMainMenu = "-a=ORD -d=ORD -t=ME -p=MAIN";

// The lines of a flat file, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class OrdersRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"orders"}, error)) << error;
    const std::vector<uint8_t> me = test::menu_user_record("ME1", effective_user_name(), "hunter2", "ORD", "MAIN");
    ASSERT_FALSE(me.empty());
    ASSERT_TRUE(test::seed_users(root, {me}));
  }

  // The case's script through the program on the headless terminal: the
  // run ends with 0, reports no internal error and gives the committed
  // screens.
  void headless(const std::string& name) const {
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, kMainMenu, kCases + name, work.path() + "/" + name,
                                                        "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }

  // The case's script through the program in a tmux pane, on the ncurses
  // backend: the pane's last line says how the program ended.
  std::string on_terminal(const std::string& name) const {
    const std::string dir = work.path() + "/" + name;
    const std::string server = dir + "/tmux";
    fs::create_directories(server);
    const std::string tmux = test::tmux_command(server);
    const std::string pane = "cd " + test::sh_quote(dir) + " && LANG=C.UTF-8 VORNPATH=" + test::sh_quote(root) +
                             " VORN_SCRIPT_IN=" + test::sh_quote(kCases + name + "/run.scr") +
                             " VORN_TST_DIR=" + test::sh_quote(dir) + " " + VORN_BINARY + " " + kMainMenu +
                             "; echo exit=$?; exec sleep 600";
    test::shell(tmux + " new-session -d -x 80 -y 24 " + test::sh_quote(pane));
    std::string screen;
    test::wait_until([&] {
      screen = test::shell(tmux + " capture-pane -p");
      return screen.find("exit=") != std::string::npos;
    });
    test::shell(tmux + " kill-server 2>/dev/null");
    return screen;
  }

  std::string actual(const std::string& name, const std::string& screen) const {
    return test::file_text(work.path() + "/" + name + "/actual/" + screen);
  }

  // The records of a data file of database ORD, unloaded with vorn -e.
  std::vector<std::string> unload(const std::string& file) const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/ORD/ORD/Data/" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return lines_of(test::file_text(flat + "/" + file));
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// ---- the files

// Hot key 3 runs MAKE FILES, which makes CUSTOMER and REGIONS and writes
// the three regions; END on the menu ends the session.
TEST_F(OrdersRun, TheMenusSubroutineMakesTheFiles) {
  headless("files");
  EXPECT_NE(actual("files", "screen.000").find("ORDERS MENU"), std::string::npos);
  EXPECT_EQ(unload("REGIONS"), (std::vector<std::string>{"NONORTH               ", "SOSOUTH               ",
                                                          "WEWEST                "}));
  EXPECT_EQ(unload("CUSTOMER"), std::vector<std::string>{});
}


// ---- the customers

// The day of the clock as CCYYMMDD, the form of the customer file's day
// stamps.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[9];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

// One CUSTOMER record as its dictionary lays it out (66 bytes).
struct Customer {
  explicit Customer(const std::string& r) : record(r) {}
  unsigned number() const {
    return static_cast<unsigned char>(record[0]) | static_cast<unsigned char>(record[1]) << 8;
  }
  std::string at(size_t offset, size_t length) const { return record.substr(offset, length); }
  std::string name() const { return at(2, 20); }
  std::string region() const { return at(22, 2); }
  std::string account() const { return at(24, 6); }
  std::string credit_limit() const { return at(30, 4); }  // packed, two decimals
  std::string since() const { return at(34, 10); }
  std::string created_by() const { return at(44, 3); }
  std::string changed_by() const { return at(47, 3); }
  std::string created_on() const { return at(50, 8); }
  std::string changed_on() const { return at(58, 8); }
  std::string record;
};

// Hot key 1: CUSTOMERS adds customer 1 over its two entry groups (the
// region looked up: SOUTH) and customer 2, the next sequence number;
// changes customer 1's name; shows customer 2 in delete mode with its
// warning and deletes it with ACK DEL; END goes back to the menu, END ends
// the run. The customer file holds customer 1 as changed, stamped with the
// user and the day.
TEST_F(OrdersRun, CustomersAreAddedChangedAndDeleted) {
  const std::string day = today();
  headless("customers");
  // What the screens must show, in words: the lookup, the second number,
  // the change mode, the warning before the delete.
  EXPECT_NE(actual("customers", "screen.003").find("Region:  SO  SOUTH"), std::string::npos);
  EXPECT_NE(actual("customers", "screen.004").find("Number:  2"), std::string::npos);
  EXPECT_NE(actual("customers", "screen.008").find("MODE: CHG"), std::string::npos);
  EXPECT_NE(actual("customers", "screen.011").find("WARNING - Press ACK DEL to delete the record"),
            std::string::npos);
  EXPECT_NE(actual("customers", "screen.013").find("ORDERS MENU"), std::string::npos);

  const std::vector<std::string> records = unload("CUSTOMER");
  ASSERT_EQ(records.size(), 1u);
  const Customer c(records[0]);
  ASSERT_EQ(c.record.size(), 66u);
  EXPECT_EQ(c.number(), 1u);
  EXPECT_EQ(c.name(), "Ada King            ");
  EXPECT_EQ(c.region(), "SO");
  EXPECT_EQ(c.account(), "AB1234");
  EXPECT_EQ(c.credit_limit(), std::string("\x02\x50\x00\x0C", 4));
  EXPECT_EQ(c.since(), "01/02/2026");
  EXPECT_EQ(c.created_by(), "ME1");
  EXPECT_EQ(c.changed_by(), "ME1");
  // The day of the run (or the next one, when the run crossed midnight).
  const std::string after = today();
  EXPECT_TRUE(c.created_on() == day || c.created_on() == after) << c.created_on();
  EXPECT_TRUE(c.changed_on() == day || c.changed_on() == after) << c.changed_on();
}


// ---- the scrolling list

// Hot key 2 after three customers were added: CUSTOMER LIST reads them by
// itself and shows them one a row in its scrolling window; ENTER moves down
// a row, SCROLL UP and SCROLL DOWN scroll (the three rows fit, so the screen
// stays); one END goes back to the menu and the next ends the run (exit 0:
// the script holds no further key). The adds before the list attach an
// arb to the customer file from the add process's own arb, which goes with
// that process: the scroll keys and the end of the menu must still find
// the file's blocks sound.
TEST_F(OrdersRun, TheCustomerListShowsOneCustomerARow) {
  headless("list");
  const std::string list = actual("list", "screen.010");
  EXPECT_NE(list.find("  1      Ada Lovelace           SO"), std::string::npos) << list;
  EXPECT_NE(list.find("  2      Charles Babbage        NO"), std::string::npos) << list;
  EXPECT_NE(list.find("  3      Grace Hopper           WE"), std::string::npos) << list;
  EXPECT_NE(list.find("MODE: INQ"), std::string::npos) << list;
  // The screens as ENTER, SCROLL UP, SCROLL DOWN and the first END were
  // taken: the list; as the second END was taken: the menu.
  for (const char* screen : {"screen.011", "screen.012", "screen.013"})
    EXPECT_EQ(actual("list", screen), list) << screen;
  EXPECT_NE(actual("list", "screen.014").find("KEYMAP: MENU ENTRY"), std::string::npos);
  EXPECT_EQ(unload("CUSTOMER").size(), 3u);
}


// ---- typed values, their checks, messages and the lookup

// CUSTOMERS in add mode: a region that is not there is refused with its
// message, one that is there brings its name; an account against its
// mask, letters in the credit limit and the 31st of February are refused
// with their messages until mended; the customer is added; in inquire mode
// NEXT RECORD past the last customer warns.
TEST_F(OrdersRun, TypedValuesAreCheckedWithTheirMessages) {
  headless("checks");
  // What the screens must show, in words.
  const struct {
    const char* screen;
    const char* text;
  } shown[] = {
      {"screen.003", "ERROR - The record was not found."},
      {"screen.004", "Region:  SO  SOUTH"},
      {"screen.005", "ERROR - Enter a number. (MORE)"},
      {"screen.006", "ERROR - The value does not match the field's mask."},
      {"screen.007", "Number:  2"},
      {"screen.009", "MODE: INQ"},
      {"screen.010", "WARNING - There are no more records to show."},
  };
  for (const auto& s : shown) EXPECT_NE(actual("checks", s.screen).find(s.text), std::string::npos) << s.screen;
  const std::vector<std::string> records = unload("CUSTOMER");
  ASSERT_EQ(records.size(), 1u);
  const Customer c(records[0]);
  EXPECT_EQ(c.region(), "SO");
  EXPECT_EQ(c.account(), "AB1234");
  EXPECT_EQ(c.since(), "01/02/2026");
}


// ---- days whose year has a zero digit

// The start day's mask fills the century and the year with blanks, so
// 09121906, typed as "09/12/1906", shows as "09/12/19 6". That new look of
// the entered value, on an image that also shows a looked-up region name,
// is no reason to show the screen again: one ENTER adds each customer.
// Customer 1 is then shown in inquire mode with its day as kept.
TEST_F(OrdersRun, ADayThatShowsDifferentlyIsAddedWithOneEnter) {
  headless("days");
  EXPECT_NE(actual("days", "screen.003").find("Since:   09/12/1906"), std::string::npos);
  EXPECT_NE(actual("days", "screen.004").find("Number:  2"), std::string::npos);
  EXPECT_NE(actual("days", "screen.006").find("Number:  3"), std::string::npos);
  const std::string inquired = actual("days", "screen.008");
  EXPECT_NE(inquired.find("Since:   09/12/19 6"), std::string::npos) << inquired;
  EXPECT_NE(inquired.find("MODE: INQ"), std::string::npos) << inquired;

  const std::vector<std::string> records = unload("CUSTOMER");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Customer(records[0]).since(), "09/12/19 6");
  EXPECT_EQ(Customer(records[1]).since(), "01/02/20 1");
  EXPECT_EQ(Customer(records[1]).credit_limit(), std::string("\x00\x90\x00\x0C", 4));
}


// ---- on a terminal

// Each case in a tmux pane, on the ncurses backend: the same screens, exit
// status 0, and the customers the headless run leaves.
struct TerminalCase {
  const char* name;
  size_t customers;
};

class OrdersOnTerminal : public OrdersRun, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(OrdersOnTerminal, GivesTheSameScreens) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string name = GetParam().name;
  const std::string screen = on_terminal(name);
  EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  EXPECT_EQ(test::compare_snapshots(kCases + name + "/expect", work.path() + "/" + name + "/actual"), "");
  EXPECT_EQ(unload("CUSTOMER").size(), GetParam().customers);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrdersOnTerminal,
                         ::testing::Values(TerminalCase{"files", 0}, TerminalCase{"customers", 1},
                                           TerminalCase{"list", 3}, TerminalCase{"checks", 1},
                                           TerminalCase{"days", 2}),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorn
