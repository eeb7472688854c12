// The thin client's listener over real sockets on 127.0.0.1: logins checked
// against a real USER file, the engine (a stand-in program that reports what
// it was given) started on the accepted connection, refusals, the time limit
// for the LOGIN block, the bound on sessions, and the log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/user_passwords.h"
#include "platform/host_info.h"
#include "support/front_fixture.h"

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
    arb* access = make_file(described(fd_user), records);
    ASSERT_NE(access, nullptr);
    ASSERT_TRUE(fm_close(access, 0));
    log_path = root.path() + "/listen.log";
    stand_in_out = root.path() + "/stand_in.txt";
  }
  void TearDown() override {
    if (listener > 0) {
      kill(listener, SIGTERM);
      int status = 0;
      waitpid(listener, &status, 0);
    }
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

  // Starts the listener on a port the system picks and reads that port.
  void start_listener(int max_sessions, const std::string& timeout = "0.3") {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    listener = fork();
    ASSERT_GE(listener, 0);
    if (listener == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("VORN_STAND_IN_OUT", stand_in_out.c_str(), 1);
      const std::string max = std::to_string(max_sessions);
      execl(VORNLISTEN_BINARY, "vornlisten", "--port", "0", "--bind", "127.0.0.1", "--root", root.path().c_str(),
            "--program", VORN_SESSION_STAND_IN, "--max-sessions", max.c_str(), "--login-timeout", timeout.c_str(),
            "--log", log_path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') text += c;
    close(out[0]);
    const size_t at = text.rfind(' ');
    ASSERT_NE(text.find("listening on port"), std::string::npos) << text << read_file(log_path);
    port = static_cast<uint16_t>(std::stoi(text.substr(at + 1)));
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
  pid_t listener = -1;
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
  start_listener(4);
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

}  // namespace
}  // namespace vorn::test
