// Screen cases: a whole run of a program driven by a test script, its
// screen snapshots compared with a committed set.
//
// A case is a directory holding "run.scr" (the script) and "expect/" (the
// snapshots screen.000, screen.001, ... that a recording of the script
// wrote). run_screen_case runs the program on the headless terminal with
// VORN_SCRIPT_IN set to the script and VORN_TST_DIR to a work directory,
// under a timeout, and compares the work directory's "actual/" with the
// case's "expect/". The comparison names the first screen that differs and
// shows its differing rows, expected above actual.
//
// A case is made (or made again after a deliberate change) by recording:
// run the program on a terminal with VORN_SCRIPT_OUT=<case>/run.scr and
// VORN_TST_DIR=<case>, then review the screens before committing them.
#pragma once

#include <string>

#include "support/program_run.h"

namespace vorn::test {

// The seconds a case may take before it counts as hung.
constexpr int kScreenCaseTimeout = 120;

struct ScreenCaseRun {
  ProgramRun run;
  std::string differences;  // empty when every screen is as expected
};

// Runs program with args (shell words) for the case in case_dir; env holds
// more settings as shell words ("VORNPATH=/x ..."), work_dir receives
// actual/.
ScreenCaseRun run_screen_case(const std::string& program, const std::string& args, const std::string& case_dir,
                              const std::string& work_dir, const std::string& env = "");

// The same case in a tmux pane on the ncurses backend (the terminal's own
// keymap): env (shell words) and args as above; the pane ends with
// "exit=<status>", which `pane` holds as the pane showed it at the end.
struct TerminalCaseRun {
  std::string pane;
  std::string differences;  // empty when every screen is as expected
};
TerminalCaseRun run_screen_case_in_tmux(const std::string& program, const std::string& args,
                                        const std::string& case_dir, const std::string& work_dir,
                                        const std::string& env = "");

// Compares two snapshot directories: empty when they hold the same screens,
// else a readable account of the first difference.
std::string compare_snapshots(const std::string& expect_dir, const std::string& actual_dir);

}  // namespace vorn::test
