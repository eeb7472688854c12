// The program on a real terminal: vorn, and the show probe that starts the
// way it does, in a tmux pane on the ncurses backend, with a seeded data
// root. Keys go in with send-keys, the screen comes back with capture-pane.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

using test::sh_quote;
using test::shell;

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(test::seed_data_root(root.path()));
  }
  void TearDown() override { stop(); }

  // Runs command (shell words, in the work directory) in an 80 x 24 pane;
  // when it ends the pane shows "exit=N" and the terminal's modes go to
  // work/modes.
  void start(const std::string& command) {
    // A server of its own each time: one just killed may still hold its socket.
    const std::string server = work.path() + "/tmux" + std::to_string(++servers);
    std::filesystem::create_directories(server);
    tmux = test::tmux_command(server);
    const std::string pane = "cd " + sh_quote(work.path()) + " && LANG=C.UTF-8 VORNPATH=" + sh_quote(root.path()) +
                             " VORN_INI=" + sh_quote(work.path() + "/vorn.ini") + " " + command +
                             "; echo exit=$?; stty -a > modes; exec sleep 600";
    shell(tmux + " new-session -d -x 80 -y 24 " + sh_quote(pane));
  }
  void stop() {
    if (!tmux.empty()) shell(tmux + " kill-server 2>/dev/null");
    tmux.clear();
  }
  std::string screen() { return shell(tmux + " capture-pane -p"); }
  void keys(const std::string& args) { shell(tmux + " send-keys " + args); }
  bool shows(const std::string& text) {
    return test::wait_until([&] { return screen().find(text) != std::string::npos; });
  }
  // The terminal as a shell has it once the program gave it back.
  void expect_terminal_restored() {
    const std::string path = work.path() + "/modes";
    ASSERT_TRUE(test::wait_until([&] { return test::file_text(path).find("speed") != std::string::npos; }));
    const std::string modes = test::file_text(path);
    for (const char* mode : {" icanon", " echo ", " icrnl "})
      EXPECT_NE(modes.find(mode), std::string::npos) << mode << modes;
  }

  test::TempDataRoot root, work;
  std::string tmux;
  int servers = 0;
};

// A terminal type without cursor addressing would draw the screen on one
// row: it is refused as a terminal type terminfo does not know is.
TEST_F(TerminalRun, ATerminalWithoutCursorAddressingIsRefusedLikeAnUnknownOne) {
  for (const std::string type : {"no-such-tt", "dumb"}) {
    SCOPED_TRACE(type);
    start("TERM=" + type + " " + sh_quote(VORN_BINARY) + " -k");
    ASSERT_TRUE(shows("exit=")) << screen();
    const std::string shown = screen();
    EXPECT_NE(shown.find("vorn: the terminal cannot be used (TERM=" + type + ")\nexit=1\n"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Keyboard Definition"), std::string::npos) << shown;
    expect_terminal_restored();
    stop();
    std::remove((work.path() + "/modes").c_str());
  }
}

// Enter sends CR and Ctrl-J LF: the keyboard definition sees two keys.
TEST_F(TerminalRun, CtrlJIsAKeyApartFromEnter) {
  start(sh_quote(VORN_BINARY) + " -k");
  ASSERT_TRUE(shows("Do you wish to Continue? (Y or N)")) << screen();
  keys("y");
  ASSERT_TRUE(shows("BACKSPACE")) << screen();
  keys("C-j");
  ASSERT_TRUE(shows("Key codes received: ")) << screen();
  EXPECT_NE(screen().find("Key codes received: 0A"), std::string::npos) << screen();
  keys("Enter");  // END
  ASSERT_TRUE(shows("Key codes received: 10D")) << screen();
  keys("Enter");  // END again: the utility offers to stop
  ASSERT_TRUE(shows("Terminate Program? (Y or N)")) << screen();
  keys("y");
  ASSERT_TRUE(shows("exit=0")) << screen();
  expect_terminal_restored();
}

// The default keymaps give Ctrl-J to "TAB 2": on the order form it moves
// to the next field as Tab does, where it used to be ENTER.
TEST_F(TerminalRun, CtrlJTabsToTheNextFieldOnAForm) {
  start(sh_quote(SHOW_PROBE));
  ASSERT_TRUE(shows("ORDER")) << screen();
  keys("-l Smith");
  keys("C-j");
  keys("F4 DC");  // DEL END ITEM: the quantity's 0 goes
  keys("-l 12");
  keys("Enter");
  ASSERT_TRUE(shows("Saved 1: ")) << screen();
  EXPECT_NE(screen().find("Saved 1: Smith x 12 at"), std::string::npos) << screen();
  keys("F2");  // END
  ASSERT_TRUE(shows("exit=0")) << screen();
}

// Print screen with the shipped winprint and no lp: what winprint says goes
// to the system-error log, never across the form; the last row says the
// screen was not printed and where it is kept.
TEST_F(TerminalRun, PrintScreenSaysWhatBecameOfTheScreenOnTheLastRowOnly) {
  std::filesystem::copy_file(std::string(VORN_SOURCE_DIR) + "/data/winprint", root.path() + "/winprint");
  std::filesystem::permissions(root.path() + "/winprint", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(work.path() + "/tmp");
  start("PATH=/nonexistent TMPDIR=" + sh_quote(work.path() + "/tmp") + " VORN_SYS_ERR_LOG=" +
        sh_quote(work.path() + "/sys.log") + " " + sh_quote(SHOW_PROBE));
  ASSERT_TRUE(shows("ORDER")) << screen();
  keys("-l Smith");
  keys("F4 p");  // PRINT SCRN-1: GO, then "p"
  ASSERT_TRUE(shows("Screen not printed (winprint status 1): kept in ")) << screen();
  const std::string shown = screen();
  EXPECT_EQ(shown.find("winprint:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Customer:  Smith"), std::string::npos) << shown;
  const std::string log = test::file_text(work.path() + "/sys.log");
  EXPECT_NE(log.find("winprint: no lp on this system; the print file is kept as " + work.path() + "/tmp/vornprt"),
            std::string::npos)
      << log;
  keys("F2");  // END
  ASSERT_TRUE(shows("exit=0")) << screen();
}

}  // namespace
}  // namespace vorn
