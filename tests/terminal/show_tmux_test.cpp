// The show probe on a real terminal (the ncurses backend in a tmux pane):
// driven by the keys of its committed script, it shows the screens of the
// headless run, frames drawn with line-drawing characters where the
// snapshots have "+", "-" and "|".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal_fixture.h"
#include "tmux_pane.h"

namespace vorn {
namespace {

using test::sh_quote;
using test::shell;
using test::wait_until;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/show_probe";

// The lines of a screen without their trailing blanks, the line-drawing
// characters as the snapshots write them.
std::vector<std::string> plain_lines(std::string text) {
  const std::pair<const char*, char> lines[] = {{"\u2500", '-'}, {"\u2502", '|'}, {"\u250C", '+'},
                                                {"\u2510", '+'}, {"\u2514", '+'}, {"\u2518", '+'}};
  for (const auto& [glyph, ascii] : lines)
    for (size_t at; (at = text.find(glyph)) != std::string::npos;) text.replace(at, std::string(glyph).size(), 1, ascii);
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    out.push_back(line);
  }
  while (out.size() < 24) out.emplace_back();
  out.resize(24);
  return out;
}

TEST(ShowOnATerminal, TheOrderFormShowsTheScreensOfItsHeadlessRun) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  test::TempDataRoot root, work;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  const std::string tmux = test::tmux_command(work.path());
  // The terminal type tmux gives the pane names a default keymap.
  const std::string pane = "LANG=C.UTF-8 VORNPATH=" + sh_quote(root.path()) + " VORN_TST_DIR=" +
                           sh_quote(work.path()) + " " + sh_quote(SHOW_PROBE) + "; echo exit=$?; exec sleep 600";
  shell(tmux + " new-session -d -x 80 -y 24 " + sh_quote(pane));
  struct Server {
    std::string tmux;
    ~Server() { shell(tmux + " kill-server 2>/dev/null"); }
  } server{tmux};
  auto screen = [&] { return shell(tmux + " capture-pane -p"); };
  auto keys = [&](const std::string& args) { shell(tmux + " send-keys " + args); };
  auto shows = [&](const std::string& text) {
    return wait_until([&] { return screen().find(text) != std::string::npos; });
  };

  ASSERT_TRUE(shows("ORDER")) << screen();
  // The keys of run.scr: F4 is GO, so F4 Delete is DEL END ITEM; F9 Down
  // PAN DN ONE; F4 M SHOW MSG-1; F4 1 DIRECT PROC1 (a report in the error
  // window, answered with Enter); Escape CANCEL; F2 END.
  keys("-l Smith");
  keys("Tab");
  keys("-l 12x");
  keys("Enter");
  ASSERT_TRUE(shows("ERROR - Enter a number.")) << screen();
  keys("F4 DC");
  keys("-l 12");
  keys("Tab");
  keys("-l N");
  keys("Tab");
  keys("F4 DC");
  keys("-l 250");
  keys("Enter");
  ASSERT_TRUE(shows("Saved 1: Smith x 12 at 250")) << screen();
  keys("F9 Down");
  ASSERT_TRUE(shows("Option 10006")) << screen();
  keys("F4 M");
  keys("F4 1");
  ASSERT_TRUE(shows("System Error has Occurred")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Reported")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Cancelled")) << screen();

  // The screen the last edit ends on is the headless run's last snapshot.
  EXPECT_EQ(plain_lines(screen()), plain_lines(test::read_text_file(kCase + "/expect/screen.007")));
  keys("F2");
  ASSERT_TRUE(shows("exit=0")) << screen();
  // Every snapshot of the terminal run is the headless one.
  EXPECT_EQ(test::compare_snapshots(kCase + "/expect", work.path() + "/actual"), "");
}

}  // namespace
}  // namespace vorn
