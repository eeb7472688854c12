#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "core/control_block.h"
#include "core/error_window.h"
#include "core/object_handles.h"
#include "core/pool_memory.h"
#include "files/front/file_manager.h"
#include "interpreter/error_display.h"
#include "platform/environment.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "session/token_cache.h"
#include "session/user_passwords.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/keys/key_input.h"
#include "terminal/profile/profile.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/screen_snapshot.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/status_window.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/window_manager_state.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {

namespace {

// Every test starts with the environment the tests before it started with:
// what a test sets or unsets (VORNPATH, VORN_INI, the trace files of a thin
// client ...) ends with it. ctest runs each test in a process of its own;
// run whole, a program's tests would otherwise hand their settings on to
// the tests after them and to every program those start.
class EnvironmentPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    saved_ = current();
    env_reread();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::map<std::string, std::string> now = current();
    for (const auto& [name, value] : now)
      if (!saved_.contains(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_) {
      const auto it = now.find(name);
      if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
    }
    env_reread();
  }

 private:
  static std::map<std::string, std::string> current() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      const size_t equals = text.find('=');
      if (equals != std::string_view::npos)
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
  }
  std::map<std::string, std::string> saved_;
};

// Installed in every test program that uses these helpers.
[[maybe_unused]] const bool environment_per_test = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentPerTest);
  return true;
}();

}  // namespace

TempDataRoot::TempDataRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  setenv("VORNPATH", path_.c_str(), 1);
}

TempDataRoot::~TempDataRoot() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  unsetenv("VORNPATH");
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CapturedReports::CapturedReports() {
  previous_ = set_sys_err_sink([this](const SysErrReport& r) { reports_.push_back(r); });
}

CapturedReports::~CapturedReports() { set_sys_err_sink(std::move(previous_)); }

std::vector<std::string> CapturedReports::texts() const {
  std::vector<std::string> out;
  for (const auto& r : reports_) out.push_back(r.text);
  return out;
}

bool CapturedReports::contains(const std::string& text) const {
  for (const auto& r : reports_)
    if (r.text == text) return true;
  return false;
}

namespace {

// The window manager starts once for a run and keeps its windows, keymaps
// and pending keys in the pools: with the pools started afresh it starts
// again too, and every keymap is forgotten. The terminal's routines it calls
// stay as they are (a test that replaces them puts them back itself); the
// run's snapshots are numbered from 0 again, its test script is read
// again when the next terminal starts, and no thin-client user is known.
void reset_terminal() {
  tm_close_window();
  WmState& state = wm_state();
  const WmTerminalCalls calls = state.calls;
  state = WmState{};
  state.calls = calls;
  wm_reset_composition();
  // Surfaces and windows of an earlier start kept their work files in the
  // pools that are started afresh.
  wm_forget_all_windows();
  wm_forget_all_surfaces();
  wm_set_status_show(nullptr);
  tm_frame_layer() = FrameLayer{};  // no frame lines or buttons from an earlier screen  // the status window shows the plain way until a window manager starts
  wm_reset_keymaps();
  tm_forget_keymaps();
  tm_reset_input();
  tm_reset_snapshots();
  tm_script_reset();  // the next terminal reads VORN_SCRIPT_IN and VORN_TST_DIR again
  tm_set_client_user("");
}

}  // namespace

void fresh_engine() {
  ctl_fill_defaults();
  reset_error_reporting();
  set_error_window_host(nullptr);
  set_message_window_host(nullptr);
  // The message layer's languages, the USER file and the option-token file
  // kept open for reading are files in the pools.
  la_end();
  rt_forget_error_files();
  ut_forget_user_pw_file();
  ut_forget_token_file();
  // What an earlier test left open lives in the pools about to start
  // afresh: its files are closed first (their drivers give back what they
  // hold outside the pools), and every handle is forgotten, so a word kept
  // from that test (the query's open element files, a pending query) names
  // nothing rather than freed memory.
  {
    CapturedReports closing;  // what the earlier test left is not this one's
    fm_close_all();
  }
  oh_release_level(0);
  mm_init();
  install_token_cache();  // cv_init starts it
  reset_terminal();
}

}  // namespace vorn::test
