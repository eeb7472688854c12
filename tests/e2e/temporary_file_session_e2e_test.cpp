// A temporary file carried into a session of its own, through the real
// program on a data root seeded from data/ and tests/fixtures/temp-session:
// VORN MENU, the demo's menu, option 7 the batch menu, where W runs NOTE
// WRITER (two notes into NOTES, the batch menu's temporary file of the area
// class a SUBPROCESS shares) and R starts NOTE READER with the suspend flag.
// DEM asks for separate sessions: the reader takes its own copy of the
// batch menu's notes into its suspend file, and in the new run of the
// program it finds both and copies them into NOTECOPY, read back here with
// vorn -e. The case is the committed script of
// tests/e2e/screens/batch/temp_session with its committed screens: the new
// session (which has no screen) through a launcher command headless, and
// in tmux a second window on the ncurses backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "own_session_runs.h"
#include "support/program_run.h"
#include "support/seeded_screen_case.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/batch/temp_session";

class TemporaryFileSessionRun : public test::SeededScreenCase {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"temp-session"}, error)) << error;
  }

  // The texts of NOTECOPY's records, in key order (a note's number is its
  // first 2 bytes, its text the next 24, a line each in the unloaded file);
  // empty while the file is not there.
  std::vector<std::string> notes_seen() const {
    const std::string data = root + "/DM1/DEM/Data/NOTECOPY";
    if (!fs::exists(data + ".dat")) return {};
    const std::string flat = work.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun unload =
        test::run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + data + "'");
    if (unload.status != 0) return {"unload failed: " + unload.err};
    std::vector<std::string> texts;
    const std::string records = test::file_text(flat + "/NOTECOPY");
    for (size_t at = 0; at + 26 < records.size(); at += 27) {
      const std::string text = records.substr(at + 2, 24);
      texts.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return texts;
  }

  bool both_notes_seen() const { return notes_seen() == std::vector<std::string>{"FIRST", "SECOND"}; }
};

TEST_F(TemporaryFileSessionRun, TheReaderInItsOwnSessionFindsTheBatchMenusNotes) {
  const test::ScreenCaseRun r = test::run_case_with_session_launcher(VORN_BINARY, root, kCase, work.path());
  EXPECT_CASE_RAN_HEADLESS(r);
  EXPECT_TRUE(test::wait_until([&] { return test::suspend_files_in(root) == 0 && both_notes_seen(); }))
      << test::suspend_files_in(root) << " suspend file(s) left; notes seen: " << testing::PrintToString(notes_seen());
}

TEST_F(TemporaryFileSessionRun, TheSameFromTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kCase);
  EXPECT_CASE_RAN_IN_TMUX(r);
  EXPECT_TRUE(test::wait_until([&] { return test::suspend_files_in(root) == 0 && both_notes_seen(); }))
      << test::suspend_files_in(root) << " suspend file(s) left; notes seen: " << testing::PrintToString(notes_seen());
}

}  // namespace
}  // namespace vorn
