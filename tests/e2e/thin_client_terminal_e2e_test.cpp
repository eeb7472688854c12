// The thin client as a user meets it: the real program started with "-c" on
// a real terminal (the ncurses backend in a tmux pane), logging in through
// the real listener, which starts a host on the connection (the real
// engine, or the show probe's order form where a process screen is
// needed). What the user sees on the screen, the client's standard error,
// its exit status, the host's end in the listener's log and the profile
// the client keeps.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_info.h"
#include "platform/sockets.h"
#include "support/front_fixture.h"
#include "support/keymap_file_reader.h"
#include "support/running_listener.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn::test {
namespace {

constexpr const char* kLoginBox[] = {"Login Information", "Remote Host", "Server Port"};
constexpr const char* kFirstKeyRequest = "Press the following key";
constexpr const char* kTerminalOnly =
    "env -u VORN_TERMINAL -u VORN_KEY_FILE -u VORN_SCRIPT_IN -u VORN_SCRIPT_OUT -u VORN_TST_DIR -u VORN_NET_LOG "
    "-u VORN_NET_HEADERS -u VORN_KEYMAP";

class ClientOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(seed_data_root(root.path()));
    ASSERT_TRUE(seed_users(root.path(), {user_record("ME1", effective_user_name(), "hunter2")}));
  }
  void TearDown() override {
    if (!tmux.empty()) shell(tmux + " kill-server 2>/dev/null");
    listener.stop();
  }

  // The listener with program as the engine of every session; its sessions
  // take their keymap from xterm's default.
  void start_listener(const std::string& program) {
    listener = start_vornlisten(root.path(), program, {}, log_path, {"TERM=xterm", "LANG=C.UTF-8"});
    ASSERT_NE(listener.port, 0) << file_text(log_path);
  }

  // The thin client in a pane of a tmux server of its own (the last one's
  // may still be going away) with a fresh profile; after it the pane shows
  // its exit status.
  void start_client() {
    if (!tmux.empty()) shell(tmux + " kill-server 2>/dev/null");
    const std::string dir = work.path() + "/client" + std::to_string(++clients);
    std::filesystem::create_directory(dir);
    tmux = tmux_command(dir);
    std::filesystem::remove(ini);
    // The client has the terminal: none of the settings of a headless or
    // scripted run that another test of this process may have left.
    const std::string pane = "cd " + sh_quote(work.path()) + "; " + kTerminalOnly + " LANG=C.UTF-8 VORN_INI=" +
                             sh_quote(ini) + " " + sh_quote(VORN_BINARY) + " -c 2>" + sh_quote(client_err) +
                             "; echo exit=$?; exec sleep 600";
    shell(tmux + " new-session -d -x 80 -y 24 " + sh_quote(pane));
    ASSERT_TRUE(shows("Login Information")) << screen();
  }

  // Types the login into the client login dialog: the user, the password,
  // the host, the port (the listener's unless given) and, to redefine the
  // keyboard, F4.
  void log_in(bool remap, const std::string& port = "") {
    type(effective_user_name());
    keys("Tab");
    type("hunter2");
    keys("Tab");
    type("127.0.0.1");
    keys("Tab");
    type(port.empty() ? std::to_string(listener.port) : port);
    if (remap) keys("F4");
    keys("Enter");
  }

  std::string screen() { return shell(tmux + " capture-pane -p"); }
  void keys(const std::string& names) { shell(tmux + " send-keys " + names); }
  void type(const std::string& text) { shell(tmux + " send-keys -l " + sh_quote(text)); }
  bool shows(const std::string& text) {
    return wait_until([&] { return screen().find(text) != std::string::npos; });
  }
  // The client's exit status, once the pane shows it; -1 when it does not.
  int exit_status() {
    if (!shows("exit=")) return -1;
    const std::string s = screen();
    return std::atoi(s.c_str() + s.find("exit=") + 5);
  }
  bool login_box_left() {
    const std::string s = screen();
    for (const char* part : kLoginBox)
      if (s.find(part) != std::string::npos) return true;
    return false;
  }

  TempDataRoot root, work;
  int clients = 0;
  std::string tmux;  // the command of the current client's tmux server
  const std::string log_path = work.path() + "/listen.log";
  const std::string client_err = work.path() + "/client.err";
  const std::string ini = work.path() + "/vorn.ini";
  RunningListener listener;
};

// The host's first screen, a process's or the keyboard definition's,
// replaces the client login box whole.
TEST_F(ClientOnATerminal, TheLoginBoxIsGoneWhenTheHostsFirstScreenComes) {
  struct Case {
    const char* what;
    std::string program, first_screen;
    bool remap;
  };
  const Case cases[] = {{"a process screen", SHOW_PROBE, "ORDER", false},
                        {"the keyboard definition", VORN_BINARY, kFirstKeyRequest, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listener.stop();
    start_listener(c.program);
    start_client();
    log_in(c.remap);
    ASSERT_TRUE(shows(c.first_screen)) << screen();
    EXPECT_FALSE(login_box_left()) << screen();
  }
}

// The engine's menus through the client: a digit typed on the client's
// keyboard opens the menu entry of that number, on the main menu and on the
// demo's own menu; END goes back and ends the session, and the client with 0.
TEST_F(ClientOnATerminal, AMenuTakesTheDigitTypedOnTheClient) {
  start_listener(VORN_BINARY);
  start_client();
  log_in(false);
  ASSERT_TRUE(shows("VORN MENU")) << screen();
  keys("1");
  ASSERT_TRUE(shows("DEMO MENU")) << screen();
  keys("7");
  ASSERT_TRUE(shows("BATCH MENU")) << screen();
  for (const char* back : {"DEMO MENU", "VORN MENU"}) {
    keys("F2");
    ASSERT_TRUE(shows(back)) << screen();
  }
  keys("F2");
  EXPECT_EQ(exit_status(), 0) << screen() << file_text(client_err);
}

// The host is killed while its screen is up: the client notices at the
// next exchange (an option key), says so on its screen and, once the
// terminal is given back, on standard error, and ends with 1.
TEST_F(ClientOnATerminal, AHostKilledDuringAScreenIsAFailureTheUserIsToldOf) {
  start_listener(SHOW_PROBE);
  start_client();
  log_in(false);
  ASSERT_TRUE(shows("ORDER")) << screen();
  const pid_t host = newest_session(log_path);
  ASSERT_GT(host, 0) << file_text(log_path);
  ASSERT_EQ(kill(host, SIGKILL), 0);
  type("Smith");
  keys("Enter");
  ASSERT_TRUE(shows("The connection to the host was lost")) << screen();
  keys("Enter");
  EXPECT_EQ(exit_status(), 1) << screen();
  EXPECT_NE(file_text(client_err).find("Connection Lost: The connection to the host was lost"), std::string::npos)
      << file_text(client_err);
}

// The host is killed while the client's user defines the keyboard: every
// key and the "Y" are typed, nothing is written, and the user is told so on
// the screen and on standard error. The status is the keyboard
// definition's after a failure, 0: 1 would say the keymap was written.
TEST_F(ClientOnATerminal, AHostKilledDuringTheKeyboardDefinitionWritesNothingAndSaysSo) {
  start_listener(VORN_BINARY);
  start_client();
  log_in(true);
  ASSERT_TRUE(shows(kFirstKeyRequest)) << screen();
  const pid_t host = newest_session(log_path);
  ASSERT_GT(host, 0) << file_text(log_path);
  ASSERT_EQ(kill(host, SIGKILL), 0);
  // 37 different keys: 25 special ones, the ten digits, two more.
  for (const char* key : {"BSpace", "F1", "Enter", "Tab", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
                          "F11", "F12", "Up", "Right", "Down", "Left", "IC", "DC", "Home", "End", "PPage", "NPage",
                          "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "S-F1", "S-F2"})
    keys(key);
  ASSERT_TRUE(shows("Is it OK to Continue?")) << screen();
  keys("Y");
  ASSERT_TRUE(shows("The keymap was not written")) << screen();
  keys("Enter");
  EXPECT_EQ(exit_status(), 0) << screen();
  EXPECT_NE(file_text(client_err).find("The connection to the host was lost. The keymap was not written."),
            std::string::npos)
      << file_text(client_err);
  ASSERT_TRUE(start_file_manager_on_native_driver(root));
  EXPECT_TRUE(stored_keymap_records().empty());
}

// A host whose engine cannot start (here its data root has no MESSAGE
// file) ends the session at once: the client shows the host's exit code
// and its message, says it on standard error and ends with 1; the
// listener's log has the session's exit status.
TEST_F(ClientOnATerminal, AHostThatCannotStartSaysWhyOnTheClient) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
    if (entry.path().stem() == "MESSAGE") std::filesystem::remove(entry.path());
  start_listener(VORN_BINARY);
  start_client();
  log_in(false);
  ASSERT_TRUE(shows("The host ended the session with exit code 1.")) << screen();
  EXPECT_TRUE(shows("Unable to open System Administration files")) << screen();
  keys("Enter");
  EXPECT_EQ(exit_status(), 1) << screen();
  const std::string err = file_text(client_err);
  EXPECT_NE(err.find("Session Ended: The host ended the session with exit code 1."), std::string::npos) << err;
  EXPECT_NE(err.find("MESSAGE.dat is missing"), std::string::npos) << err;
  // The listener notes the end when it next collects its children.
  const std::string ended = "session process " + std::to_string(newest_session(log_path)) + " ended with status 1";
  EXPECT_TRUE(wait_until([&] { return file_text(log_path).find(ended) != std::string::npos; }))
      << file_text(log_path);
}

// The login dialog takes a port of 1 to 65535 only, and a host goes into
// the recent hosts of the profile only once it has taken a login.
TEST_F(ClientOnATerminal, TheLoginDialogChecksThePortAndKeepsOnlyAHostThatTookTheLogin) {
  start_listener(SHOW_PROBE);
  start_client();
  log_in(false, "127.0.0.1");
  ASSERT_TRUE(shows("The server port is a number from 1 to 65535")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Login Information")) << screen();

  // A port where nobody listens: the client cannot connect.
  uint16_t closed_port = 0;
  socket_close(socket_listen_loopback(&closed_port));
  keys("F3");
  log_in(false, std::to_string(closed_port));
  ASSERT_TRUE(shows("Can't Connect to Host")) << screen();
  keys("Enter");
  EXPECT_EQ(exit_status(), 1) << screen();
  EXPECT_EQ(file_text(ini).find("Recent Hosts"), std::string::npos) << file_text(ini);
  EXPECT_EQ(file_text(ini).find(std::to_string(closed_port)), std::string::npos) << file_text(ini);

  start_client();
  log_in(false);
  ASSERT_TRUE(shows("ORDER")) << screen();
  const std::string profile = file_text(ini);
  EXPECT_NE(profile.find("[Recent Hosts]\nHost 1=127.0.0.1\n"), std::string::npos) << profile;
  EXPECT_NE(profile.find("port=" + std::to_string(listener.port)), std::string::npos) << profile;
}

}  // namespace
}  // namespace vorn::test
