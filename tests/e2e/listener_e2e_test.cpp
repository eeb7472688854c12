// The thin client's listener over real sockets on 127.0.0.1: logins checked
// against a real USER file, the engine (a stand-in program that reports what
// it was given) started on the accepted connection, refusals, the time limit
// for the LOGIN block, the bound on sessions, and the log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/user_passwords.h"
#include "session/startup.h"
#include "net/remap_client.h"
#include "net/thin_client.h"
#include "net/wire_transport.h"
#include "platform/host_info.h"
#include "support/front_fixture.h"
#include "support/keymap_file_reader.h"
#include "support/program_run.h"
#include "support/running_listener.h"
#include "support/seam_guard.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "support/thin_client_env.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"

namespace vorn::test {
namespace {

// The LOGIN block as a client sends it.
std::vector<uint8_t> login_block(const std::string& user, const std::string& password, bool remap) {
  std::vector<uint8_t> b(331, 0);
  std::memcpy(b.data(), user.data(), std::min<size_t>(user.size(), 20));
  std::memcpy(b.data() + 21, password.data(), std::min<size_t>(password.size(), 51));
  b[73] = remap ? 1 : 0;
  return b;
}

// A connection to the listener; every read on it gives up after a long
// while, so that a fault cannot hang the test.
int connect_to(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  timeval safety{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety, sizeof safety);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// A connection that has sent its LOGIN block.
int login_to(uint16_t port, const std::string& user, const std::string& password, bool remap) {
  const int fd = connect_to(port);
  const std::vector<uint8_t> block = login_block(user, password, remap);
  EXPECT_EQ(send(fd, block.data(), block.size(), MSG_NOSIGNAL), static_cast<ssize_t>(block.size()));
  return fd;
}

// Reads up to n bytes, until the peer closes.
std::string receive(int fd, size_t n) {
  std::string got;
  char buf[256];
  while (got.size() < n) {
    const ssize_t r = recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

// Whether the peer has closed: the next read gives the end of the stream.
bool closed_by_peer(int fd) {
  char c;
  return recv(fd, &c, 1, 0) == 0;
}

// Waits a while for text to appear in the log.
bool log_shows(const std::string& log_path, const std::string& text) {
  for (int i = 0; i < 600; ++i) {
    if (file_text(log_path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class ListenerTest : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    start_on_native_driver();
    me = effective_user_name();
    ASSERT_FALSE(me.empty());
    const std::vector<std::vector<uint8_t>> records = {user_record("ME1", me, "hunter2"),
                                                       user_record("GHO", ghost, "boo"),
                                                       user_record("NOP", "vorn-no-password", "")};
    arb* access = make_file(described(fd_user), records);
    ASSERT_NE(access, nullptr);
    ASSERT_TRUE(fm_close(access, 0));
    log_path = root.path() + "/listen.log";
    stand_in_out = root.path() + "/stand_in.txt";
  }
  void TearDown() override {
    running.stop();
    FrontTest::TearDown();
  }

  // The time limit is long enough by default for a loaded machine to get
  // the login read; only the test of the limit itself makes it short.
  void start_listener(int max_sessions, const std::string& timeout = "30", const std::vector<std::string>& more = {}) {
    std::vector<std::string> options = {"--max-sessions", std::to_string(max_sessions), "--login-timeout", timeout};
    options.insert(options.end(), more.begin(), more.end());
    running = start_vornlisten(root.path(), VORN_SESSION_STAND_IN, options, log_path,
                               {"VORN_STAND_IN_OUT=" + stand_in_out});
    ASSERT_NE(running.port, 0) << file_text(log_path);
    port = running.port;
  }

  int connect_client() { return connect_to(port); }
  // Whether a good login is taken again within a while (the listener
  // notices ended processes when it collects its children).
  bool accepted_soon() {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const int next = login(me, "hunter2");
      const bool accepted = receive(next, 2) == std::string("\0\1", 2);
      close(next);
      if (accepted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int login(const std::string& user, const std::string& password, bool remap = false) {
    return login_to(port, user, password, remap);
  }

  std::string me;
  const std::string ghost = "vorn-no-such-account";
  std::string log_path, stand_in_out;
  RunningListener running;
  uint16_t port = 0;
};

TEST_F(ListenerTest, AGoodLoginStartsTheEngineOnTheConnection) {
  start_listener(4);
  const int fd = login(me, "hunter2", true);
  EXPECT_EQ(receive(fd, 2), std::string("\0\1", 2));
  EXPECT_EQ(receive(fd, 7), "ENGINE\n") << "the engine speaks on the same connection";
  close(fd);

  const std::string started = file_text(stand_in_out);
  EXPECT_NE(started.find("args=-f="), std::string::npos) << started;
  EXPECT_NE(started.find(" -k socket=1 root=" + root.path() + "\n"), std::string::npos) << started;
  const std::string log = file_text(log_path);
  EXPECT_NE(log.find("login accepted for user " + me + " from 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << "no password in the log";

  // Without the remap byte there is no -k.
  const int again = login(me, "hunter2");
  EXPECT_EQ(receive(again, 9), std::string("\0\1", 2) + "ENGINE\n");
  close(again);
  const std::string second = file_text(stand_in_out).substr(started.size());
  // The root's temporary name can hold "-k" itself, so look for the option as a word.
  EXPECT_EQ(second.find(" -k "), std::string::npos) << second;
  EXPECT_NE(second.find(" socket=1 root=" + root.path() + "\n"), std::string::npos) << second;
}

TEST_F(ListenerTest, RefusedLoginsGetANoAndNoEngine) {
  ASSERT_EQ(getpwnam(ghost.c_str()), nullptr) << "the test needs a name without an account";
  start_listener(4);
  struct Case {
    std::string user, password, reason;
  };
  const std::vector<Case> cases = {
      {me, "hunter3", "wrong password"},
      {me, "", "wrong password"},
      {"vorn-no-password", "", "the user has no password"},
      {"nobody-here", "hunter2", "no such user in the USER file"},
      {ghost, "boo", "no account of that name on this machine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.password);
    const int fd = login(c.user, c.password);
    EXPECT_EQ(receive(fd, 2), std::string("\0\0", 2));
    EXPECT_TRUE(closed_by_peer(fd));
    close(fd);
    const std::string log = file_text(log_path);
    EXPECT_NE(log.find("login refused for user " + c.user + " from 127.0.0.1: " + c.reason), std::string::npos)
        << log;
  }
  EXPECT_FALSE(std::filesystem::exists(stand_in_out)) << "no engine was started";
  const std::string log = file_text(log_path);
  for (const char* secret : {"hunter3", "boo"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(ListenerTest, AClientThatSendsNoLoginIsCutOffAfterTheTimeLimit) {
  start_listener(4, "0.3");
  const int silent = connect_client();
  const int partial = connect_client();
  ASSERT_EQ(send(partial, "abc", 3, MSG_NOSIGNAL), 3);
  EXPECT_TRUE(closed_by_peer(silent));
  EXPECT_TRUE(closed_by_peer(partial));
  close(silent);
  close(partial);
  const std::string log = file_text(log_path);
  EXPECT_NE(log.find("closed: no complete login within the time limit"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(stand_in_out));
}

TEST_F(ListenerTest, TheSessionBoundIsKept) {
  start_listener(1, "10");
  const int first = login(me, "hunter2");
  ASSERT_EQ(receive(first, 9), std::string("\0\1", 2) + "ENGINE\n");

  // While the first session runs, a second connection is closed unanswered.
  const int second = login(me, "hunter2");
  EXPECT_EQ(receive(second, 2), "");
  close(second);
  EXPECT_NE(file_text(log_path).find("sessions running, the limit"), std::string::npos);

  // Once the first session has ended, a login is taken again (the listener
  // notices the end when it collects its children).
  close(first);
  EXPECT_TRUE(accepted_soon());
}

// Connections still logging in are counted apart from the sessions, with a
// bound of their own: connections that never log in cannot keep a user's
// session out, and beyond their bound a connection is closed unanswered.
TEST_F(ListenerTest, LoginsInProgressHaveABoundOfTheirOwn) {
  start_listener(1, "30", {"--max-logins", "2"});
  const int idle = connect_client();
  const int user = login(me, "hunter2");
  EXPECT_EQ(receive(user, 9), std::string("\0\1", 2) + "ENGINE\n") << "an idle connection kept the session out";
  close(user);
  // The session's place is free again once the listener has seen it end.
  ASSERT_TRUE(log_shows(log_path, "session process " + std::to_string(newest_session(log_path)) + " ended"))
      << file_text(log_path);

  const int second_idle = connect_client();
  const int third = connect_client();
  EXPECT_EQ(receive(third, 2), "") << "a third login in progress was taken";
  close(third);
  EXPECT_TRUE(log_shows(log_path, "closed: 2 logins in progress, the limit")) << file_text(log_path);

  // An idle connection that goes away frees its place.
  close(second_idle);
  EXPECT_TRUE(log_shows(log_path, "login process ")) << file_text(log_path);
  EXPECT_TRUE(accepted_soon());
  close(idle);
}

// A peer that closes before its login is complete is logged as closed, not
// as one that ran out of time.
TEST_F(ListenerTest, APeerThatClosesBeforeItsLoginIsLoggedAsClosed) {
  start_listener(4);
  const int fd = connect_client();
  ASSERT_EQ(send(fd, "abc", 3, MSG_NOSIGNAL), 3);
  close(fd);
  EXPECT_TRUE(log_shows(log_path, "connection from 127.0.0.1 closed by the peer before its login was complete"))
      << file_text(log_path);
  EXPECT_EQ(file_text(log_path).find("time limit"), std::string::npos);
}

// Socket activation: systemd listens and passes the socket as descriptor 3
// with LISTEN_PID naming the listener and LISTEN_FDS counting it.
TEST_F(ListenerTest, ASocketPassedBySystemdIsServed) {
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listening, 8), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  port = ntohs(addr.sin_port);
  running.pid = fork();
  ASSERT_GE(running.pid, 0);
  if (running.pid == 0) {
    dup2(listening, 3);
    setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
    setenv("LISTEN_FDS", "1", 1);
    setenv("VORN_STAND_IN_OUT", stand_in_out.c_str(), 1);
    execl(VORNLISTEN_BINARY, "vornlisten", "--root", root.path().c_str(), "--program", VORN_SESSION_STAND_IN,
          "--log", log_path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(listening);
  const int fd = login(me, "hunter2");
  EXPECT_EQ(receive(fd, 9), std::string("\0\1", 2) + "ENGINE\n");
  close(fd);
  // The variables were not passed on to the session.
  EXPECT_NE(file_text(stand_in_out).find("socket=1"), std::string::npos);
}

// A listener running as root checks a login as the owner of the data root:
// the USER file's journal, which the check makes when it is missing, is
// that owner's, as is everything else in the root but root's own log.
TEST_F(ListenerTest, ARootListenerChecksLoginsAsTheDataRootsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: only a listener running as root changes its identity";
  constexpr uid_t kOwner = 54321;
  constexpr gid_t kGroup = 54321;
  std::vector<std::string> journals;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
    if (entry.path().filename() == "USER.jnl") journals.push_back(entry.path().string());
  ASSERT_FALSE(journals.empty());
  for (const std::string& j : journals) ASSERT_TRUE(std::filesystem::remove(j));
  ASSERT_EQ(lchown(root.path().c_str(), kOwner, kGroup), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
    ASSERT_EQ(lchown(entry.path().c_str(), kOwner, kGroup), 0) << entry.path();

  start_listener(4);
  for (const std::string password : {"hunter3", "hunter2"}) {
    const int fd = login(me, password);
    EXPECT_EQ(receive(fd, 2), std::string(password == "hunter2" ? "\0\1" : "\0\0", 2)) << password;
    close(fd);
  }
  running.stop();
  const std::string log = file_text(log_path);
  EXPECT_NE(log.find("login refused for user " + me + " from 127.0.0.1: wrong password"), std::string::npos) << log;
  EXPECT_NE(log.find("login accepted for user " + me), std::string::npos) << log;
  for (const std::string& j : journals) EXPECT_TRUE(std::filesystem::exists(j)) << j << " made again by the check";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
    if (entry.path() == log_path || entry.path() == stand_in_out) continue;  // the listener's and the session's
    struct stat info {};
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOwner) << entry.path();
    EXPECT_EQ(info.st_gid, kGroup) << entry.path();
  }
}

TEST_F(ListenerTest, AWrongCommandLineOrNoSocketIsRefused) {
  struct Case {
    std::string args, error;
    int status;
  };
  const std::string r = " --root " + root.path();
  const std::string plain = root.path() + "/plain.txt";
  std::ofstream(plain) << "not a program\n";
  const std::vector<Case> cases = {
      {"--port 99999" + r, "malformed option --port", 2},
      {"--max-sessions 0" + r, "malformed option --max-sessions", 2},
      {"--login-timeout 0" + r, "malformed option --login-timeout", 2},
      {"--max-logins 0" + r, "malformed option --max-logins", 2},
      {"--port", "missing value after --port", 2},
      {"--port 0 --root " + root.path() + "/missing", "no data root at", 2},
      {"--colour blue" + r, "unknown or malformed option --colour", 2},
      {"--program /bin/true" + r, "no --port given and no socket passed by systemd", 1},
      // An engine that cannot run is refused at start, not at every login.
      {"--port 0 --program " + root.path() + "/no-engine" + r, "the engine " + root.path() + "/no-engine is missing", 2},
      {"--port 0 --program " + plain + r, "the engine " + plain + " is not executable", 2},
      {"--port 0 --program " + root.path() + r, "the engine " + root.path() + " is not a file", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A listener that starts when it should not is stopped by the timeout.
    const test::ProgramRun run =
        test::run_program("timeout", "60 env LISTEN_PID=1 LISTEN_FDS=1 " VORNLISTEN_BINARY " " + c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  // Asking for the usage text is no fault, wherever it stands.
  for (const std::string args : {"--help", "-h", "--port 0 --help", "-h --colour blue"}) {
    SCOPED_TRACE(args);
    const test::ProgramRun run = test::run_program(VORNLISTEN_BINARY, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("usage: vornlisten", 0), 0u) << run.out;
  }
}

// The whole way: the thin client in this process logs in through the
// listener, which starts the real engine on the connection; the engine's
// window manager starts on the client. A wrong password gets "Incorrect
// Login" and starts nothing.
class ListenerWithEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::seed_data_root(root.path()));
    ASSERT_TRUE(test::seed_users(root.path(), {user_record("ME1", effective_user_name(), "hunter2")}));
    test::fresh_engine();
    client_settings.emplace(work.path(), client_log);
    running = start_vornlisten(root.path(), VORN_BINARY, {"--max-sessions", "4", "--login-timeout", "10"}, log_path,
                               {"VORN_TERMINAL=headless", "TERM=vorn-test", "VORN_NET_LOG=" + host_log});
    ASSERT_NE(running.port, 0) << file_text(log_path);
  }
  // A failure's box may have met the end of the input (an empty key
  // queue), which the next test must not find.
  void TearDown() override {
    tm_close_window();
    tm_reset_input();
    running.stop();
  }

  test::TempDataRoot root, work;
  std::string client_log = work.path() + "/client.log", host_log = work.path() + "/host.log";
  std::string log_path = work.path() + "/listen.log";
  std::optional<test::HeadlessClientSettings> client_settings;
  RunningListener running;
};

TEST_F(ListenerWithEngine, AnAcceptedClientGetsTheEnginesScreenAndARefusedOneNothing) {
  const std::string port = std::to_string(running.port);
  const std::string me = effective_user_name();
  cli_set_login(me.c_str(), "wrong", "127.0.0.1", port.c_str(), 0);
  tmnet_init();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cli_run());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Incorrect Login"), std::string::npos);
  EXPECT_NE(file_text(log_path).find("login refused for user " + me + " from 127.0.0.1: wrong password"),
            std::string::npos);
  EXPECT_EQ(file_text(host_log), "") << "no engine was started";

  // The accepted client shows the engine's main menu, and END there ends
  // the session: the client's keys come from a script from here on.
  std::ofstream(work.path() + "/end.scr") << "#END\n";
  setenv("VORN_SCRIPT_IN", (work.path() + "/end.scr").c_str(), 1);
  setenv("VORN_TST_DIR", work.path().c_str(), 1);
  tm_script_reset();
  cli_set_login(me.c_str(), "hunter2", "127.0.0.1", port.c_str(), 0);
  cli_run();
  tm_script_reset();
  EXPECT_NE(file_text(work.path() + "/actual/screen.000").find("VORN MENU"), std::string::npos);
  const std::string trace = file_text(client_log);
  for (const char* command : {"INIT", "ATTACH", "KEYMAP"})
    EXPECT_NE(trace.find(std::string("cli_main: Command = ") + command + "\n"), std::string::npos) << trace;
  EXPECT_EQ(cli_desc().window_rows, 24u);
  const std::string log = file_text(log_path);
  EXPECT_NE(log.find("login accepted for user " + me + " from 127.0.0.1"), std::string::npos) << log;
  for (const std::string& text : {log, trace, file_text(host_log)})
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << "no password in any log";
}

// After the login a host waits for its client's answers, but not for ever
// on one that stops in the middle of a message: after the read limit
// (VORN_HOST_READ_TIMEOUT) the host ends as for a lost client (74). The
// wait for a user to begin an answer has no limit: here the keyboard
// definition's answer, begun after longer than the limit.
TEST_F(ListenerWithEngine, AHostEndsOnAClientThatStopsInTheMiddleOfAnAnswer) {
  running.stop();
  running = start_vornlisten(root.path(), VORN_BINARY, {"--max-sessions", "4", "--login-timeout", "10"}, log_path,
                             {"VORN_TERMINAL=headless", "TERM=vorn-test", "VORN_HOST_READ_TIMEOUT=1"});
  ASSERT_NE(running.port, 0) << file_text(log_path);
  struct Case {
    const char* what;
    bool user_thinks;
    std::string answer;
    int status;
  };
  const Case cases[] = {
      {"one byte of the two that begin the answer, then nothing", false, std::string("\2", 1), 74},
      {"a user who stops the definition after longer than the limit", true, std::string("\2\1", 2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = login_to(running.port, effective_user_name(), "hunter2", true);
    ASSERT_EQ(receive(fd, 2), std::string("\0\1", 2));
    // REMAP: its header, {2, ok}, the terminal type and the user.
    ASSERT_EQ(receive(fd, 23).size(), 23u);
    const pid_t session = newest_session(log_path);
    if (c.user_thinks) std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(send(fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.answer.size()));
    if (c.status == 74) {
      EXPECT_TRUE(closed_by_peer(fd)) << "the host still waits";
    }
    close(fd);
    const std::string ended = "session process " + std::to_string(session) + " ended with status ";
    ASSERT_TRUE(log_shows(log_path, ended)) << file_text(log_path);
    const std::string log = file_text(log_path);
    EXPECT_EQ(std::atoi(log.c_str() + log.find(ended) + ended.size()), c.status) << log;
  }
}

// A client that asks to redefine the keyboard: the listener starts the
// engine with "-k", the keyboard definition runs on the client, and the
// engine writes the keys into its KEYMAP file for its terminal type and the
// user's id.
TEST_F(ListenerWithEngine, ARemapLoginWritesTheClientsKeymapOnTheHost) {
  auto backend = std::make_unique<HeadlessBackend>();
  for (int row = 0; row < kKeyTableRows; ++row) backend->push_key(static_cast<uint16_t>(0x300 + row));
  backend->push_key('Y');
  tm_use_backend(std::move(backend));
  InstalledSeam<ClientRemap, ClientRemap> utility{cli_set_remap, cli_keys_remap};
  const std::string port = std::to_string(running.port);
  cli_set_login(effective_user_name().c_str(), "hunter2", "127.0.0.1", port.c_str(), 1);
  tmnet_init();
  int64_t code = -1;
  try {
    cli_run();
  } catch (const ProgramEnd& end) {
    code = end.code();
  }
  EXPECT_EQ(code, 1);
  // The engine ends once it has written; the listener notes it.
  std::string log;
  for (int i = 0; i < 3000 && (log = file_text(log_path)).find(" ended with status ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(log.find("(keyboard definition)"), std::string::npos) << log;
  EXPECT_NE(log.find(" ended with status 1\n"), std::string::npos) << log;
  ASSERT_TRUE(start_file_manager_on_native_driver(root));
  const std::vector<StoredKeymapRecord> records = stored_keymap_records();
  EXPECT_EQ(records.size(), 36u);
  EXPECT_TRUE(has_single_key(records, "ME1", 20026, 0x300 + 36)) << file_text(host_log);
}

}  // namespace
}  // namespace vorn::test
