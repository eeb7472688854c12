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
#include <sstream>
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
#include "support/seam_guard.h"
#include "support/seeded_root.h"
#include "support/thin_client_env.h"
#include "terminal/keymap_combinations.h"
#include "terminal/terminal_session.h"

namespace vorn::test {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The LOGIN block as a client sends it.
std::vector<uint8_t> login_block(const std::string& user, const std::string& password, bool remap) {
  std::vector<uint8_t> b(331, 0);
  std::memcpy(b.data(), user.data(), std::min<size_t>(user.size(), 20));
  std::memcpy(b.data() + 21, password.data(), std::min<size_t>(password.size(), 51));
  b[73] = remap ? 1 : 0;
  return b;
}

struct RunningListener {
  pid_t pid = -1;
  uint16_t port = 0;
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
};

// Starts the listener on a port of 127.0.0.1 the system picks, with more
// environment settings ("NAME=value"), and reads that port.
RunningListener start_vornlisten(const std::string& root, const std::string& program, int max_sessions,
                                 const std::string& timeout, const std::string& log_path,
                                 const std::vector<std::string>& env) {
  RunningListener running;
  int out[2];
  if (pipe(out) != 0) return running;
  running.pid = fork();
  if (running.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const std::string max = std::to_string(max_sessions);
    execl(VORNLISTEN_BINARY, "vornlisten", "--port", "0", "--bind", "127.0.0.1", "--root", root.c_str(),
          "--program", program.c_str(), "--max-sessions", max.c_str(), "--login-timeout", timeout.c_str(), "--log",
          log_path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') text += c;
  close(out[0]);
  EXPECT_NE(text.find("listening on port"), std::string::npos) << text << read_file(log_path);
  if (text.find("listening on port") != std::string::npos) running.port = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(' ') + 1)));
  return running;
}

class ListenerTest : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    start_on_native_driver();
    me = effective_user_name();
    ASSERT_FALSE(me.empty());
    std::vector<std::vector<uint8_t>> records;
    add_user(&records, "ME1", me, "hunter2");
    add_user(&records, "GHO", ghost, "boo");
    add_user(&records, "NOP", "vorn-no-password", "");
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

  static void add_user(std::vector<std::vector<uint8_t>>* records, const std::string& id, const std::string& name,
                       const std::string& password) {
    std::vector<uint8_t> rec(kUser.size, ' ');
    put_text(rec.data(), kUser.field("user_id"), id);
    put_text(rec.data(), kUser.field("os_name"), name);
    PasswordField field;
    ASSERT_TRUE(store_password(field, password, id.c_str()));
    std::copy(field.begin(), field.end(), rec.begin() + kUser.field("password").offset);
    records->push_back(rec);
  }

  // The time limit is long enough by default for a loaded machine to get
  // the login read; only the test of the limit itself makes it short.
  void start_listener(int max_sessions, const std::string& timeout = "30") {
    running = start_vornlisten(root.path(), VORN_SESSION_STAND_IN, max_sessions, timeout, log_path,
                               {"VORN_STAND_IN_OUT=" + stand_in_out});
    port = running.port;
  }

  // A connection to the listener; every read on it gives up after a long
  // while, so that a fault cannot hang the test.
  int connect_client() {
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
  int login(const std::string& user, const std::string& password, bool remap = false) {
    const int fd = connect_client();
    const std::vector<uint8_t> block = login_block(user, password, remap);
    EXPECT_EQ(send(fd, block.data(), block.size(), MSG_NOSIGNAL), static_cast<ssize_t>(block.size()));
    return fd;
  }
  // Reads up to n bytes, until the peer closes.
  static std::string receive(int fd, size_t n) {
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
  static bool closed_by_peer(int fd) {
    char c;
    return recv(fd, &c, 1, 0) == 0;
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

  const std::string started = read_file(stand_in_out);
  EXPECT_NE(started.find("args=-f="), std::string::npos) << started;
  EXPECT_NE(started.find(" -k socket=1 root=" + root.path() + "\n"), std::string::npos) << started;
  const std::string log = read_file(log_path);
  EXPECT_NE(log.find("login accepted for user " + me + " from 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << "no password in the log";

  // Without the remap byte there is no -k.
  const int again = login(me, "hunter2");
  EXPECT_EQ(receive(again, 9), std::string("\0\1", 2) + "ENGINE\n");
  close(again);
  const std::string second = read_file(stand_in_out).substr(started.size());
  EXPECT_EQ(second.find("-k"), std::string::npos) << second;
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
    const std::string log = read_file(log_path);
    EXPECT_NE(log.find("login refused for user " + c.user + " from 127.0.0.1: " + c.reason), std::string::npos)
        << log;
  }
  EXPECT_FALSE(std::filesystem::exists(stand_in_out)) << "no engine was started";
  const std::string log = read_file(log_path);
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
  const std::string log = read_file(log_path);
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
  EXPECT_NE(read_file(log_path).find("sessions running, the limit"), std::string::npos);

  // Once the first session has ended, a login is taken again (the listener
  // notices the end when it collects its children).
  close(first);
  bool accepted = false;
  for (int attempt = 0; attempt < 200 && !accepted; ++attempt) {
    const int next = login(me, "hunter2");
    accepted = receive(next, 2) == std::string("\0\1", 2);
    close(next);
    if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(accepted);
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
  EXPECT_NE(read_file(stand_in_out).find("socket=1"), std::string::npos);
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
  const std::string log = read_file(log_path);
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
  const std::vector<Case> cases = {
      {"--port 99999" + r, "malformed option --port", 2},
      {"--max-sessions 0" + r, "malformed option --max-sessions", 2},
      {"--login-timeout 0" + r, "malformed option --login-timeout", 2},
      {"--port", "missing value after --port", 2},
      {"--port 0 --root " + root.path() + "/missing", "no data root at", 2},
      {"--colour blue" + r, "unknown or malformed option --colour", 2},
      {"--program /bin/true" + r, "no --port given and no socket passed by systemd", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const test::ProgramRun run = test::run_program("env", "LISTEN_PID=1 LISTEN_FDS=1 " VORNLISTEN_BINARY " " + c.args);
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
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> rec(kUser.size, ' ');
    put_text(rec.data(), kUser.field("user_id"), "ME1");
    put_text(rec.data(), kUser.field("os_name"), effective_user_name());
    PasswordField field;
    ASSERT_TRUE(store_password(field, "hunter2", "ME1"));
    std::copy(field.begin(), field.end(), rec.begin() + kUser.field("password").offset);
    ASSERT_TRUE(test::seed_users(root.path(), {rec}));
    test::fresh_engine();
    test::use_headless_client(work.path(), client_log);
    running = start_vornlisten(root.path(), VORN_BINARY, 4, "10", log_path,
                               {"VORN_TERMINAL=headless", "TERM=vorn-test", "VORN_NET_LOG=" + host_log});
  }
  void TearDown() override {
    tm_close_window();
    running.stop();
  }

  test::TempDataRoot root, work;
  std::string client_log = work.path() + "/client.log", host_log = work.path() + "/host.log";
  std::string log_path = work.path() + "/listen.log";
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
  EXPECT_NE(read_file(log_path).find("login refused for user " + me + " from 127.0.0.1: wrong password"),
            std::string::npos);
  EXPECT_EQ(read_file(host_log), "") << "no engine was started";

  cli_set_login(me.c_str(), "hunter2", "127.0.0.1", port.c_str(), 0);
  cli_run();
  const std::string trace = read_file(client_log);
  for (const char* command : {"INIT", "ATTACH", "KEYMAP"})
    EXPECT_NE(trace.find(std::string("cli_main: Command = ") + command + "\n"), std::string::npos) << trace;
  EXPECT_EQ(cli_desc().window_rows, 24u);
  const std::string log = read_file(log_path);
  EXPECT_NE(log.find("login accepted for user " + me + " from 127.0.0.1"), std::string::npos) << log;
  for (const std::string& text : {log, trace, read_file(host_log)})
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << "no password in any log";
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
  for (int i = 0; i < 3000 && (log = read_file(log_path)).find(" ended with status ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(log.find("(keyboard definition)"), std::string::npos) << log;
  EXPECT_NE(log.find(" ended with status 1\n"), std::string::npos) << log;
  ASSERT_TRUE(start_file_manager_on_native_driver(root));
  const std::vector<StoredKeymapRecord> records = stored_keymap_records();
  EXPECT_EQ(records.size(), 36u);
  EXPECT_TRUE(has_single_key(records, "ME1", 20026, 0x300 + 36)) << read_file(host_log);
}

}  // namespace
}  // namespace vorn::test
