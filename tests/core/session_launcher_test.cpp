// Where a suspended process's new session gets its terminal: a launcher
// command, a tmux window, a headless run or none, each as an argument
// vector that no shell ever sees. The last test starts a real launcher (a
// script that writes down what it was given) through ss_start_session.
#include "core/session_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/system_services.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

constexpr char kKey[8] = {'K', '0', '1', '2', ' ', ' ', ' ', ' '};

// The tail every launcher ends with: this program and the session's key
// with its blanks cut.
void expect_program_and_key_last(const Argv& argv) {
  ASSERT_GE(argv.size(), 2u);
  EXPECT_EQ(argv[argv.size() - 2], ss_program_path());
  EXPECT_EQ(argv.back(), "-session=K012");
}

class SessionLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VORN_SESSION_CMD");
    unsetenv("TMUX");
  }
};

// Which launcher the environment asks for: the command first, then tmux
// unless this engine is headless, then headless, else none.
TEST_F(SessionLauncherTest, EnvironmentChoosesTheLauncher) {
  struct Case {
    const char* command;
    const char* tmux;
    bool headless;
    SessionLauncher expected;
  } cases[] = {
      {"xterm -e", "/tmp/tmux-1/default,1,0", true, SessionLauncher::command},
      {"xterm -e", nullptr, false, SessionLauncher::command},
      {nullptr, "/tmp/tmux-1/default,1,0", false, SessionLauncher::tmux_window},
      {nullptr, "/tmp/tmux-1/default,1,0", true, SessionLauncher::headless},
      {nullptr, nullptr, true, SessionLauncher::headless},
      {nullptr, nullptr, false, SessionLauncher::none},
  };
  for (const Case& c : cases) {
    if (c.command) setenv("VORN_SESSION_CMD", c.command, 1); else unsetenv("VORN_SESSION_CMD");
    if (c.tmux) setenv("TMUX", c.tmux, 1); else unsetenv("TMUX");
    EXPECT_EQ(ss_session_launcher(c.headless), c.expected)
        << (c.command ? c.command : "-") << " / " << (c.tmux ? "tmux" : "-") << " / " << c.headless;
  }
}

// The command's words are split at blanks and taken as they stand: quotes,
// semicolons and $( ) are characters of a word, not a shell's syntax.
TEST_F(SessionLauncherTest, CommandWordsAreAnArgumentVector) {
  setenv("VORN_SESSION_CMD", "  /opt/term  -T 'a title'\t--run;x  $(touch /tmp/pwned) ", 1);
  const Argv argv = ss_session_argv(SessionLauncher::command, kKey);
  const Argv head(argv.begin(), argv.end() - 2);
  EXPECT_EQ(head, (Argv{"/opt/term", "-T", "'a", "title'", "--run;x", "$(touch", "/tmp/pwned)"}));
  expect_program_and_key_last(argv);
}

// A tmux window gets the engine's VORN settings as -e arguments (its shell
// has the tmux server's environment), less those that drive or record this
// session's screens, and this directory as its own.
TEST_F(SessionLauncherTest, TmuxWindowCarriesTheSettingsButNotTheScreensOnes) {
  setenv("TMUX", "/tmp/tmux-1/default,1,0", 1);
  setenv("VORNPATH", "/srv/vorn root", 1);
  setenv("VORN_KEY_FILE", "/tmp/keys", 1);
  setenv("VORN_SCRIPT_IN", "/tmp/run.scr", 1);
  setenv("VORN_TST_DIR", "/tmp/snaps", 1);
  setenv("VORN_TERMINAL", "headless", 1);
  const Argv argv = ss_session_argv(SessionLauncher::tmux_window, kKey);
  ASSERT_GE(argv.size(), 2u);
  EXPECT_EQ(Argv(argv.begin(), argv.begin() + 2), (Argv{"tmux", "new-window"}));
  const auto root = std::find(argv.begin(), argv.end(), "VORNPATH=/srv/vorn root");
  ASSERT_NE(root, argv.end()) << "a setting with a blank stays one word";
  EXPECT_EQ(*(root - 1), "-e");
  for (const char* left_out : {"VORN_KEY_FILE", "VORN_SCRIPT_IN", "VORN_TST_DIR", "VORN_TERMINAL"})
    for (const std::string& word : argv) EXPECT_FALSE(word.starts_with(std::string(left_out) + "=")) << word;
  const auto dir = std::find(argv.begin(), argv.end(), "-c");
  ASSERT_NE(dir, argv.end());
  ASSERT_NE(dir + 1, argv.end());
  EXPECT_EQ(fs::path(*(dir + 1)), fs::current_path());
  expect_program_and_key_last(argv);
}

TEST_F(SessionLauncherTest, HeadlessRunsTheProgramItselfAndNoneRunsNothing) {
  EXPECT_EQ(ss_session_argv(SessionLauncher::headless, kKey), (Argv{ss_program_path(), "-session=K012"}));
  EXPECT_TRUE(ss_session_argv(SessionLauncher::none, kKey).empty());
}

// A real launcher: a script that writes its arguments, one a line, and the
// screen settings it was handed into a file. Nothing of the command is run
// by a shell, and the new session does not inherit this one's key file.
TEST_F(SessionLauncherTest, LauncherCommandIsStartedWithoutAShell) {
  test::TempDataRoot dir;
  const std::string script = dir.path() + "/launch.sh";
  const std::string out = dir.path() + "/args";
  const std::string pwned = dir.path() + "/pwned";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\n"
         "out=$1; shift\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
         "printf 'key file=%s\\n' \"${VORN_KEY_FILE-unset}\" >> \"$out.tmp\"\n"
         "mv \"$out.tmp\" \"$out\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  setenv("VORN_SESSION_CMD", (script + " " + out + " ;touch $(touch " + pwned + ")").c_str(), 1);
  setenv("VORN_KEY_FILE", "/tmp/keys", 1);
  ASSERT_TRUE(ss_start_session(kKey, nullptr, 0));
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ss_reap_children(true);
  const std::string written = test::file_text(out);
  EXPECT_EQ(written, ";touch\n$(touch\n" + pwned + ")\n" + ss_program_path() + "\n-session=K012\nkey file=unset\n");
  EXPECT_FALSE(fs::exists(pwned));
}

}  // namespace
}  // namespace vorn
