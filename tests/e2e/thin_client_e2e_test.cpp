// A thin client and a host engine on a real connection: the host is a child
// program started with "-f=N" on the socket it inherits, the client runs in
// the test's own process on the headless terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "net/thin_client.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "platform/process_spawn.h"
#include "platform/sockets.h"
#include "support/fork_child.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "support/thin_client_env.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/show_probe";

struct Host {
  pid_t pid = -1;
  int fd = -1;  // the client's end
};

// Starts program as a host on one end of a socket pair, which it inherits.
Host start_host(const std::string& program, const std::string& root, const std::string& log,
                const std::string& more_env = "VORN_NET_LOG_MASK=3") {
  int fds[2];
  EXPECT_TRUE(socket_pair(fds));
  EXPECT_TRUE(socket_set_inherited(fds[1], true));
  const std::vector<std::string> args = {"env",    "VORN_TERMINAL=headless", "VORNPATH=" + root, "TERM=vorn-test",
                                         "VORN_NET_LOG=" + log, more_env, program, "-f=" + std::to_string(fds[1])};
  Host host;
  host.pid = spawn_program("/usr/bin/env", args, true);
  EXPECT_GT(host.pid, 0);
  socket_close(fds[1]);
  host.fd = fds[0];
  return host;
}

class ThinClientRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::seed_data_root(root.path()));
    test::fresh_engine();
    client_settings.emplace(work.path(), client_log);
  }
  // A failure's box waited for a key the empty queue did not have: the
  // input ended, which the next test must not find.
  void TearDown() override {
    tm_close_window();
    tm_reset_input();
  }

  test::TempDataRoot root, work;
  std::string client_log = work.path() + "/client.log", host_log = work.path() + "/host.log";
  std::optional<test::HeadlessClientSettings> client_settings;
};

// The order form of the show probe, driven by its committed script on the
// client, gives the committed screens of the local run; the host's end is
// FINISH with its exit code.
TEST_F(ThinClientRun, TheOrderFormShowsTheLocalRunsScreensOnTheClient) {
  setenv("VORN_SCRIPT_IN", (kCase + "/run.scr").c_str(), 1);
  setenv("VORN_TST_DIR", work.path().c_str(), 1);
  const Host host = start_host(SHOW_PROBE, root.path(), host_log);
  tmnet_init();
  const HostEnd end = cli_command_loop(host.fd);
  cli_close(host.fd);
  EXPECT_EQ(test::wait_child(host.pid), 0) << test::file_text(host_log);
  EXPECT_TRUE(end.finished) << end.failure;
  EXPECT_EQ(end.finish.exit_code, 0);
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
  const std::string trace = test::file_text(client_log);
  for (const char* command : {"INIT", "ATTACH", "KEYMAP", "UPDATE SCREEN", "UPDATE ATTRIBUTE", "SHOW"})
    EXPECT_NE(trace.find(std::string("cli_main: Command = ") + command + "\n"), std::string::npos) << command;
  EXPECT_NE(test::file_text(host_log).find("srv_show: Show function called"), std::string::npos);
}

// Header mode on both ends gives the same screens.
TEST_F(ThinClientRun, HeaderModeOnBothEndsWorksAlike) {
  setenv("VORN_NET_HEADERS", "1", 1);
  setenv("VORN_SCRIPT_IN", (kCase + "/run.scr").c_str(), 1);
  setenv("VORN_TST_DIR", work.path().c_str(), 1);
  const Host host = start_host(SHOW_PROBE, root.path(), host_log, "VORN_NET_HEADERS=1");
  tmnet_init();
  cli_command_loop(host.fd);
  cli_close(host.fd);
  EXPECT_EQ(test::wait_child(host.pid), 0);
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
}

// A client that goes away while the host waits for its answer ends the
// host's run: no engine is left behind without its terminal.
TEST_F(ThinClientRun, TheHostEndsWhenItsClientGoesAway) {
  const Host host = start_host(SHOW_PROBE, root.path(), host_log);
  // The client's part up to the first SHOW, by hand.
  tmnet_init();
  uint8_t type = 0;
  uint8_t buffer[64];
  ASSERT_TRUE(tmnet_recv_msg(host.fd, kMsgFlagged | kMsgAny, 0, &type));
  ASSERT_EQ(type, kMsgInit);
  ASSERT_TRUE(tmnet_recv_msg(host.fd, kMsgInit, 1, buffer));
  const uint8_t reply[2] = {0, 0};
  ASSERT_TRUE(tmnet_send_msg(host.fd, kMsgFlagged | kMsgReply, 2, reply));
  ASSERT_TRUE(tmnet_recv_msg(host.fd, kMsgFlagged | kMsgAny, 0, &type));
  ASSERT_EQ(type, kMsgAttach);
  ASSERT_TRUE(tmnet_send_pair(host.fd, 24, 80));
  ASSERT_TRUE(tmnet_send_pair(host.fd, 0, 0));
  ASSERT_TRUE(tmnet_send_pair(host.fd, 24, 80));
  ASSERT_TRUE(tmnet_recv_msg(host.fd, kMsgFlagged | kMsgAny, 0, &type));
  ASSERT_EQ(type, kMsgKeymap);
  socket_close(host.fd);
  EXPECT_EQ(test::wait_child(host.pid), 74);
  EXPECT_NE(test::file_text(host_log).find("the host run ends"), std::string::npos) << test::file_text(host_log);
}

// The program itself as a host: its window manager starts on the client's
// screen (INIT, ATTACH, the keymaps) before the session runs; the session
// shows the main menu on the client, and END there ends the host's run.
TEST_F(ThinClientRun, TheProgramStartsItsWindowManagerOnTheClient) {
  std::ofstream(work.path() + "/end.scr") << "#END\n";
  setenv("VORN_SCRIPT_IN", (work.path() + "/end.scr").c_str(), 1);
  setenv("VORN_TST_DIR", work.path().c_str(), 1);
  const Host host = start_host(VORN_BINARY, root.path(), host_log);
  tmnet_init();
  cli_command_loop(host.fd);
  cli_close(host.fd);
  EXPECT_EQ(test::wait_child(host.pid), 0) << test::file_text(host_log);
  const std::string trace = test::file_text(client_log);
  for (const char* command : {"INIT", "ATTACH", "KEYMAP"})
    EXPECT_NE(trace.find(std::string("cli_main: Command = ") + command + "\n"), std::string::npos) << trace;
  EXPECT_EQ(cli_desc().window_rows, 24u);
  EXPECT_EQ(std::string(cli_desc().term_type, 8), "vt320-k ");
  EXPECT_NE(test::file_text(work.path() + "/actual/screen.000").find("VORN MENU"), std::string::npos);
}

// A listener's answers: a rejected login ends the client with "Incorrect
// Login" and starts nothing.
TEST_F(ThinClientRun, ALoginIsSentAndARejectionEndsTheClient) {
  uint16_t port = 0;
  const int listener = socket_listen_loopback(&port);
  ASSERT_GE(listener, 0);
  const int pid = test::fork_child([&] {
    const int fd = socket_accept(listener);
    uint8_t login[kLoginSize];
    if (readn(fd, sizeof login, login) != sizeof login) return 2;
    const LoginRequest request = decode_login(login);
    uint8_t reply[kReplySize];
    encode_reply(false, reply);
    writen(fd, sizeof reply, reply);
    return request.user == "alice" && request.password == "s3cret" && request.remap ? 0 : 3;
  });
  socket_close(listener);
  cli_set_login("alice", "s3cret", "127.0.0.1", std::to_string(port).c_str(), 1);
  tmnet_init();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cli_run());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Incorrect Login"), std::string::npos);
  EXPECT_EQ(test::wait_child(pid), 0);
  EXPECT_NE(test::file_text(client_log).find("cli_main: Login Rejected by host."), std::string::npos);
  EXPECT_EQ(test::file_text(client_log).find("s3cret"), std::string::npos);
}

TEST_F(ThinClientRun, AnUnknownHostOrAClosedPortIsReported) {
  cli_set_login("alice", "pw", "no-such-host.invalid", "1", 0);
  tmnet_init();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cli_run());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Can't Resolve Hostname"), std::string::npos) << err;
  EXPECT_NE(err.find("Can't Connect to Host"), std::string::npos) << err;

  uint16_t port = 0;
  const int listener = socket_listen_loopback(&port);
  socket_close(listener);  // nobody listens there now
  cli_set_login("alice", "pw", "127.0.0.1", std::to_string(port).c_str(), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cli_run());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't Connect to Host"), std::string::npos);
}

}  // namespace
}  // namespace vorn
