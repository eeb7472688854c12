// The ncurses backend on a real terminal: term_probe runs in a tmux pane,
// keys go in with send-keys, the screen comes back with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/test_env.h"
#include "terminal/keys/key_input.h"
#include "terminal_fixture.h"
#include "tmux_pane.h"

namespace vorn {
namespace {

using test::sh_quote;
using test::shell;

// A tmux server of the test's own with one 80 x 24 pane that runs the probe
// between two markers, then records the terminal's modes.
class TmuxProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    tmux = test::tmux_command(root.path());
    status = root.path() + "/status";
    modes = root.path() + "/modes";
    const std::string pane = "echo before-probe; LANG=C.UTF-8 " + sh_quote(TERM_PROBE) + " " + sh_quote(status) +
                             "; echo exit=$?; stty -a > " + sh_quote(modes) + "; exec sleep 600";
    shell(tmux + " new-session -d -x 80 -y 24 " + sh_quote(pane));
    ASSERT_TRUE(wait_until([&] { return test::read_text_file(status).find("ready") != std::string::npos; }))
        << "the probe did not come up: " << screen();
  }
  void TearDown() override {
    if (!tmux.empty()) shell(tmux + " kill-server 2>/dev/null");
  }

  static bool wait_until(const std::function<bool()>& ready) { return test::wait_until(ready); }
  std::string screen() { return shell(tmux + " capture-pane -p"); }
  void keys(const std::string& args) { shell(tmux + " send-keys " + args); }
  bool saw_key(const char* code) { return test::read_text_file(status).find(code) != std::string::npos; }
  bool ended() { return test::read_text_file(modes).find("speed") != std::string::npos; }
  std::string probe_pid() {
    const std::string s = test::read_text_file(status);
    const size_t at = s.find("ready ") + 6;
    return s.substr(at, s.find('\n', at) - at);
  }
  // The modes a shell's terminal has: canonical input, echo, and carriage
  // returns read as line feeds.
  void expect_terminal_restored() {
    const std::string m = test::read_text_file(modes);
    EXPECT_NE(m.find(" icanon"), std::string::npos) << m;
    EXPECT_NE(m.find(" echo "), std::string::npos) << m;
    EXPECT_NE(m.find(" icrnl "), std::string::npos) << m;
    const std::string shown = screen();
    EXPECT_NE(shown.find("before-probe"), std::string::npos) << shown;  // the alternate screen is gone
    EXPECT_EQ(shown.find("VORN PROBE"), std::string::npos) << shown;
  }

  test::TempDataRoot root;
  std::string tmux, status, modes;
};

TEST_F(TmuxProbe, ShowsTheScreenTakesKeysAndGivesTheTerminalBack) {
  const std::string first = screen();
  EXPECT_NE(first.find("VORN PROBE"), std::string::npos) << first;
  EXPECT_NE(first.find("caf\xc3\xa9 \xe2\x82\xac 5"), std::string::npos) << first;  // UTF-8 on the terminal
  EXPECT_NE(first.find("Password:"), std::string::npos);
  EXPECT_EQ(first.find("secret"), std::string::npos) << first;  // hidden input
  EXPECT_EQ(first.find("before-probe"), std::string::npos) << first;

  keys("-l ab");
  keys("-l " + sh_quote("\xc3\xa9"));
  keys("F1");
  keys("S-F1");
  keys("C-a");
  // Ctrl-J is a key of its own: the terminal's CR-to-LF mapping is off, so
  // Enter (CR) and Ctrl-J (LF) arrive apart.
  keys("C-j");
  ASSERT_TRUE(wait_until([&] { return saw_key("key 0xA\n"); })) << test::read_text_file(status);
  EXPECT_EQ(test::read_text_file(status).substr(test::read_text_file(status).find('\n') + 1),
            "key 0x61\nkey 0x62\nkey 0xE9\nkey 0x170\nkey 0x370\nkey 0x1\nkey 0xA\n");
  ASSERT_TRUE(wait_until([&] { return screen().find("Field: ab\xc3\xa9") != std::string::npos; })) << screen();

  // The alternate screen and the terminal's mouse reports are on while the
  // probe runs, and a click on its title's word "PROBE" (the terminal's
  // report of a press and a release at column 7, row 1) is its option.
  EXPECT_EQ(shell(tmux + " display -p '#{alternate_on} #{mouse_standard_flag}'"), "1 1\n");
  keys("-H 1b 5b 4d 20 27 21 1b 5b 4d 23 27 21");
  ASSERT_TRUE(wait_until([&] { return saw_key("command 4242\n"); })) << test::read_text_file(status);

  keys("Enter");
  ASSERT_TRUE(wait_until([&] { return ended(); })) << screen();
  EXPECT_EQ(shell(tmux + " display -p '#{alternate_on} #{mouse_standard_flag}'"), "0 0\n");
  EXPECT_NE(screen().find("exit=0"), std::string::npos) << screen();
  expect_terminal_restored();
}

// The push buttons over the key legends show in reverse video and a click
// on one gives its number; Alt-O opens the menu bar over the top row and
// the right button the right-button menu, each giving the item chosen.
TEST_F(TmuxProbe, ButtonsAndMenusOnATerminal) {
  const std::string shown = shell(tmux + " capture-pane -e -p");
  EXPECT_NE(shown.find("\x1b[7m 1)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[7m 2)"), std::string::npos) << shown;
  // A press and a release on the "2" of row 20 (terminal reports count
  // from 33).
  keys("-H 1b 5b 4d 20 2c 34 1b 5b 4d 23 2c 34");
  ASSERT_TRUE(wait_until([&] { return saw_key("command 2\n"); })) << test::read_text_file(status);

  keys("M-o");
  ASSERT_TRUE(wait_until([&] { return screen().find(" Options  Appearance") != std::string::npos; })) << screen();
  EXPECT_NE(screen().find("| Previous Activity   |"), std::string::npos) << screen();
  keys("Down Enter");
  ASSERT_TRUE(wait_until([&] { return saw_key("command 274\n"); })) << test::read_text_file(status);
  ASSERT_TRUE(wait_until([&] { return screen().find("VORN PROBE") != std::string::npos; })) << screen();
  EXPECT_EQ(screen().find("Options  Appearance"), std::string::npos) << screen();

  // The right button at row 10, column 30: Scan and Help greyed, Enter
  // takes Return.
  keys("-H 1b 5b 4d 22 3f 2a 1b 5b 4d 23 3f 2a");
  ASSERT_TRUE(wait_until([&] { return screen().find("| Set Attributes   |") != std::string::npos; })) << screen();
  keys("Enter");
  ASSERT_TRUE(wait_until([&] { return saw_key("command 304\n"); })) << test::read_text_file(status);

  keys("Enter");
  ASSERT_TRUE(wait_until([&] { return ended(); })) << screen();
  EXPECT_NE(screen().find("exit=0"), std::string::npos) << screen();
}

TEST_F(TmuxProbe, AResizedTerminalShowsTheScreenAgain) {
  shell(tmux + " resize-window -x 60 -y 20");
  keys("-l x");
  ASSERT_TRUE(wait_until([&] { return saw_key("key 0x78\n"); })) << test::read_text_file(status);
  shell(tmux + " resize-window -x 100 -y 30");
  keys("-l y");
  // Row 24 was cut off while the terminal was smaller; it comes back.
  ASSERT_TRUE(wait_until([&] {
    const std::string shown = screen();
    return shown.find("Field: xy") != std::string::npos && shown.find("Enter ends the probe") != std::string::npos;
  })) << screen();
  EXPECT_NE(screen().find("VORN PROBE"), std::string::npos) << screen();
}

TEST_F(TmuxProbe, SignalsEndTheProgramAndGiveTheTerminalBack) {
  shell("kill -TERM " + probe_pid());
  ASSERT_TRUE(wait_until([&] { return ended(); })) << screen();
  EXPECT_NE(screen().find("exit=" + std::to_string(kExitTerminated)), std::string::npos) << screen();
  expect_terminal_restored();
}

TEST_F(TmuxProbe, AHangupEndsTheProgramAsTheEndOfInput) {
  shell("kill -HUP " + probe_pid());
  ASSERT_TRUE(wait_until([&] { return ended(); })) << screen();
  EXPECT_NE(screen().find("exit=" + std::to_string(kExitInputEnded)), std::string::npos) << screen();
  expect_terminal_restored();
}

}  // namespace
}  // namespace vorn
