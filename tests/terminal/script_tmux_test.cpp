// A test script recorded on a real terminal (the ncurses backend in a tmux
// pane) and replayed on the headless one: the same screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/screen_case.h"
#include "support/test_env.h"
#include "terminal_fixture.h"
#include "tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::sh_quote;
using test::shell;
using test::wait_until;

TEST(ScriptOnATerminal, RecordedInTmuxReplayedHeadlessGivesTheSameScreens) {
  // Without tmux there is nothing to record on, so the test is skipped, not failed.
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  test::TempDataRoot root;
  const std::string tmux = test::tmux_command(root.path());
  const std::string case_dir = root.path() + "/case";
  // The paths are quoted here for the shell in the pane, and the whole command is quoted again for
  // the shell that starts tmux. The sleep keeps the pane open after the probe ends, so that its
  // last screen and exit status can still be read.
  const std::string pane = "LANG=C.UTF-8 VORN_SCRIPT_OUT=" + sh_quote(case_dir + "/run.scr") +
                           " VORN_TST_DIR=" + sh_quote(case_dir) + " " + sh_quote(EDIT_PROBE) +
                           "; echo exit=$?; exec sleep 600";
  shell(tmux + " new-session -d -x 80 -y 24 " + sh_quote(pane));
  auto screen = [&] { return shell(tmux + " capture-pane -p"); };
  auto keys = [&](const std::string& args) { shell(tmux + " send-keys " + args); };
  auto shows = [&](const std::string& text) {
    // The probe draws in its own time, so the screen is captured anew until the text appears or
    // the wait runs out.
    return wait_until([&] { return screen().find(text) != std::string::npos; });
  };
  // A failed assertion leaves the test early, and the destructor still ends the tmux server.
  // Declared after root, it runs before root is destroyed.
  struct Server {
    std::string tmux;
    ~Server() { shell(tmux + " kill-server 2>/dev/null"); }
  } server{tmux};

  ASSERT_TRUE(shows("EDIT PROBE")) << screen();
  // With -l the characters are sent as typed; without it the argument is a key name such as Tab.
  keys("-l hello");
  keys("Tab");
  keys("-l pw1");
  keys("Tab");
  keys("-l ab");
  keys("Enter");
  ASSERT_TRUE(shows("Saved 1: hello        / AB   / 3 characters")) << screen();
  keys("Escape");
  // The next input must wait until the form has been cleared, or x could arrive while the old name
  // is still there.
  ASSERT_TRUE(wait_until([&] { return screen().find("Name:  hello") == std::string::npos; })) << screen();
  keys("-l x");
  keys("Enter");
  ASSERT_TRUE(shows("Saved 2: x")) << screen();
  keys("F2");
  ASSERT_TRUE(shows("exit=0")) << screen();
  EXPECT_EQ(screen().find("pw1"), std::string::npos) << "hidden input never shows";

  // The password is not in the script: a variable stands for it.
  EXPECT_EQ(test::read_text_file(case_dir + "/run.scr"),
            "\n! Currently executing: EDIT PROBE FORM               \nhello\n#TAB\n#$VORN_SCRIPT_HIDDEN_1\n#TAB\nab"
            "\n#ENTER\n#CANCEL\nx\n#ENTER\n#END\n");
  // The edit ends four times, by Enter, Escape, Enter and F2, and each end leaves one snapshot.
  for (const char* name : {"screen.000", "screen.001", "screen.002", "screen.003"})
    EXPECT_TRUE(fs::exists(case_dir + "/expect/" + name)) << name;
  EXPECT_FALSE(fs::exists(case_dir + "/expect/screen.004"));
  // A snapshot is the screen as the edit ended: before the probe answers.
  const std::string first = test::read_text_file(case_dir + "/expect/screen.000");
  EXPECT_NE(first.find("\nName:  hello     "), std::string::npos) << first;
  EXPECT_NE(first.find("\nCode:  AB  "), std::string::npos) << first;
  EXPECT_EQ(first.find("pw1"), std::string::npos) << first;
  // The probe's answer to the first Enter is first seen in the second snapshot.
  EXPECT_NE(test::read_text_file(case_dir + "/expect/screen.001").find("Saved 1: hello        / AB   / 3 characters"),
            std::string::npos);

  // The recorded script holds just a variable for the hidden input, so the replay has to be given
  // its value.
  const test::ScreenCaseRun replay =
      test::run_screen_case(EDIT_PROBE, "", case_dir, root.path() + "/replay", "VORN_SCRIPT_HIDDEN_1=pw1");
  EXPECT_EQ(replay.run.status, 0) << replay.run.err;
  EXPECT_EQ(replay.differences, "");
}

}  // namespace
}  // namespace vorn
