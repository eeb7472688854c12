// The demonstration application DEM 01 (database DM1) as a new user meets
// it: the real program started with no arguments on a data root seeded from
// data/, its main menu "VORN MENU", the demo's menu and Input processes.
// Each case is a committed script of tests/e2e/screens/demo/<case> with its
// committed screens, and gives the same screens headless, on the ncurses
// backend in a tmux pane, and through the listener and the thin client
// ("vorn -c"). The data files are read back with vorn -e.
//
// The root holds a test-only USER record (ME1, the operating-system user,
// with a password) so that the thin client can log in; nothing with a
// password is shipped in data/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_info.h"
#include "support/program_run.h"
#include "support/running_listener.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/demo/";
constexpr char kPassword[] = "hunter2";
constexpr char kOwnSettingsUnset[] =
    "-u VORNPATH -u VORN_TERMINAL -u VORN_KEY_FILE -u VORN_SCRIPT_IN -u VORN_SCRIPT_OUT -u VORN_TST_DIR "
    "-u VORN_KEYMAP -u VORN_INI";

// The records of a flat file of fixed-length records, each followed by a
// line feed (a binary field may itself hold the byte of a line feed).
std::vector<std::string> records_of(const std::string& text, size_t length) {
  std::vector<std::string> records;
  for (size_t at = 0; at + length < text.size(); at += length + 1) {
    EXPECT_EQ(text[at + length], '\n') << "record " << records.size();
    records.push_back(text.substr(at, length));
  }
  EXPECT_EQ(text.size() % (length + 1), 0u);
  return records;
}

// The snapshots of dir, in order.
std::vector<fs::path> screens_in(const fs::path& dir) {
  std::vector<fs::path> screens;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("screen.", 0) == 0) screens.push_back(e.path());
  std::sort(screens.begin(), screens.end());
  return screens;
}

std::string screen_name(size_t n) {
  std::string number = std::to_string(n);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return "screen." + number;
}

// ---- ./run.sh on a fresh clone

// A copy of the clone as a user has it after "git clone": run.sh itself,
// the data sources, and the engine and the seed tool already built (the
// set-up and the build are left to run.sh's own steps, which here do
// nothing, so that the test does not build).
fs::path fresh_clone(const fs::path& at) {
  const fs::path clone = at / "clone";
  fs::create_directories(clone / "scripts");
  fs::create_directories(clone / "build");
  fs::copy_file(fs::path(VORN_SOURCE_DIR) / "run.sh", clone / "run.sh");
  for (const char* step : {"install-deps.sh", "build.sh"}) {
    std::ofstream(clone / "scripts" / step) << "#!/bin/sh\nexit 0\n";
    fs::permissions(clone / "scripts" / step, fs::perms::owner_all);
  }
  fs::create_symlink(VORN_BINARY, clone / "build/vorn");
  fs::create_symlink(VORNSEED_BINARY, clone / "build/vornseed");
  fs::copy(fs::path(VORN_SOURCE_DIR) / "data", clone / "data", fs::copy_options::recursive);
  return clone;
}

// ./run.sh with no arguments and no VORNPATH in a tmux pane on the ncurses
// backend, as a user starts it in a fresh clone; keys go in with send-keys
// as a keyboard types them.
class FreshCloneRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    clone = fresh_clone(scratch.path());
    tmux = test::tmux_command(scratch.path());
    // The pane has none of the settings of a scripted or headless run that
    // the test's own environment may hold, and a profile of its own.
    const std::string pane = "cd " + test::sh_quote(scratch.path()) + " && env " + kOwnSettingsUnset +
                             " LANG=C.UTF-8 VORN_INI=" + test::sh_quote(scratch.path() + "/vorn.ini") + " " +
                             test::sh_quote((clone / "run.sh").string()) + "; echo exit=$?; exec sleep 600";
    test::shell(tmux + " new-session -d -x 80 -y 24 " + test::sh_quote(pane));
  }
  void TearDown() override {
    if (!tmux.empty()) test::shell(tmux + " kill-server 2>/dev/null");
  }

  std::string screen() const { return test::shell(tmux + " capture-pane -p"); }
  void keys(const std::string& names) const { test::shell(tmux + " send-keys " + names); }
  void type(const std::string& text) const { test::shell(tmux + " send-keys -l " + test::sh_quote(text)); }
  // Waits until the screen shows every text; false when it never does.
  bool shows(std::initializer_list<std::string> texts) const {
    return test::wait_until([&] {
      const std::string s = screen();
      return std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return s.find(t) != std::string::npos; });
    });
  }
  int exit_status() const {
    if (!shows({"exit="})) return -1;
    const std::string s = screen();
    return std::atoi(s.c_str() + s.find("exit=") + 5);
  }

  test::TempDataRoot scratch;
  fs::path clone;
  std::string tmux;
};

// It seeds build/data from data/ and the engine shows "VORN MENU"; END (F2
// on the PC keymap) ends the run with 0.
TEST_F(FreshCloneRun, ShowsTheMainMenu) {
  ASSERT_TRUE(shows({"VORN MENU"})) << screen();
  keys("F2");
  EXPECT_EQ(exit_status(), 0) << screen();
  EXPECT_TRUE(fs::exists(clone / "build/data/0SA/Data/USER.dat")) << "run.sh seeds the clone's build/data";
}

// The picture of the customer screen in README.md, a row a line without the
// four blanks of its indent.
std::vector<std::string> readme_picture() {
  const std::string readme = test::file_text(std::string(VORN_SOURCE_DIR) + "/README.md");
  std::vector<std::string> rows;
  size_t at = readme.find("\n                                  CUSTOMERS\n");
  if (at == std::string::npos) return rows;
  for (++at; rows.size() < 24; ++at) {
    const size_t end = readme.find('\n', at);
    const std::string line = readme.substr(at, end - at);
    rows.push_back(line.size() > 4 ? line.substr(4) : "");
    at = end;
  }
  return rows;
}

// The rows of a screen, the day and time of the status line put as README
// shows them.
std::vector<std::string> rows_of(const std::string& screen) {
  static const std::regex clock("[A-Z][a-z]{2} [0-9]{1,2}(st|nd|rd|th), [0-9]{1,2}:[0-9]{2} [ap]m");
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; rows.size() < 24 && std::getline(in, row);) {
    row = std::regex_replace(row, clock, "Dec 17th, 11:53 am");
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  return rows;
}

// The README's demo walk typed key by key on the PC keymap: a menu takes
// the digit typed; the customer added as README says it (a full field
// moves on by itself) looks as its picture shows and is added; the mode
// keys change and delete it (ACK DEL); the demo's batch menu takes its
// digit too; END back out ends the run with 0.
TEST_F(FreshCloneRun, TheReadmeDemoWalkTypedKeyByKey) {
  ASSERT_TRUE(shows({"VORN MENU"})) << screen();
  keys("1");
  ASSERT_TRUE(shows({"DEMO MENU"})) << screen();
  keys("1");
  ASSERT_TRUE(shows({"CUSTOMERS", "Number:  11", "MODE: ADD"})) << screen();
  type("Niklaus Wirth");
  keys("Tab");
  type("SO");
  type("Zurich");
  keys("Enter");
  ASSERT_TRUE(shows({"Region:  SO  South", "City:    Zurich"})) << screen();
  type("NW1934");
  type("1500.00");
  keys("Tab");
  type("15021934");
  ASSERT_TRUE(shows({"Since:   15/02/1934"})) << screen();
  const std::vector<std::string> picture = readme_picture();
  ASSERT_EQ(picture.size(), 24u);
  EXPECT_EQ(rows_of(screen()), picture);
  keys("Enter");
  ASSERT_TRUE(shows({"Number:  12"})) << screen();

  keys("S-F4");  // CHANGE MODE
  ASSERT_TRUE(shows({"MODE: CHG/SEL"})) << screen();
  type("11");
  keys("Enter");
  ASSERT_TRUE(shows({"Name: Niklaus Wirth", "MODE: CHG"})) << screen();
  keys("Tab");  // from the account to the credit limit
  type("2000.00");
  keys("Enter");
  ASSERT_TRUE(shows({"MODE: CHG/SEL"})) << screen();
  keys("S-F2");  // DELETE MODE
  ASSERT_TRUE(shows({"MODE: DEL/SEL"})) << screen();
  type("11");
  keys("Enter");
  ASSERT_TRUE(shows({"Credit limit:  2000.00", "MODE: DEL"})) << screen();
  keys("F4 S-F2");  // ACK DEL
  ASSERT_TRUE(test::wait_until([&] { return screen().find("Niklaus Wirth") == std::string::npos; })) << screen();
  keys("S-F3");  // INQUIRE MODE
  ASSERT_TRUE(shows({"MODE: INQ/SEL"})) << screen();
  type("11");
  keys("Enter");
  ASSERT_TRUE(shows({"The record was not found."})) << screen();

  keys("F2");
  ASSERT_TRUE(shows({"DEMO MENU"})) << screen();
  keys("7");
  ASSERT_TRUE(shows({"BATCH MENU"})) << screen();
  keys("F2");
  ASSERT_TRUE(shows({"DEMO MENU"})) << screen();
  keys("F2");
  ASSERT_TRUE(shows({"VORN MENU"})) << screen();
  keys("F2");
  EXPECT_EQ(exit_status(), 0) << screen();
}

// ---- the demo's cases

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
    ASSERT_TRUE(test::seed_users(root, {test::user_record("ME1", effective_user_name(), kPassword)}));
  }

  // The case's script through the program, started with no arguments, on
  // the headless terminal: the run ends with 0, reports no internal error
  // and gives the committed screens.
  void headless(const std::string& name) const {
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCases + name, work.path() + "/" + name,
                                                        "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }

  // The case's script through the program in a tmux pane, on the ncurses
  // backend: the same screens, and the pane's last line says the run ended
  // with 0.
  void on_terminal(const std::string& name) const {
    const std::string dir = work.path() + "/" + name;
    const test::TerminalCaseRun r =
        test::run_screen_case_in_tmux(VORN_BINARY, "", kCases + name, dir, "VORNPATH=" + test::sh_quote(root));
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
  }

  // The case's script through the thin client: "vorn -c" on the headless
  // terminal logs in through its login dialog (the first lines of its
  // script) to the listener on 127.0.0.1, which starts the engine on the
  // connection. The screens after the login are the case's committed
  // screens; the client ends with 0 and the listener logs the session's
  // end with 0.
  void through_client(const std::string& name) const {
    const std::string dir = work.path() + "/client-" + name;
    fs::create_directories(dir);
    const std::string log = dir + "/listen.log";
    // The host runs as a scripted run does (VORN_TST_DIR): no clock on its
    // status line.
    fs::create_directories(dir + "/host");
    test::RunningListener listener = test::start_vornlisten(
        root, VORN_BINARY, {}, log, {"VORN_TERMINAL=headless", "TERM=vorn-test", "VORN_TST_DIR=" + dir + "/host"});
    ASSERT_NE(listener.port, 0) << test::file_text(log);
    // The login dialog's fields: user, password (from the environment,
    // never in the script), host, port.
    const std::string script = dir + "/run.scr";
    std::ofstream(script) << effective_user_name() << "\n#TAB\n#$VORN_SCRIPT_HIDDEN_1\n#TAB\n127.0.0.1\n#TAB\n"
                          << listener.port << "\n#ENTER\n"
                          << test::file_text(kCases + name + "/run.scr");
    // The client reads the option names of its script from the root's
    // token file.
    const test::ProgramRun r = test::run_program(
        "env", "-u VORN_SCRIPT_OUT VORN_TERMINAL=headless TERM=vorn-test VORNPATH=" + test::sh_quote(root) +
                   " VORN_INI=" + test::sh_quote(dir + "/vorn.ini") + " VORN_SCRIPT_HIDDEN_1=" + kPassword +
                   " VORN_SCRIPT_IN=" + test::sh_quote(script) + " VORN_TST_DIR=" + test::sh_quote(dir) + " timeout " +
                   std::to_string(test::kScreenCaseTimeout) + " " + VORN_BINARY + " -c");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string listened;
    test::wait_until([&] { return (listened = test::file_text(log)).find(" ended with status ") != std::string::npos; });
    listener.stop();
    EXPECT_NE(listened.find(" ended with status 0\n"), std::string::npos) << listened;
    // The dialog's screens first, then the session's, numbered afresh.
    const std::string session = dir + "/session";
    fs::create_directories(session);
    size_t n = 0;
    for (const fs::path& screen : screens_in(dir + "/actual"))
      if (n > 0 || test::file_text(screen).find("Login Information") == std::string::npos)
        fs::copy_file(screen, session + "/" + screen_name(n++));
    EXPECT_EQ(test::compare_snapshots(kCases + name + "/expect", session), "");
  }

  // The records (length bytes each) of a data file of database DM1,
  // unloaded with vorn -e.
  std::vector<std::string> unload(const std::string& file, size_t length) const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/DM1/DEM/Data/" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return records_of(test::file_text(flat + "/" + file), length);
  }

  // The files hold the shipped records and what the walk-through added:
  // customer 11 and its first order.
  void expect_walkthrough_records() const {
    const std::vector<std::string> customers = unload("CUSTOMER", 66);
    ASSERT_EQ(customers.size(), 11u);
    // Number (4-byte binary), name, region, city, account, credit limit
    // (packed, two decimals), the day the customer started.
    EXPECT_EQ(customers.back(), std::string("\x0B\0\0\0", 4) + "Niklaus Wirth       " + "SO" +
                                    "Zurich              " + "NW1934" + std::string("\x01\x50\x00\x0C", 4) +
                                    "15/02/1934");
    const std::vector<std::string> orders = unload("ORDER", 46);
    ASSERT_EQ(orders.size(), 6u);
    // Customer (4-byte binary) and order number (2-byte binary), day, item,
    // quantity (binary), amount (packed, two decimals).
    EXPECT_EQ(orders.back(), std::string("\x0B\0\0\0\x01\0", 6) + "14/12/2026" + "Compiler manual         " +
                                 std::string("\x03\0", 2) + std::string("\x00\x08\x97\x0C", 4));
  }

  // A screen of the case's headless run.
  std::string actual(const std::string& name, const std::string& screen) const {
    return test::file_text(work.path() + "/" + name + "/actual/" + screen);
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// The main menu alone: the program with no arguments shows "VORN MENU";
// END ends the run.
TEST_F(DemoRun, TheProgramWithNoArgumentsShowsTheMainMenu) {
  headless("main_menu");
  EXPECT_NE(actual("main_menu", "screen.000").find("VORN MENU"), std::string::npos);
}

TEST_F(DemoRun, TheMainMenuOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  on_terminal("main_menu");
}

TEST_F(DemoRun, TheMainMenuThroughTheThinClient) { through_client("main_menu"); }

// ---- the walk-through

// VORN MENU, the demo's menu, CUSTOMERS: a customer added over its two
// entry groups, with HELP on the region item (the HELP service process,
// which names the REGION lookup) and the region looked up; the customer
// found again in inquire mode and OPTION 1 opening ORDERS for it, where an
// order is added; back to the menu, CUSTOMER LIST scrolled; END back to
// VORN MENU and END ends the run with 0. The data files hold the new
// customer and order.
TEST_F(DemoRun, TheWalkThroughAddsACustomerAndAnOrder) {
  headless("walkthrough");
  // What the screens must show, in words.
  const struct {
    const char* screen;
    const char* text;
  } shown[] = {
      {"screen.000", "VORN MENU"},
      {"screen.001", "DEMO MENU"},
      {"screen.002", "Number:  11    Name: Niklaus Wirth"},
      {"screen.003", "Looked up in: DEM REGION"},
      {"screen.004", "City:    Zurich"},
      {"screen.005", "Region:  SO  South"},
      {"screen.006", "Number:  12"},
      {"screen.008", "MODE: INQ"},
      {"screen.009", "Customer:  11"},
      {"screen.011", "Account: NW1934  Credit limit:  1500.00"},
      {"screen.013", "  1      Ada Lovelace"},
      {"screen.015", "  7      Donald Knuth"},
      {"screen.017", "DEMO MENU"},
      {"screen.018", "VORN MENU"},
  };
  for (const auto& s : shown) EXPECT_NE(actual("walkthrough", s.screen).find(s.text), std::string::npos) << s.screen;
  // The help's window is gone once END left it.
  EXPECT_EQ(actual("walkthrough", "screen.004").find("HELP ON THE ITEM"), std::string::npos);
  expect_walkthrough_records();
}

TEST_F(DemoRun, TheWalkThroughOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  on_terminal("walkthrough");
  expect_walkthrough_records();
}

TEST_F(DemoRun, TheWalkThroughThroughTheThinClient) {
  through_client("walkthrough");
  expect_walkthrough_records();
}

}  // namespace
}  // namespace vorn
