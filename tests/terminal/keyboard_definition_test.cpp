// The keyboard definition utility ("-k") in the test's process: keys typed
// through the headless terminal, the KEYMAP file in a temporary data root.
// The dialogue is checked where it ends (the screen keeps its last rows),
// the result in the file's records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "session/startup.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/driver_interface/record_calls.h"
#include "support/front_fixture.h"
#include "support/keymap_file_reader.h"
#include "terminal/keys/key_input.h"
#include "terminal/keyboard_definition/keyboard_definition.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_file.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"

namespace vorn::test {
namespace {

constexpr uint16_t kYes = 'Y', kNo = 'n';
// The key given for row r of the key table: one code each, none printable.
constexpr uint16_t key_of(int row) { return uint16_t(0x300 + row); }
constexpr uint16_t kBackspace = key_of(0), kEnd = key_of(1);

// Keys for rows first to last.
std::vector<uint16_t> rows(int first, int last = kKeyTableRows - 1) {
  std::vector<uint16_t> keys;
  for (int r = first; r <= last; ++r) keys.push_back(key_of(r));
  return keys;
}
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  int64_t code = -1;
  std::string screen;
};

using Record = StoredKeymapRecord;

class KeyboardDefinition : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    start_on_native_driver();
    setenv("VORN_INI", (root.path() + "/vorn.ini").c_str(), 1);
    std::memcpy(ctl.keymap_name, "vt-test   ", 10);
    std::memcpy(ctl.keymap_user, "abc", 3);
  }

  // Runs the utility on these keys; a run that wants more keys than were
  // given ends as any run whose input ends.
  static Outcome run(const std::vector<uint16_t>& keys) {
    auto backend = std::make_unique<HeadlessBackend>();
    for (uint16_t k : keys) backend->push_key(k);
    tm_use_backend(std::move(backend));
    tm_reset_input();  // a run before may have ended with its input
    Outcome out;
    try {
      out.code = keys_main();
    } catch (const ProgramEnd& end) {
      out.code = end.code();
    }
    out.screen = tm_shown_screen();
    return out;
  }

  static std::vector<Record> records() { return stored_keymap_records(); }
  static void put_keymap(const std::string& term, const std::string& user, uint16_t option, uint16_t key) {
    ASSERT_TRUE(put_one_key_keymap(term, user, option, key));
  }
  static bool has_single_key(uint16_t option, uint16_t key) {
    return test::has_single_key(records(), "ABC", option, key);
  }

  // The answers before the keys: whether to delete the keymaps that exist
  // (when they do), and to go on.
  static std::vector<uint16_t> start() {
    return records().empty() ? std::vector<uint16_t>{kYes} : std::vector<uint16_t>{kNo, kYes};
  }
  static std::vector<uint16_t> complete(const std::vector<uint16_t>& keys) {
    return start() + keys + std::vector<uint16_t>{kYes};
  }
};

// One code per key: 176 combinations, written as 18 records per mode (the
// last with six combinations and four empty entries), sorted, the modes
// alike but for their name; "abc" became the user "ABC".
TEST_F(KeyboardDefinition, SingleKeysGiveEighteenRecordsPerMode) {
  const Outcome out = run(std::vector<uint16_t>{kYes} + rows(0) + std::vector<uint16_t>{kYes});
  EXPECT_EQ(out.code, 1);
  EXPECT_NE(out.screen.find("Keymap for terminal vt-test   , user ABC successfully completed!"), std::string::npos)
      << out.screen;

  std::map<std::string, std::vector<Record>> by_mode;
  for (const Record& r : records()) {
    EXPECT_EQ(r.term, "vt-test   ");
    EXPECT_EQ(r.user, "ABC");
    by_mode[r.mode].push_back(r);
  }
  ASSERT_EQ(by_mode.size(), 2u);
  const std::vector<Record>& menu = by_mode["MENU ENTRY"];
  const std::vector<Record>& data = by_mode["DATA ENTRY"];
  ASSERT_EQ(menu.size(), 18u);
  ASSERT_EQ(data.size(), 18u);
  std::vector<KeymapEntry> all;
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(data[i].seq, i + 1);
    EXPECT_EQ(data[i].entries.size(), i < 17 ? 10u : 6u);
    ASSERT_EQ(menu[i].entries.size(), data[i].entries.size());
    for (size_t k = 0; k < data[i].entries.size(); ++k) {
      EXPECT_EQ(menu[i].entries[k].option, data[i].entries[k].option);
      EXPECT_EQ(menu[i].entries[k].keys, data[i].entries[k].keys);
    }
    all.insert(all.end(), data[i].entries.begin(), data[i].entries.end());
  }
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(int16_t(all[i - 1].keys[0]), int16_t(all[i].keys[0])) << "not sorted at " << i;
  // A few combinations of the captured keys.
  CapturedKeys keys;
  for (int r = 0; r < kKeyTableRows; ++r) keys[size_t(r)] = {key_of(r)};
  std::vector<KeymapEntry> expected = keys_bld_combos(keys);
  keys_sort(expected);
  ASSERT_EQ(all.size(), expected.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].keys, expected[i].keys) << i;
}

// Going back with BACKSPACE, quitting with END answered "N", a printable key
// taken only after "Y", and "N" at the last confirmation: each asks for a
// key again, and the key given then is the one written.
TEST_F(KeyboardDefinition, NavigationAsksForKeysAgain) {
  constexpr uint16_t kOther = 0x3A0;
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;  // up to the row given again
    int next_row;                // the rows from here on follow in order
    uint16_t option;             // a single-key option of the row given again
    uint16_t key;
  };
  const std::vector<Case> cases = {
      {"BACKSPACE at RETURN goes back to END", {kBackspace, kEnd, kBackspace, kOther}, 2, 274, kOther},
      {"BACKSPACE at END goes back to BACKSPACE", {kBackspace, kBackspace, kOther, kEnd}, 2, 20007, kOther},
      {"END answered N asks for the same key", {kBackspace, kEnd, key_of(2), kEnd, kNo, kOther}, 4, 20000, kOther},
      {"a printable TAB is taken after Y", {kBackspace, kEnd, key_of(2), 'x', kNo, 'z', kYes}, 4, 20000, 'z'},
      {"N at the last confirmation asks for TAB DOWN again", rows(0) + std::vector<uint16_t>{kNo, kOther}, 37, 20026,
       kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(complete(c.keys + rows(c.next_row)));
    ASSERT_EQ(out.code, 1) << out.screen;
    EXPECT_TRUE(has_single_key(c.option, c.key));
  }
}

// Two rows given the same key: both are named and asked for again (here
// the keys end there); given apart, the run completes.
TEST_F(KeyboardDefinition, IdenticalKeysAreAskedForAgain) {
  std::vector<uint16_t> keys = rows(0);
  keys[6] = key_of(5);  // PAN = GO
  const Outcome stopped = run(start() + keys + std::vector<uint16_t>{kYes});
  EXPECT_EQ(stopped.code, 74);
  EXPECT_NE(stopped.screen.find("ERROR: The following keys are identical"), std::string::npos) << stopped.screen;
  const size_t error = stopped.screen.find("ERROR: The following keys are identical");
  EXPECT_NE(stopped.screen.find("\n       GO ", error), std::string::npos) << stopped.screen;
  EXPECT_NE(stopped.screen.find("\n       PAN ", error), std::string::npos) << stopped.screen;
  EXPECT_NE(stopped.screen.find("\n   GO   ", error), std::string::npos) << "GO is asked for again";
  EXPECT_TRUE(records().empty());

  const Outcome done = run(start() + keys + std::vector<uint16_t>{kYes, key_of(5), key_of(6)});
  EXPECT_EQ(done.code, 1) << done.screen;
  EXPECT_TRUE(has_single_key(20025, key_of(35)));
}

// Every way to stop ends with exit code 0 and changes no record, even after
// the user agreed to delete the existing keymaps: that deletion waits for
// the new keymap.
TEST_F(KeyboardDefinition, StoppingChangesNothing) {
  put_keymap("vt-test", "ABC", 7, 0x444);
  put_keymap("vt-test", "XYZ", 8, 0x555);
  const std::vector<Record> before = records();
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
  };
  const std::vector<Case> cases = {
      {"N to go on", {kNo, kNo}},
      {"delete, then END at a later key", std::vector<uint16_t>{kYes, kYes} + rows(0, 9) + std::vector<uint16_t>{kEnd, 'y'}},
      {"N at a duplicate combination",  // HELP sends Ctrl+U, the fixed key of DEL TO BEG
       std::vector<uint16_t>{kNo, kYes} + rows(0, 15) + std::vector<uint16_t>{21} + rows(17) +
           std::vector<uint16_t>{kYes, kNo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run(c.keys);
    EXPECT_EQ(out.code, 0);
    EXPECT_NE(out.screen.find("Program terminated at User request."), std::string::npos) << out.screen;
    EXPECT_NE(out.screen.find("No files were changed."), std::string::npos);
    const std::vector<Record> after = records();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].entries.size(), before[i].entries.size());
  }
}

// Keys that make combinations alike: each duplicate is shown and may be
// passed; past the fourth the keymap is not built. A prefix is only shown.
TEST_F(KeyboardDefinition, CombinationWarnings) {
  // HELP, SELECT, SCAN, INSERT and DELETE send the control characters of
  // five fixed keys: five duplicates.
  std::vector<uint16_t> keys = rows(0);
  keys[16] = 21, keys[15] = 5, keys[14] = 3, keys[12] = 22, keys[13] = 23;
  const Outcome many = run(complete(keys) + std::vector<uint16_t>(5, kYes));
  EXPECT_EQ(many.code, 0);
  EXPECT_NE(many.screen.find("Too many warnings. Keymap Not Built!"), std::string::npos) << many.screen;
  EXPECT_TRUE(records().empty());

  // Four duplicates are passed.
  keys[13] = key_of(13);
  const Outcome four = run(complete(keys) + std::vector<uint16_t>(4, kYes));
  EXPECT_EQ(four.code, 1) << four.screen;

  // GO sending Ctrl+C begins every GO combination with CUT's key.
  keys = rows(0);
  keys[5] = 3;
  const Outcome prefix = run(complete(keys) + std::vector<uint16_t>(60, kYes));
  EXPECT_EQ(prefix.code, 1) << prefix.screen;
}

// A file that takes no records: no success is claimed.
TEST_F(KeyboardDefinition, AFailedWriteIsReported) {
  put_keymap("vt-test", "XYZ", 8, 0x555);
  // Every write fails from the first on.
  const auto write = record_calls.write;
  record_calls.write = [](arb* access) {
    access->status = 200060;
    return false;
  };
  const Outcome out = run(std::vector<uint16_t>{kYes} + rows(0) + std::vector<uint16_t>{kYes});
  EXPECT_EQ(out.code, 0);
  EXPECT_NE(out.screen.find("Unable to Write the KEYMAP File(200060)"), std::string::npos) << out.screen;
  EXPECT_EQ(out.screen.find("successfully completed"), std::string::npos);
  record_calls.write = write;
  EXPECT_EQ(records().size(), 2u) << "another user's keymap stays";
}

}  // namespace
}  // namespace vorn::test
