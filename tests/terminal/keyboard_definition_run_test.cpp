// Whole runs of "vorn -k" on a seeded data root, typed through the headless
// terminal's key file: the keymap written ends the run with exit code 1 and
// lets the engine start on a terminal type that had no keymap, whose keys
// then work; a stopped
// run ends with 0 and leaves the KEYMAP file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/front_fixture.h"
#include "support/keymap_file_reader.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// One code per key of the key table, as a key file writes them.
std::string key_lines(int first, int last = 36) {
  std::string lines;
  for (int r = first; r <= last; ++r) lines += std::to_string(0x300 + r) + "\n";
  return lines;
}

// The contents of every file of the root whose name mentions the keymap.
std::map<std::string, std::string> keymap_files(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.find("KEYMAP") == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return out;
}

class KeyboardDefinitionRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::seed_data_root(root.path())); }

  // Runs the program with these keys (and arguments) on a terminal type
  // the seed has no keymap for.
  test::ProgramRun run(const std::string& args, const std::string& keys, const std::string& program = VORN_BINARY) {
    const std::string key_file = work.path() + "/keys.txt";
    std::ofstream(key_file) << keys;
    const std::string env = "120 env VORN_TERMINAL=headless TERM=no-such-tt VORNPATH=" + root.path() +
                            " VORN_INI=" + work.path() + "/vorn.ini VORN_KEY_FILE=" + key_file + " ";
    return test::run_program("timeout", env + program + " " + args);
  }

  test::TempDataRoot root, work;
};

TEST_F(KeyboardDefinitionRun, AWrittenKeymapStartsTheEngineAndAStopChangesNothing) {
  // Without a keymap the engine does not start.
  const test::ProgramRun before = run("", "");
  EXPECT_NE(before.err.find("Can't find a keymap for this terminal/user"), std::string::npos) << before.err;

  const test::ProgramRun defined = run("-k", "\"Y\"\n" + key_lines(0) + "\"Y\"\n");
  EXPECT_EQ(defined.status, 1) << defined.err;
  ASSERT_TRUE(test::start_file_manager_on_native_driver(root));
  const std::vector<test::StoredKeymapRecord> records = test::stored_keymap_records();
  EXPECT_EQ(records.size(), 36u);
  EXPECT_TRUE(test::has_single_key(records, records.empty() ? "" : records[0].user, 20026, 0x300 + 36));

  // Now the start-up finds the keymap and goes on to the first process.
  const test::ProgramRun after = run("", "");
  EXPECT_EQ(after.err.find("Can't find a keymap"), std::string::npos) << after.err;
  const bool went_on = after.err.find("0LA VORN MENU, file 0LA PROCESS") != std::string::npos ||
                       after.err.find("input has ended") != std::string::npos;
  EXPECT_TRUE(went_on) << after.err;

  // The order form of the show probe ends on the END key just defined; the
  // END key of the default keymaps means nothing on this terminal type.
  EXPECT_EQ(run("", std::to_string(0x301) + "\n", SHOW_PROBE).status, 0);
  EXPECT_EQ(run("", "0x171\n", SHOW_PROBE).status, 74);

  // Keymaps exist: agreed to delete them, then END at the tenth key and
  // "Y" to stop. Nothing changes.
  const std::map<std::string, std::string> files = keymap_files(root.path());
  ASSERT_FALSE(files.empty());
  const test::ProgramRun stopped = run("-k", "\"Y\"\n\"Y\"\n" + key_lines(0, 8) + std::to_string(0x301) + "\n\"y\"\n");
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(keymap_files(root.path()), files);
}

}  // namespace
}  // namespace vorn
