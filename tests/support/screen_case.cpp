/*
 * Runs a scripted program, either headless under a timeout or inside a tmux pane, and compares the
 * screens it wrote with the expected ones. Both runners clear the old actual directory, run the
 * program with the script and work directory in its environment, and then hand both snapshot
 * directories to the same comparison, whose text is empty on a match.
 */
#include "support/screen_case.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "terminal/tmux_pane.h"

namespace vorn::test {

namespace {

namespace fs = std::filesystem;

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::set<std::string> screens_in(const std::string& dir) {
  std::set<std::string> names;
  // With the error code, a missing directory gives an empty set instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().starts_with("screen.")) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::istringstream s(text);
  // getline drops the newline, so a missing newline at the end of the last row is no difference.
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// The rows of one screen that differ, expected above actual.
std::string screen_difference(const std::string& name, const fs::path& expect, const fs::path& actual) {
  const std::vector<std::string> e = lines_of(expect), a = lines_of(actual);
  std::ostringstream out;
  const size_t rows = std::max(e.size(), a.size());
  for (size_t r = 0; r < rows; ++r) {
    // A row that only one side has is shown against "(no row)", so even an extra blank row counts
    // as a difference.
    const std::string want = r < e.size() ? e[r] : "(no row)", got = r < a.size() ? a[r] : "(no row)";
    if (want == got) continue;
    out << "  row " << r + 1 << " expected |" << want << "|\n";
    out << "  row " << r + 1 << "   actual |" << got << "|\n";
  }
  const std::string rows_text = out.str();
  if (rows_text.empty()) return "";
  return name + " differs:\n" + rows_text;
}

}  // namespace

std::string compare_snapshots(const std::string& expect_dir, const std::string& actual_dir) {
  const std::set<std::string> expected = screens_in(expect_dir), actual = screens_in(actual_dir);
  // Without this check, a case with no snapshots would pass whenever the program wrote none.
  if (expected.empty()) return "no expected screens in " + expect_dir + "\n";
  // The union is walked in name order, so a missing screen.001 is reported before a difference in
  // screen.002.
  std::set<std::string> all = expected;
  all.insert(actual.begin(), actual.end());
  for (const std::string& name : all) {
    if (!actual.count(name)) return name + " was expected but not written\n";
    if (!expected.count(name)) return name + " was written but not expected\n";
    const std::string difference =
        screen_difference(name, fs::path(expect_dir) / name, fs::path(actual_dir) / name);
    if (!difference.empty()) return difference;
  }
  return "";
}

ScreenCaseRun run_screen_case(const std::string& program, const std::string& args, const std::string& case_dir,
                              const std::string& work_dir, const std::string& env) {
  ScreenCaseRun r;
  std::error_code ec;
  // Screens left by an earlier run would otherwise be compared as if this run had written them.
  fs::remove_all(fs::path(work_dir) / "actual", ec);
  fs::create_directories(work_dir, ec);
  // env follows the fixed settings, so it can override them here; in the tmux run it comes first
  // and the fixed settings win.
  const std::string command_args = "VORN_TERMINAL=headless VORN_SCRIPT_IN=" + quoted(case_dir + "/run.scr") +
                                   " VORN_TST_DIR=" + quoted(work_dir) + " " + env + " timeout " +
                                   std::to_string(kScreenCaseTimeout) + " " + quoted(program) + " " + args;
  // The -u options keep recording and stepping settings of the calling environment from reaching
  // the program.
  r.run = run_program("env", "-u VORN_SCRIPT_OUT -u VORN_SCRIPT_STEP " + command_args);
  r.differences = compare_snapshots(case_dir + "/expect", work_dir + "/actual");
  return r;
}

TerminalCaseRun run_screen_case_in_tmux(const std::string& program, const std::string& args,
                                        const std::string& case_dir, const std::string& work_dir,
                                        const std::string& env) {
  TerminalCaseRun r;
  std::error_code ec;
  fs::remove_all(fs::path(work_dir) / "actual", ec);
  const std::string server = work_dir + "/tmux";
  fs::create_directories(server, ec);
  const std::string tmux = tmux_command(server);
  // The echo gives the wait below its mark, and the sleep keeps the pane open long enough to be
  // captured.
  const std::string pane = "cd " + quoted(work_dir) + " && LANG=C.UTF-8 " + env +
                           " VORN_SCRIPT_IN=" + quoted(case_dir + "/run.scr") + " VORN_TST_DIR=" + quoted(work_dir) +
                           " " + quoted(program) + " " + args + "; echo exit=$?; exec sleep 600";
  shell(tmux + " new-session -d -x 80 -y 24 " + quoted(pane));
  // Each poll overwrites r.pane, so it ends up holding the last capture, with or without the mark.
  wait_until([&] {
    r.pane = shell(tmux + " capture-pane -p");
    return r.pane.find("exit=") != std::string::npos;
  });
  // This also ends the sleep still running in the pane.
  shell(tmux + " kill-server 2>/dev/null");
  r.differences = compare_snapshots(case_dir + "/expect", work_dir + "/actual");
  return r;
}

}  // namespace vorn::test
