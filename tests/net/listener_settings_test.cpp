// The listener's command line: what it takes, and that a line it cannot
// use is refused with a reason, never ends the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vornlisten/listener_settings.h"

namespace vorn::listen {
namespace {

class ListenerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = (std::filesystem::temp_directory_path() /
           ("vorn-listen-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    std::filesystem::create_directories(dir + "/root");
    std::ofstream(dir + "/vorn") << "#!/bin/sh\n";
    chmod((dir + "/vorn").c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Reads the line after the program's name (the listener beside "vorn").
  bool parse(std::vector<std::string> args, ListenerSettings* settings, std::string* error) {
    args.insert(args.begin(), dir + "/vornlisten");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parse_listener_args(static_cast<int>(args.size()), argv.data(), settings, error);
  }

  std::string dir;
};

TEST_F(ListenerSettingsTest, TakesEachOptionInEitherForm) {
  ListenerSettings s;
  std::string error;
  ASSERT_TRUE(parse({"--port", "5555", "--root=" + dir + "/root", "--max-sessions=4", "--max-logins", "2",
                     "--login-timeout=2.5", "--bind", "127.0.0.1"},
                    &s, &error))
      << error;
  EXPECT_TRUE(s.port_given);
  EXPECT_EQ(s.port, 5555);
  EXPECT_EQ(s.root, dir + "/root");
  EXPECT_EQ(s.program, dir + "/vorn");
  EXPECT_EQ(s.max_sessions, 4);
  EXPECT_EQ(s.max_logins, 2);
  EXPECT_EQ(s.login_timeout_ms, 2500);
  EXPECT_EQ(s.bind, "127.0.0.1");
}

// A root or engine the system cannot even look up (a name longer than a
// path may be) is refused like a missing one.
TEST_F(ListenerSettingsTest, ALineItCannotUseIsRefusedWithAReason) {
  const std::string root = "--root=" + dir + "/root";
  const std::string overlong = "/" + std::string(5000, 'x');
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {"overlong root", {"--root", overlong}, "no data root at"},
      {"overlong root below a file", {"--root=" + dir + "/vorn/" + std::string(300, 'y')}, "no data root at"},
      {"overlong engine", {root, "--program", overlong}, "is missing"},
      {"missing root", {"--root=" + dir + "/none"}, "no data root at"},
      {"missing value", {root, "--port"}, "missing value after --port"},
      {"port out of range", {root, "--port=65536"}, "unknown or malformed option --port=65536"},
      {"timeout of four decimals", {root, "--login-timeout=1.2345"}, "malformed"},
      {"no sessions", {root, "--max-sessions=0"}, "malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListenerSettings s;
    std::string error;
    EXPECT_FALSE(parse(c.args, &s, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vorn::listen
