// Test scripts and snapshots start with the terminal: runs of the real
// program whose screens come before the window manager (the login dialog,
// the keyboard definition), recorded headless from a key file into the
// committed case, and the committed case replayed to the same screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/front_fixture.h"
#include "support/keymap_file_reader.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kScreens = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/";

// The script a case replays, without the comment line that begins it (the
// recorder writes none).
std::string recorded_part(const std::string& script) {
  return script.starts_with("#!") ? script.substr(script.find('\n') + 1) : script;
}

class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::seed_data_root(root.path())); }

  std::string env() const {
    return "VORNPATH=" + root.path() + " TERM=vorn-test VORN_INI=" + work.path() + "/vorn.ini";
  }

  // Records a run typed from a key file into work/rec: its script and its
  // expected screens.
  test::ProgramRun record(const std::string& args, const std::string& keys) {
    const std::string key_file = work.path() + "/keys.txt";
    std::ofstream(key_file) << keys;
    const std::string rec = work.path() + "/rec";
    return test::run_program("env", "VORN_TERMINAL=headless " + env() + " VORN_KEY_FILE=" + key_file +
                                        " VORN_SCRIPT_OUT=" + rec + "/run.scr VORN_TST_DIR=" + rec + " timeout 120 " +
                                        VORN_BINARY + " " + args);
  }

  // The recording is the committed case: the same script and screens.
  void expect_recorded_as(const std::string& case_name) {
    const std::string case_dir = kScreens + case_name;
    EXPECT_EQ(test::file_text(work.path() + "/rec/run.scr"), recorded_part(test::file_text(case_dir + "/run.scr")));
    EXPECT_EQ(test::compare_snapshots(case_dir + "/expect", work.path() + "/rec/expect"), "");
  }

  test::ScreenCaseRun replay(const std::string& args, const std::string& case_name, const std::string& more_env = "") {
    return test::run_screen_case(VORN_BINARY, args, kScreens + case_name, work.path() + "/replay",
                                 env() + " " + more_env);
  }

  test::TempDataRoot root, work;
};

// The login dialog: a wrong password refused (the warning acknowledged),
// then the dialog cancelled; the run ends with -1.
class LoginScript : public ScriptedRun {
 protected:
  void SetUp() override {
    ScriptedRun::SetUp();
    const std::vector<uint8_t> rec = test::user_record("SOM", "someone-typed", "pw9");
    ASSERT_FALSE(rec.empty());
    ASSERT_TRUE(test::seed_users(root.path(), {rec}));
  }
};

// The password typed is not in the script: a variable stands for it.
TEST_F(LoginScript, TheLoginDialogIsRecordedWithItsScreens) {
  const test::ProgramRun r = record("-login", "\"someone-typed\"\n0x109\n\"bad\"\n0x10D\n0x10D\n0x11B\n");
  EXPECT_EQ(r.status, 255) << r.err;
  expect_recorded_as("login_dialog");
  EXPECT_EQ(test::file_text(work.path() + "/rec/run.scr").find("bad"), std::string::npos);
}

TEST_F(LoginScript, TheLoginDialogReplaysToItsCommittedScreens) {
  const test::ScreenCaseRun r = replay("-login", "login_dialog", "VORN_SCRIPT_HIDDEN_1=bad");
  EXPECT_EQ(r.run.status, 255) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_NE(test::file_text(work.path() + "/replay/actual/screen.001").find("Invalid Password"), std::string::npos);
}

// The keyboard definition: the 37 keys of a keyboard (F2 as END, F3 as
// OPTION, ... as the default keymaps have them), written as the keymap of
// the terminal type; a run that writes it ends with 1.
const char* const kKeyboard =
    "\"y\"\n"
    "0x108\n0x171\n0x10D\n0x109\n0x172\n0x173\n0x178\n0x179\n0x126\n0x127\n0x128\n0x125\n0x12D\n0x12E\n"
    "0x174\n0x175\n0x170\n0x176\n0x177\n0x370\n0x371\n0x372\n0x373\n0x121\n0x122\n"
    "\"0123456789\"\n0x124\n0x528\n\"y\"\n";

TEST_F(ScriptedRun, TheKeyboardDefinitionIsRecordedWithItsScreens) {
  const test::ProgramRun r = record("-k", kKeyboard);
  EXPECT_EQ(r.status, 1) << r.err;
  expect_recorded_as("keyboard_definition");
}

// Replayed: the same screens, the last one the utility's end, and the
// keymap written, "TAB 2" on Ctrl-J.
TEST_F(ScriptedRun, TheKeyboardDefinitionReplaysToItsScreensAndWritesTheKeymap) {
  const test::ScreenCaseRun r = replay("-k", "keyboard_definition");
  EXPECT_EQ(r.run.status, 1) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string last = test::file_text(work.path() + "/replay/actual/screen.039");
  EXPECT_NE(last.find(" successfully completed!"), std::string::npos) << last;
  ASSERT_TRUE(test::start_file_manager_on_native_driver(root));
  const std::vector<test::StoredKeymapRecord> records = test::stored_keymap_records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().term, "vorn-test ");
  EXPECT_TRUE(test::has_single_key(records, records.front().user, 20000, 0x0A));
  EXPECT_TRUE(test::has_single_key(records, records.front().user, 274, 0x171));  // END
}

}  // namespace
}  // namespace vorn
