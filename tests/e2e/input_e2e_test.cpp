// The orders application (tests/fixtures/orders) through the real program:
// its menu MAIN, the subroutine MAKE FILES (hot key 3) that makes the
// customer file and writes the regions, the Input process CUSTOMERS (hot key 1) and the scrolling
// CUSTOMER LIST (hot key 2), each case driven by a committed script of
// tests/e2e/screens/input_fixture/<case> with its committed screens. Every
// case gives the same screens headless and on the ncurses backend in a
// tmux pane, and ends with exit status 0; the data files are read back
// with vorn -e. The session's user is ME1, the operating-system user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/system_records.h"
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    std::vector<uint8_t> me = test::user_record("ME1", effective_user_name(), "hunter2");
    ASSERT_FALSE(me.empty());
    put_text(me.data(), kUser.field("start_db"), "ORD");
    put_text(me.data(), kUser.field("start_appl"), "ORD");
    me[kUser.field("start_proc_type").offset] = kProcMenu;
    put_text(me.data(), kUser.field("start_proc"), "MAIN");
    ASSERT_TRUE(test::seed_users(root, {me}));
  }

  // The case's script through the program on the headless terminal.
  test::ScreenCaseRun headless(const std::string& name) const {
    return test::run_screen_case(VORN_BINARY, kMainMenu, kCases + name, work.path() + "/" + name,
                                 "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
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
    return read_file(work.path() + "/" + name + "/actual/" + screen);
  }

  // The records of a data file of database ORD, unloaded with vorn -e.
  std::vector<std::string> unload(const std::string& file) const {
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/ORD/ORD/Data/" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return lines_of(read_file(flat + "/" + file));
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// ---- the files

// Hot key 3 runs MAKE FILES, which makes CUSTOMER and REGIONS and writes
// the three regions; END on the menu ends the session.
TEST_F(OrdersRun, TheMenusSubroutineMakesTheFiles) {
  const test::ScreenCaseRun r = headless("files");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_NE(actual("files", "screen.000").find("ORDERS MENU"), std::string::npos);
  EXPECT_EQ(unload("REGIONS"), (std::vector<std::string>{"NONORTH               ", "SOSOUTH               ",
                                                          "WEWEST                "}));
  EXPECT_EQ(unload("CUSTOMER"), std::vector<std::string>{});
}

TEST_F(OrdersRun, TheFilesOnTheNcursesBackend) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string screen = on_terminal("files");
  EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  EXPECT_EQ(test::compare_snapshots(kCases + "files/expect", work.path() + "/files/actual"), "");
  EXPECT_EQ(unload("REGIONS").size(), 3u);
}

}  // namespace
}  // namespace vorn
