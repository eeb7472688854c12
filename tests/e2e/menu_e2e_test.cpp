// A menu through the real program: the application of tests/fixtures/menus
// (MAIN, whose hot key 1 starts the second menu and hot key 2 the
// Subroutine NOTE, which raises a warning), driven by the committed script
// of tests/e2e/screens/menu_fixture: the main menu, the second menu, back
// with END, the note's warning on the main menu, END and exit status 0.
// The same script gives the same screens headless, on the ncurses backend
// in a tmux pane, on a thin client whose host is the program on a socket it
// inherits, and on a thin client logged in through vornlisten. The session's
// user is ME1, the operating-system user, whose start process is MAIN.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/control_block.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/system_records.h"
#include "net/thin_client.h"
#include "net/wire_transport.h"
#include "platform/host_info.h"
#include "platform/process_spawn.h"
#include "platform/sockets.h"
#include "support/fork_child.h"
#include "support/program_run.h"
#include "support/running_listener.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "support/thin_client_env.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/menu_fixture";
const std::string kMainMenu = "-a=MNU -d=MNU -t=ME -p=MAIN";

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"menus"}, error)) << error;
    const std::vector<uint8_t> me = test::menu_user_record("ME1", effective_user_name(), "hunter2", "MNU", "MAIN");
    ASSERT_FALSE(me.empty());
    ASSERT_TRUE(test::seed_users(root, {me}));
  }
  std::string actual(const std::string& screen) const { return test::file_text(work.path() + "/actual/" + screen); }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(MenuRun, TheMenusHotKeysAndEndGiveTheCommittedScreens) {
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, kMainMenu, kCase, work.path(),
                                                      "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  // What the screens must show, in words: the second menu, the main menu
  // back, and the note's warning on it.
  EXPECT_NE(actual("screen.001").find("SECOND MENU"), std::string::npos);
  EXPECT_NE(actual("screen.002").find("MAIN MENU"), std::string::npos);
  EXPECT_NE(actual("screen.003").find("WARNING - "), std::string::npos);
  EXPECT_NE(actual("screen.003").find("The record was not found."), std::string::npos);
}

// Input that ends inside the second menu ends the run through the
// recovery levels of both menus: exit status 74, no internal error.
TEST_F(MenuRun, InputEndingInASecondMenuEndsTheRunWith74) {
  const std::string script = work.path() + "/short.scr";
  std::ofstream(script) << "1\n";
  const test::ProgramRun r =
      test::run_program("env", "VORN_TERMINAL=headless VORNPATH='" + root + "' TERM=vorn-test VORN_SCRIPT_IN='" + script +
                                   "' '" + VORN_BINARY + "' " + kMainMenu);
  EXPECT_EQ(r.status, 74) << r.err;
  EXPECT_NE(r.err.find("input has ended"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
}

// The same run in a tmux pane, on the ncurses backend.
TEST_F(MenuRun, OnTheNcursesBackendTheScreensAreTheSame) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string server = work.path() + "/tmux";
  fs::create_directories(server);
  const std::string tmux = test::tmux_command(server);
  const std::string pane = "cd " + test::sh_quote(work.path()) + " && LANG=C.UTF-8 VORNPATH=" + test::sh_quote(root) +
                           " VORN_SCRIPT_IN=" + test::sh_quote(kCase + "/run.scr") +
                           " VORN_TST_DIR=" + test::sh_quote(work.path()) + " " + VORN_BINARY + " " + kMainMenu +
                           "; echo exit=$?; exec sleep 600";
  test::shell(tmux + " new-session -d -x 80 -y 24 " + test::sh_quote(pane));
  std::string screen;
  for (int polls = 0; polls < 600 && screen.find("exit=") == std::string::npos; ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen = test::shell(tmux + " capture-pane -p");
  }
  test::shell(tmux + " kill-server 2>/dev/null");
  EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
}

// The same run on a thin client: the program is the host on a socket it
// inherits, the client runs here on the headless terminal.
TEST_F(MenuRun, OnAThinClientTheScreensAreTheSame) {
  test::fresh_engine();
  test::HeadlessClientSettings settings(work.path(), work.path() + "/client.log");
  setenv("VORN_SCRIPT_IN", (kCase + "/run.scr").c_str(), 1);
  setenv("VORN_TST_DIR", work.path().c_str(), 1);
  int fds[2];
  ASSERT_TRUE(socket_pair(fds));
  ASSERT_TRUE(socket_set_inherited(fds[1], true));
  const std::vector<std::string> args = {"env",           "VORN_TERMINAL=headless", "VORNPATH=" + root,
                                         "TERM=vorn-test", VORN_BINARY,             "-a=MNU",
                                         "-d=MNU",        "-t=ME",                 "-p=MAIN",
                                         "-f=" + std::to_string(fds[1])};
  const pid_t host = spawn_program("/usr/bin/env", args, true);
  ASSERT_GT(host, 0);
  socket_close(fds[1]);
  tmnet_init();
  const HostEnd end = cli_command_loop(fds[0]);
  cli_close(fds[0]);
  unsetenv("VORN_SCRIPT_IN");
  unsetenv("VORN_TST_DIR");
  EXPECT_EQ(test::wait_child(host), 0);
  EXPECT_TRUE(end.finished) << end.failure;
  EXPECT_EQ(end.finish.exit_code, 0);
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
  tm_close_window();
  tm_reset_input();
}

// The same run on a thin client that logs in through the listener, which
// starts the program on the connection: the user's start process is MAIN.
TEST_F(MenuRun, ThroughTheListenerTheScreensAreTheSame) {
  test::fresh_engine();
  test::HeadlessClientSettings settings(work.path(), work.path() + "/client.log");
  const std::string log = work.path() + "/listen.log";
  // The host in test mode too: its status line leaves the date out.
  test::RunningListener listener =
      test::start_vornlisten(root, VORN_BINARY, {"--login-timeout", "30"}, log,
                             {"VORN_TERMINAL=headless", "TERM=vorn-test", "VORN_TST_DIR=" + work.path() + "/host"});
  ASSERT_NE(listener.port, 0) << test::file_text(log);
  setenv("VORN_SCRIPT_IN", (kCase + "/run.scr").c_str(), 1);
  setenv("VORN_TST_DIR", work.path().c_str(), 1);
  const std::string port = std::to_string(listener.port);
  cli_set_login(effective_user_name().c_str(), "hunter2", "127.0.0.1", port.c_str(), 0);
  tmnet_init();
  EXPECT_TRUE(cli_run());
  unsetenv("VORN_SCRIPT_IN");
  unsetenv("VORN_TST_DIR");
  listener.stop();
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
  tm_close_window();
  tm_reset_input();
}

}  // namespace
}  // namespace vorn
