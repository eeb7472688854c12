// Runs of a screen case whose process leaves for a session of its own
// (a suspend file in the root's "Sess", a new run of the program with
// "-session="): headless, with the new session started through a launcher
// command that gives it the case's session/run.scr and a snapshot
// directory of its own; and on the ncurses backend in tmux, the program in
// window 0 and the new session in window 1 (the engine running inside tmux
// opens it), whose screen is read once it shows a text the caller names;
// END (F2) there ends that session and closes its window.
#pragma once

#include <filesystem>
#include <string>

#include "support/screen_case.h"
#include "terminal/tmux_pane.h"

namespace vorn::test {

// The suspend files waiting in the root's session directory.
inline size_t suspend_files_in(const std::string& root) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(root + "/Sess", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// The case headless (snapshots into work_dir/headless/actual); the new
// session's go into work_dir/session/actual.
inline ScreenCaseRun run_case_with_session_launcher(const std::string& binary, const std::string& root,
                                                    const std::string& case_dir, const std::string& work_dir) {
  const std::string launcher =
      "env VORN_TST_DIR=" + work_dir + "/session VORN_SCRIPT_IN=" + case_dir + "/session/run.scr";
  return run_screen_case(binary, "", case_dir, work_dir + "/headless",
                         "VORN_TERMINAL=headless VORNPATH=" + root +
                             " TERM=vorn-test VORN_SESSION_CMD=" + sh_quote(launcher));
}

struct OwnSessionTmuxRun {
  std::string first;    // window 0 once the program in it ended ("exit=" and its status)
  std::string second;   // window 1 when it showed the text, or as it was last seen
  std::string windows;  // the window list when the text did not come
  bool shown = false;
  bool second_closed = false;
};

// Runs binary on root with the case's run.scr in window 0 (snapshots into
// dir/actual) and waits for window 1 to show shown_text; kills the server
// at the end.
inline OwnSessionTmuxRun run_own_session_in_tmux(const std::string& binary, const std::string& root,
                                                 const std::string& case_dir, const std::string& dir,
                                                 const std::string& shown_text) {
  constexpr char kOwnSettingsUnset[] =
      "-u VORNPATH -u VORN_TERMINAL -u VORN_KEY_FILE -u VORN_SCRIPT_IN -u VORN_SCRIPT_OUT -u VORN_TST_DIR "
      "-u VORN_SESSION_CMD";
  std::filesystem::create_directories(dir + "/tmux");
  const std::string tmux = tmux_command(dir + "/tmux");
  const std::string pane = "cd " + sh_quote(dir) + " && env " + kOwnSettingsUnset + " LANG=C.UTF-8 VORNPATH=" +
                           sh_quote(root) + " VORN_SCRIPT_IN=" + sh_quote(case_dir + "/run.scr") +
                           " VORN_TST_DIR=" + sh_quote(dir) + " " + sh_quote(binary) +
                           "; echo exit=$?; exec sleep 600";
  shell(tmux + " new-session -d -x 80 -y 24 " + sh_quote(pane));
  const auto windows = [&] { return shell(tmux + " list-windows -F '#{window_index}'"); };
  OwnSessionTmuxRun r;
  r.shown = wait_until([&] {
    if (windows().find("1\n") == std::string::npos) return false;
    r.second = shell(tmux + " capture-pane -p -t :1");
    return r.second.find(shown_text) != std::string::npos;
  });
  wait_until([&] {
    r.first = shell(tmux + " capture-pane -p -t :0");
    return r.first.find("exit=") != std::string::npos;
  });
  if (r.shown) {
    shell(tmux + " send-keys -t :1 F2");
    r.second_closed = wait_until([&] { return windows().find("1\n") == std::string::npos; });
  }
  r.windows = windows();
  shell(tmux + " kill-server 2>/dev/null");
  return r;
}

}  // namespace vorn::test
