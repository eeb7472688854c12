// The numbers of customers added on the demo's customer screen (CUSTOMERS,
// started straight from the command line), through the real program on a
// root seeded from data/. Add mode proposes the next free number; the
// record is stored under a number the numbering gives, never one it cannot
// give:
// - when the highest number is taken (tests/fixtures/customer-numbers-full
//   holds customer 999999) the screen says no number could be made, and
//   ENTER refuses the add until the user types a number (headless, with
//   committed screens, and in tmux on the ncurses backend);
// - when another session stored the number this one proposed, the add
//   takes the next free one and says so (two real sessions on one root,
//   each in a tmux window);
// - a number the user typed is never changed: one that is taken refuses
//   the add.
// The customer file is read back with vorn -e.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "customer_screen_panes.h"
#include "demo_customers.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::sh_quote;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/customer_numbers/";
constexpr char kCustomerScreen[] = "-d=DM1 -a=DEM -t=IN -p=CUSTOMER";

// A customer as its record stores it: the number (4 bytes, little-endian)
// and the name.
struct Customer {
  uint32_t number = 0;
  std::string name;
};

class CustomerNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, fixtures(), error)) << error;
  }
  virtual std::vector<std::string> fixtures() const { return {}; }

  // The case's script through the customer screen on the headless
  // terminal: a clean end and the committed screens.
  void headless(const std::string& name) const {
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, kCustomerScreen, kCases + name,
                                                        work.path() + "/" + name,
                                                        "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }

  // The customers in the file, unloaded with vorn -e.
  std::vector<Customer> customers() const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR=" + sh_quote(flat) + " " + sh_quote(VORN_BINARY) + " -e=" +
                   sh_quote(root + "/DM1/DEM/Data/CUSTOMER"));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = test::file_text(flat + "/CUSTOMER");
    EXPECT_EQ(text.size() % (test::kDemoCustomerLength + 1), 0u);
    std::vector<Customer> found;
    for (size_t at = 0; at + test::kDemoCustomerLength < text.size(); at += test::kDemoCustomerLength + 1) {
      Customer c;
      for (int i = 3; i >= 0; --i) c.number = c.number << 8 | static_cast<uint8_t>(text[at + i]);
      c.name = text.substr(at + 4, 20);
      c.name.erase(c.name.find_last_not_of(' ') + 1);
      found.push_back(c);
    }
    return found;
  }

  // The number of the customer of that name; 0 when there is none.
  uint32_t number_of(const std::string& name) const {
    for (const Customer& c : customers())
      if (c.name == name) return c.number;
    return 0;
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// ---- the numbering has run out

class NumberingFull : public CustomerNumbers {
 protected:
  std::vector<std::string> fixtures() const override { return {"customer-numbers-full"}; }

  // The file holds what the case added and nothing under number 0.
  void expect_typed_number_stored() const {
    const std::vector<Customer> all = customers();
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const Customer& c) { return c.number == 0; }));
    EXPECT_EQ(number_of("Typed Number"), 500u);
  }
};

TEST_F(NumberingFull, AnAddWithoutANumberIsRefusedUntilOneIsTyped) {
  headless("numbering_full");
  expect_typed_number_stored();
}

TEST_F(NumberingFull, OnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, kCustomerScreen, kCases + "numbering_full",
                                                                work.path() + "/tmux", "VORNPATH=" + sh_quote(root));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_typed_number_stored();
}

// ---- a typed number

TEST_F(CustomerNumbers, ATypedNumberThatIsTakenRefusesTheAdd) {
  headless("typed_number_taken");
  EXPECT_EQ(number_of("Typed Five"), 0u);
  EXPECT_EQ(number_of("Edsger Dijkstra"), 5u);
}

// ---- two sessions adding at once

// Two sessions of the customer screen on one root, each in a tmux window
// of its own on the ncurses backend.
class TwoSessions : public CustomerNumbers {
 protected:
  void SetUp() override {
    if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    CustomerNumbers::SetUp();
    panes = std::make_unique<test::CustomerScreenPanes>(work.path());
    for (const char* session : {"a", "b"}) panes->start(session, "VORNPATH=" + sh_quote(root));
  }
  void TearDown() override { panes.reset(); }

  std::string screen(const std::string& session) const { return panes->screen(session); }
  void keys(const std::string& session, const std::string& args) const { panes->keys(session, args); }
  bool shows(const std::string& session, const std::string& text) const { return panes->shows(session, text); }
  void add(const std::string& session, const std::string& name) const { panes->add(session, name); }

  std::unique_ptr<test::CustomerScreenPanes> panes;
};

// Both screens open in add mode and propose number 11. The first to press
// ENTER stores 11; the second is not refused: it stores the next free
// number, 12, and says so.
TEST_F(TwoSessions, TheSecondAddTakesTheNextFreeNumberAndSaysSo) {
  for (const char* s : {"a", "b"}) ASSERT_TRUE(shows(s, "Number:  11")) << screen(s);
  add("a", "First Session");
  ASSERT_TRUE(shows("a", "Number:  12")) << screen("a");
  add("b", "Second Session");
  ASSERT_TRUE(shows("b", "stored as number 12")) << screen("b");
  EXPECT_EQ(screen("b").find("exists already"), std::string::npos) << screen("b");
  for (const char* s : {"a", "b"}) {
    keys(s, "F2");
    EXPECT_TRUE(shows(s, "exit=0")) << screen(s);
  }
  EXPECT_EQ(number_of("First Session"), 11u);
  EXPECT_EQ(number_of("Second Session"), 12u);
}

}  // namespace
}  // namespace vorn
