/*
 * Starts a further session of the program, in a terminal of its own or headless. ss_start_session
 * works out whether this engine is headless, lets ss_session_launcher choose from the environment
 * and ss_session_argv build the command, then runs it. The left-out list takes effect by two
 * routes: add_settings skips those names for a tmux window, while the other launchers hand the
 * list to the spawn.
 */
#include "core/session_launcher.h"

#include <filesystem>
#include <string_view>

#include "core/system_services.h"
#include "platform/environment.h"
#include "platform/process_spawn.h"
#include "platform/term_backend.h"

namespace vorn {

namespace {

constexpr size_t kMinimisedByte = 650;

// The key is eight characters without a terminator, so the length is given. Only blanks at the end
// go: "AB12    " becomes "-session=AB12".
std::string key_argument(const char key[8]) {
  std::string k(key, 8);
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return "-session=" + k;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    // Skipping blanks before each word keeps runs of them from making empty words: "term  -e "
    // gives "term" and "-e". Quotes have no special meaning.
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const size_t end = text.find_first_of(" \t", start);
    words.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// An entry must not be empty, since back() reads its last character. "VORN_SCRIPT_*" is compared
// without its star, so it matches "VORN_SCRIPT_A".
bool left_out(std::string_view name) {
  for (const std::string& n : ss_session_left_out())
    if (name == n || (n.back() == '*' && name.starts_with(std::string_view(n).substr(0, n.size() - 1)))) return true;
  return false;
}

// "-e NAME=value" for every VORN setting a tmux window should have: the
// window's shell has the tmux server's environment, not this engine's.
void add_settings(std::vector<std::string>& argv) {
  for (const EnvVarInfo& v : env_table()) {
    const std::string_view name = v.name;
    const char* value = env_value(v.id);
    if (!value || !name.starts_with("VORN") || left_out(name) || v.id == EnvVar::terminal) continue;
    argv.push_back("-e");
    argv.push_back(std::string(name) + "=" + value);
  }
}

std::vector<std::string> tmux_argv(const char key[8]) {
  std::vector<std::string> argv{"tmux", "new-window"};
  add_settings(argv);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (!error) {
    argv.push_back("-c");
    argv.push_back(here.string());
  }
  // tmux takes what follows its options as the command, so the program and its key come last.
  argv.push_back(ss_program_path());
  argv.push_back(key_argument(key));
  return argv;
}

}  // namespace

const std::vector<std::string>& ss_session_left_out() {
  static const std::vector<std::string> names{"VORN_KEY_FILE", "VORN_TST_DIR", "VORN_SCRIPT_*"};
  return names;
}

SessionLauncher ss_session_launcher(bool headless) {
  if (env_text(EnvVar::session_cmd)) return SessionLauncher::command;
  if (env_text(EnvVar::tmux) && !headless) return SessionLauncher::tmux_window;
  return headless ? SessionLauncher::headless : SessionLauncher::none;
}

std::vector<std::string> ss_session_argv(SessionLauncher launcher, const char key[8]) {
  switch (launcher) {
    case SessionLauncher::command: {
      // Relies on VORN_SESSION_CMD being set, which ss_session_launcher checks before it answers
      // command.
      std::vector<std::string> argv = words_of(env_text(EnvVar::session_cmd));
      argv.push_back(ss_program_path());
      argv.push_back(key_argument(key));
      return argv;
    }
    case SessionLauncher::tmux_window: return tmux_argv(key);
    case SessionLauncher::headless: return {ss_program_path(), key_argument(key)};
    case SessionLauncher::none: break;
  }
  return {};
}

bool ss_start_session(const char key[8], const uint8_t* print_area, size_t print_area_len) {
  const char* terminal = env_text(EnvVar::terminal);
  const bool headless = (terminal && std::string_view(terminal) == "headless") || !stdio_is_terminal();
  const SessionLauncher launcher = ss_session_launcher(headless);
  std::vector<std::string> argv = ss_session_argv(launcher, key);
  if (argv.empty()) return false;
  // Offset 650 exists only in an area of at least 651 bytes; a null or shorter area means
  // foreground.
  const bool background = print_area && print_area_len > kMinimisedByte && print_area[kMinimisedByte] == '_';
  if (launcher == SessionLauncher::tmux_window) {
    // Index 2 is just behind "tmux" and "new-window", so the flag is read as an option of
    // new-window.
    if (background) argv.insert(argv.begin() + 2, "-d");
    return run_program(argv) == 0;
  }
  const std::string program = ss_find_on_path(argv[0]);
  if (program.empty()) return false;
  return spawn_program_without(program, argv, ss_session_left_out()) > 0;
}

}  // namespace vorn
