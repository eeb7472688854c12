// A site of two hosts on one PostgreSQL server, as docs/sql-server.md sets
// it up: the demo's CUSTOMER and ORDER point at SQL (SYSDIR fms_code 4 and
// a SYSDFLT settings record naming the data source, the server password
// taken from VORN_SQL_PASSWORDS), and two data roots are seeded by vornseed
// from the same sources. The first seed makes the tables and loads the
// demo's records into them; the second finds them there and keeps them.
// The server is a private cluster the test starts (tests/sql/sql_backends.h);
// the rows are read back on it with isql.
//
// Through the real program on both roots:
// - the customer report prints what it prints on native files;
// - a customer added on one root is read on the other;
// - both roots proposing the same next number: the second add takes the
//   next free one (the server refused the first as a duplicate key);
// - a customer held on one root is refused on the other ("locked by another
//   user") until its holder is killed;
// - the batch run on both at once raises every credit limit once per run;
// - a table dropped on the server is made again by RESTRUCTURE A FILE;
// - through two listeners (127.0.0.1 and 127.0.0.2, a root each) and a thin
//   client logged in to each: an add on one is read on the other, and a
//   customer held on one is refused on the other.
// The screens run in tmux on the ncurses backend where two must run side
// by side, headless with the committed screens of the native demo where
// one does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "customer_screen_panes.h"
#include "platform/host_info.h"
#include "sql/sql_backends.h"
#include "support/program_run.h"
#include "support/recording_printer.h"
#include "support/running_listener.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::sh_quote;

const std::string kScreens = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/";
const std::string kReportPrint = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/customer_report.prt";
// The status line's end while a customer is shown for a change (the pane's
// rows come without their trailing blanks).
constexpr char kChanging[] = "MODE: CHG\n";

// Replaces the first `from` in the file at path with `to`; false when it is
// not there.
bool edit_file(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = test::file_text(path);
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  std::ofstream(path) << text;
  return true;
}

class SqlSite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    backend = test::make_sql_backend("postgres", why);
    if (!backend) {
      if (why.rfind("FAIL", 0) == 0) FAIL() << why;
      GTEST_SKIP() << why;
    }
    write_sources();
    if (HasFatalFailure()) return;
    // Every engine of the site logs in as vorn_app with the password of
    // its user's line.
    passwords = work.path() + "/sql-passwords";
    std::ofstream(passwords) << effective_user_name() << ":" << backend->password() << "\n";
    chmod(passwords.c_str(), 0600);
  }

  // The installation's sources with the demo's customers and orders on the
  // server.
  void write_sources() {
    sources = work.path() + "/sources";
    fs::copy(std::string(VORN_SOURCE_DIR) + "/data", sources, fs::copy_options::recursive);
    for (const char* file : {"CUSTOMER", "ORDER"})
      ASSERT_TRUE(edit_file(sources + "/demo/sysdir.rec", std::string("appl = DEM\nname = ") + file + "\n",
                            std::string("appl = DEM\nname = ") + file + "\nfms_code = 4\nsettings_name = DEMO SQL\n"));
    std::ofstream(sources + "/demo/sysdflt.rec")
        << "file = SYSDFLT\n\nsettings_name = DEMO SQL\nfms_code = 4\nfms_group = \"dsn=" << backend->dsn()
        << ":login_name=" << backend->user() << ":login_pwd=$pwd($uname):\"\n";
  }

  std::string environment(const std::string& root) const {
    return "VORNPATH=" + sh_quote(root) + " VORN_SQL_PASSWORDS=" + sh_quote(passwords);
  }

  test::ProgramRun seed(const std::string& root) const {
    return test::run_program("env", environment(root) + " " + sh_quote(VORNSEED_BINARY) + " --data " +
                                        sh_quote(sources) + " " + sh_quote(root));
  }

  void seed_both() const {
    for (const std::string& root : {root1, root2}) {
      const test::ProgramRun r = seed(root);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
  }

  // For screens in tmux: skipped without it, else the server and both
  // roots seeded.
  void set_up_seeded_on_tmux() {
    if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    SqlSite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    seed_both();
  }

  // The rows of a select on the server, a line each, columns between "|".
  std::vector<std::string> rows(const std::string& select) const {
    const test::ProgramRun r = test::run_program_with_input(
        "isql", "-b -d'|' " + sh_quote(backend->dsn()) + " " + sh_quote(backend->user()) + " " +
                    sh_quote(backend->password()),
        select + "\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      line.erase(line.find_last_not_of(" \r") + 1);
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }

  std::vector<std::string> customers() const {
    return rows("select customer_number, customer_name, credit_limit from customer order by customer_number");
  }

  test::ScreenCaseRun headless(const std::string& root, const std::string& name, const std::string& dir,
                               const std::string& more = "") const {
    return test::run_screen_case(VORN_BINARY, "", kScreens + name, work.path() + "/" + dir,
                                 "VORN_TERMINAL=headless TERM=vorn-test " + environment(root) + " " + more);
  }

  std::unique_ptr<test::SqlBackend> backend;
  test::TempDataRoot scratch, work;
  const std::string root1 = scratch.path() + "/host1", root2 = scratch.path() + "/host2";
  std::string sources, passwords;
};

// The first seed makes the tables and loads the demo's records; the second
// root's seed keeps them (neither emptied nor loaded twice). The customer
// report, reached from the menus on the second root, prints what the
// native demo prints.
TEST_F(SqlSite, TheSecondRootKeepsTheTablesTheFirstSeedMadeAndTheReportPrintsAsOnNativeFiles) {
  const test::ProgramRun first = seed(root1);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::vector<std::string> seeded = customers();
  ASSERT_EQ(seeded.size(), 10u);
  EXPECT_EQ(seeded[0], "1|Ada Lovelace|2500.00");
  const size_t orders = rows("select order_customer, order_number from \"order\"").size();
  EXPECT_GT(orders, 0u);

  const test::ProgramRun second = seed(root2);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_NE((second.out + second.err).find("CUSTOMER (DEM 01 in DM1) is kept: its SQL table is there already"),
            std::string::npos)
      << second.out << second.err;
  EXPECT_EQ(customers(), seeded);
  EXPECT_EQ(rows("select order_customer, order_number from \"order\"").size(), orders);

  const std::string printed = work.path() + "/printed";
  test::install_recording_printer(root2, work.path() + "/bin");
  const test::ScreenCaseRun r = headless(root2, "demo/customer_report", "report",
                                         "PATH=" + sh_quote(work.path() + "/bin") + ":/usr/bin:/bin PRINTED=" + printed);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  test::wait_until([&] { return fs::exists(printed); });
  EXPECT_EQ(test::file_text(printed), test::file_text(kReportPrint));
}

// RAISE BALANCE started on both roots at once: every customer's credit
// limit is raised by each run, 200.00 in all; the runs' screens are those
// of the native demo.
TEST_F(SqlSite, TheBatchRunOnBothRootsAtOnceRaisesEveryCreditLimitOncePerRun) {
  seed_both();
  const std::vector<std::string> before = customers();
  ASSERT_EQ(before.size(), 10u);
  auto run = [&](const std::string& root, const std::string& dir) {
    return std::async(std::launch::async, [=, this] { return headless(root, "batch/raise_balance", dir); });
  };
  auto one = run(root1, "batch1"), two = run(root2, "batch2");
  for (const test::ScreenCaseRun& r : {one.get(), two.get()}) {
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }
  const std::vector<std::string> after = customers();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    const std::string limit_before = before[i].substr(before[i].rfind('|') + 1);
    const std::string limit_after = after[i].substr(after[i].rfind('|') + 1);
    EXPECT_DOUBLE_EQ(std::stod(limit_after), std::stod(limit_before) + 200.0) << before[i] << " -> " << after[i];
  }
}

// The customer screen started on each root at once, each adding 100
// customers under the numbers it proposes: both propose the same numbers
// over and over, and every add that the server refuses as a duplicate key
// takes the next free number. All 200 are stored, each once, none refused.
TEST_F(SqlSite, TwoRootsAddingAtOnceStoreEveryCustomerUnderANumberOfItsOwn) {
  seed_both();
  auto adds = [&](const std::string& host) {
    std::string script = "#!The customer screen opens in add mode; each add takes the number proposed.\n";
    for (int i = 1; i <= 100; ++i)
      script += host + " " + std::to_string(1000 + i).substr(1) +
                "\n#TAB\nSO\nLeeds\n#ENTER\nAB1234\n100.00\n#TAB\n01012026\n#ENTER\n";
    const std::string dir = work.path() + "/" + host;
    fs::create_directories(dir);
    std::ofstream(dir + "/run.scr") << script << "#END\n";
    return std::async(std::launch::async, [=, this] {
      return test::run_program("env", "VORN_TERMINAL=headless TERM=vorn-test VORN_SCRIPT_IN=" +
                                          sh_quote(dir + "/run.scr") + " VORN_TST_DIR=" + sh_quote(dir) + " " +
                                          environment(host == "first" ? root1 : root2) + " timeout 300 " +
                                          sh_quote(VORN_BINARY) + " " + test::CustomerScreenPanes::kArguments);
    });
  };
  auto one = adds("first"), two = adds("second");
  for (const test::ProgramRun& r : {one.get(), two.get()}) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  }
  const std::vector<std::string> all = rows("select customer_name from customer where customer_number > 10");
  EXPECT_EQ(all.size(), 200u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 200u);
  EXPECT_EQ(rows("select count(*) from customer where customer_name like 'first %'"), std::vector<std::string>{"100"});
  EXPECT_EQ(rows("select count(*) from customer where customer_name like 'second %'"),
            std::vector<std::string>{"100"});
}

// A table dropped on the server: RESTRUCTURE A FILE (DESIGN MENU option 4)
// on a root makes it again from the dictionary, empty, and says so; asked
// again, the structure has not changed.
TEST_F(SqlSite, RestructureMakesAMissingTableFromTheDictionary) {
  seed_both();
  rows("drop table \"order\"");
  const test::ScreenCaseRun r = headless(root1, "sql_site/restructure_missing_table", "restructure");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_EQ(rows("select count(*) from \"order\""), std::vector<std::string>{"0"});
}

// Two sessions of the customer screen, one on each root, each in a tmux
// window of its own on the ncurses backend.
class TwoHosts : public SqlSite {
 protected:
  void SetUp() override {
    set_up_seeded_on_tmux();
    if (IsSkipped() || HasFatalFailure()) return;
    panes = std::make_unique<test::CustomerScreenPanes>(work.path());
    panes->start("a", environment(root1));
    panes->start("b", environment(root2));
  }
  void TearDown() override { panes.reset(); }

  // CHANGE MODE, the customer's number and ENTER: the customer shown and
  // held for the change.
  void change(const std::string& session, const std::string& number) const {
    panes->keys(session, "S-F4");
    ASSERT_TRUE(panes->shows(session, "MODE: CHG/SEL")) << panes->screen(session);
    panes->type(session, number);
    panes->keys(session, "Enter");
  }

  std::unique_ptr<test::CustomerScreenPanes> panes;
};

// Both screens propose number 11. The first root's add stores it; the
// second root's add is refused by the server as a duplicate key, takes the
// next free number, 12, and says so; the second root then reads the
// customer the first added.
TEST_F(TwoHosts, AnAddOnOneRootIsReadOnTheOtherAndTheSameProposedNumberIsTakenAgain) {
  for (const char* s : {"a", "b"}) ASSERT_TRUE(panes->shows(s, "Number:  11")) << panes->screen(s);
  panes->add("a", "First Host");
  ASSERT_TRUE(panes->shows("a", "Number:  12")) << panes->screen("a");
  panes->add("b", "Second Host");
  ASSERT_TRUE(panes->shows("b", "stored as number 12")) << panes->screen("b");
  EXPECT_EQ(panes->screen("b").find("exists already"), std::string::npos) << panes->screen("b");
  const std::vector<std::string> all = customers();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[10], "11|First Host|100.00");
  EXPECT_EQ(all[11], "12|Second Host|100.00");

  panes->keys("b", "S-F3");  // INQUIRE MODE
  ASSERT_TRUE(panes->shows("b", "MODE: INQ/SEL")) << panes->screen("b");
  panes->type("b", "11");
  panes->keys("b", "Enter");
  EXPECT_TRUE(panes->shows("b", "First Host")) << panes->screen("b");
}

// A customer held for a change on the first root is refused on the second;
// once the holder's program is killed the server frees the row, and the
// second root holds and changes it.
TEST_F(TwoHosts, ARecordHeldOnOneRootIsRefusedOnTheOtherUntilItsHolderIsKilled) {
  change("a", "1");
  ASSERT_TRUE(panes->shows("a", kChanging)) << panes->screen("a");
  ASSERT_TRUE(panes->shows("a", "Ada Lovelace")) << panes->screen("a");
  change("b", "1");
  ASSERT_TRUE(panes->shows("b", "locked by another user")) << panes->screen("b");

  const pid_t holder = panes->program_in("a");
  ASSERT_GT(holder, 0);
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  ASSERT_TRUE(panes->shows("a", "exit=")) << panes->screen("a");
  // The refused session asks again (ENTER takes the error away, the next
  // ENTER asks for the number still typed) until the server has given the
  // killed session's row up.
  bool held = false;
  for (int attempt = 0; attempt < 20 && !held; ++attempt) {
    panes->keys("b", "Enter");
    ASSERT_TRUE(test::wait_until([&] { return panes->screen("b").find("locked by another") == std::string::npos; }))
        << panes->screen("b");
    panes->keys("b", "Enter");
    held = test::wait_until([&] {
      const std::string s = panes->screen("b");
      return s.find(kChanging) != std::string::npos || s.find("locked by another") != std::string::npos;
    }) && panes->screen("b").find(kChanging) != std::string::npos;
  }
  ASSERT_TRUE(held) << panes->screen("b");
  panes->keys("b", "Tab");  // from the account to the credit limit
  panes->type("b", "2600.00");
  panes->keys("b", "Enter");
  ASSERT_TRUE(panes->shows("b", "MODE: CHG/SEL")) << panes->screen("b");
  EXPECT_EQ(customers()[0], "1|Ada Lovelace|2600.00");
}

// The same site through two listeners, one on 127.0.0.1 serving the first
// root and one on 127.0.0.2 serving the second, with the thin client of a
// user logged in to each, on the customer screen from the menus.
class TwoListeners : public SqlSite {
 protected:
  void SetUp() override {
    set_up_seeded_on_tmux();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const std::string& root : {root1, root2})
      ASSERT_TRUE(test::seed_users(root, {test::user_record("ME1", effective_user_name(), "hunter2")}));
    const std::vector<std::string> env = {"TERM=xterm", "LANG=C.UTF-8", "VORN_SQL_PASSWORDS=" + passwords};
    listeners[0] = test::start_vornlisten(root1, VORN_BINARY, {}, work.path() + "/listen1.log", env);
    listeners[1] =
        test::start_vornlisten(root2, VORN_BINARY, {"--bind", "127.0.0.2"}, work.path() + "/listen2.log", env);
    for (const test::RunningListener& l : listeners) ASSERT_NE(l.port, 0);
    panes = std::make_unique<test::CustomerScreenPanes>(work.path());
    log_in("a", "127.0.0.1", listeners[0].port);
    log_in("b", "127.0.0.2", listeners[1].port);
  }
  void TearDown() override {
    panes.reset();
    for (test::RunningListener& l : listeners) l.stop();
  }

  // The client's login, then DEMO MENU 1: the customer screen.
  void log_in(const std::string& session, const std::string& host, uint16_t port) const {
    panes->start_client(session);
    ASSERT_TRUE(panes->shows(session, "Login Information")) << panes->screen(session);
    panes->type(session, effective_user_name());
    panes->keys(session, "Tab");
    panes->type(session, "hunter2");
    panes->keys(session, "Tab");
    panes->type(session, host);
    panes->keys(session, "Tab");
    panes->type(session, std::to_string(port));
    panes->keys(session, "Enter");
    ASSERT_TRUE(panes->shows(session, "VORN MENU")) << panes->screen(session);
    panes->keys(session, "1");
    ASSERT_TRUE(panes->shows(session, "DEMO MENU")) << panes->screen(session);
    panes->keys(session, "1");
    ASSERT_TRUE(panes->shows(session, "Number:  11")) << panes->screen(session);
  }

  test::RunningListener listeners[2];
  std::unique_ptr<test::CustomerScreenPanes> panes;
};

// A customer added through the first listener is read through the second;
// one held for a change through the second is refused through the first.
TEST_F(TwoListeners, AnAddOnOneIsReadOnTheOtherAndARecordHeldOnOneIsRefusedOnTheOther) {
  panes->add("a", "First Host");
  ASSERT_TRUE(panes->shows("a", "Number:  12")) << panes->screen("a");
  panes->keys("b", "S-F3");  // INQUIRE MODE
  ASSERT_TRUE(panes->shows("b", "MODE: INQ/SEL")) << panes->screen("b");
  panes->type("b", "11");
  panes->keys("b", "Enter");
  EXPECT_TRUE(panes->shows("b", "First Host")) << panes->screen("b");
  EXPECT_EQ(customers().at(10), "11|First Host|100.00");
  for (const char* log : {"/listen1.log", "/listen2.log"})
    EXPECT_NE(test::file_text(work.path() + log).find("login accepted for user " + effective_user_name()),
              std::string::npos)
        << log << ": each client logged in through its own listener";

  for (const char* s : {"b", "a"}) {
    panes->keys(s, "S-F4");  // CHANGE MODE
    ASSERT_TRUE(panes->shows(s, "MODE: CHG/SEL")) << panes->screen(s);
    panes->type(s, "1");
    panes->keys(s, "Enter");
  }
  EXPECT_TRUE(panes->shows("b", kChanging)) << panes->screen("b");
  EXPECT_TRUE(panes->shows("a", "locked by another user")) << panes->screen("a");
}

}  // namespace
}  // namespace vorn
