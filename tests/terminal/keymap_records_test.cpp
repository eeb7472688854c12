// Keymap records: the standard combinations of a keyboard's keys, the
// records of a mode, the start-up loading with its precedence, the choice of
// a keymap per show, and the default keymaps of a freshly seeded data root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/control_block.h"
#include "core/process_request.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "support/front_fixture.h"
#include "support/seam_guard.h"
#include "support/seeded_root.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/keymaps/keymap_trie.h"
#include "terminal/screen/terminal_session.h"

namespace vorn::test {
namespace {

// Every key captured as one code: row r gives 0x200 + r.
CapturedKeys single_keys() {
  CapturedKeys keys;
  for (int r = 0; r < kKeyTableRows; ++r) keys[size_t(r)] = {uint16_t(0x200 + r)};
  return keys;
}

std::vector<uint16_t> sequence(const KeymapEntry& e) { return {e.keys.begin(), e.keys.begin() + e.length()}; }

const KeymapEntry* entry_named(const std::vector<KeymapEntry>& entries, const std::string& name) {
  for (const KeymapEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(KeymapCombinations, SingleKeysGiveTheStandardSetWithoutClashes) {
  const std::vector<KeymapEntry> entries = keys_bld_combos(single_keys());
  ASSERT_EQ(entries.size(), 176u);
  EXPECT_TRUE(keys_chk_combos(entries).empty());
  const uint16_t go = 0x205, option = 0x204, pan = 0x206;
  struct Case {
    const char* name;
    uint16_t option;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"CANCEL", 278, {go, 0x201}},
      {"OPTION 7", 7, {option, uint16_t(0x200 + 25 + 7)}},
      {"OPTION 42", 42, {option, option, uint16_t(0x200 + 25 + 4), uint16_t(0x200 + 25 + 2)}},
      {"PAN BOTTOM", 10001, {pan, pan, pan, 0x20A}},
      {"PRINT SCRN-1", 277, {go, 112}},  // a fixed key after GO
      {"SHOW MSG-1", 279, {go, 77}},
      {"EMERGENCY END", 274, {5}},
      {"TAB 2", 20000, {10}},  // Ctrl-J
      {"TAB DOWN", 20026, {0x224}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeymapEntry* e = entry_named(entries, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->option, c.option);
    EXPECT_EQ(sequence(*e), c.keys);
    EXPECT_EQ(combination_option(c.name), c.option);
  }
  EXPECT_EQ(combination_option("OPTION "), -1);
  EXPECT_EQ(combination_option("NO SUCH"), -1);
}

TEST(KeymapCombinations, TooLongClashingAndSortedEntries) {
  // A GO of 25 codes leaves no room for "CANCEL" (GO, END) and the others
  // that start with GO; they are named and left out.
  CapturedKeys keys = single_keys();
  keys[5].assign(25, 0x300);
  std::vector<std::string> too_long;
  const std::vector<KeymapEntry> entries = keys_bld_combos(keys, &too_long);
  EXPECT_EQ(entries.size() + too_long.size(), 176u);
  EXPECT_NE(std::find(too_long.begin(), too_long.end(), "CANCEL"), too_long.end());
  EXPECT_EQ(entry_named(entries, "CANCEL"), nullptr);

  // The same key for GO and PAN: "PAN DN ONE" and "SCROLL LAST-2" get one
  // sequence; END's key as the start of SCAN's makes END begin SCAN.
  keys = single_keys();
  keys[6] = keys[5];
  keys[14] = {keys[1][0], 0x3FF};
  const std::vector<KeymapEntry> clashing = keys_bld_combos(keys);
  bool duplicate = false, prefix = false;
  for (const CombinationClash& c : keys_chk_combos(clashing)) {
    const std::string a = clashing[c.first].name, b = clashing[c.second].name;
    duplicate |= c.duplicate && a == "SCROLL LAST-2" && b == "PAN DN ONE";
    duplicate |= c.duplicate && a == "PAN DN ONE" && b == "SCROLL LAST-2";
    prefix |= !c.duplicate && ((a == "END" && b == "SCAN") || (a == "SCAN" && b == "END"));
  }
  EXPECT_TRUE(duplicate);
  EXPECT_TRUE(prefix);

  // Signed order: 0xFFFF ends a sequence before its extensions, and codes
  // from 0x8000 sort before small ones.
  std::vector<KeymapEntry> sorted(3);
  sorted[0].keys[0] = 5, sorted[0].keys[1] = 6, sorted[0].option = 1;
  sorted[1].keys[0] = 5, sorted[1].option = 2;
  sorted[2].keys[0] = 0x8001, sorted[2].option = 3;
  keys_sort(sorted);
  EXPECT_EQ((std::vector<uint16_t>{sorted[0].option, sorted[1].option, sorted[2].option}),
            (std::vector<uint16_t>{3, 2, 1}));
}

TEST(KeymapRecords, ModesAreWrittenTenEntriesARecordAndReadBack) {
  const std::vector<KeymapEntry> entries = keys_bld_combos(single_keys());
  const auto records = keymap_mode_records("vt100", "   ", "DATA ENTRY", entries);
  ASSERT_EQ(records.size(), 18u);  // 176 entries: the last record holds six
  std::vector<KeymapEntry> back;
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i].size(), kKeymap.size);
    EXPECT_EQ(get_uint(records[i].data(), kKeymap.field("seq")), i + 1);
    EXPECT_EQ(field_text(records[i].data(), kKeymap.field("kbd_mode")), "DATA ENTRY");
    for (const KeymapEntry& e : decode_keymap_record(records[i])) back.push_back(e);
  }
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].option, entries[i].option);
    EXPECT_EQ(back[i].keys, entries[i].keys);
  }
  // Twenty entries: two full records and one of empty entries.
  const std::vector<KeymapEntry> twenty(entries.begin(), entries.begin() + 20);
  const auto full = keymap_mode_records("vt100", "   ", "MENU ENTRY", twenty);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_TRUE(decode_keymap_record(full[2]).empty());
}

// The tables the loading builds, by mode, instead of tries.
std::map<std::string, std::vector<std::vector<uint16_t>>> built;
std::vector<tm_keymap> handles(8);
tm_keymap* record_table(const char name[10], const uint16_t* table) {
  const std::string mode(name, 10);
  auto& entries = built[mode];
  entries.clear();
  for (const uint16_t* e = table; e[0] != 0xFFFF; e += kKeymapEntryWords)
    entries.emplace_back(e, e + kKeymapEntryWords);
  size_t slot = 0;
  while (slot < handles.size() && handles[slot].name[0] && std::memcmp(handles[slot].name, name, 10) != 0) ++slot;
  std::memcpy(handles[slot].name, name, 10);
  return &handles[slot];
}

KeymapEntry entry(uint16_t option, uint16_t key) {
  KeymapEntry e;
  e.option = option;
  e.keys[0] = key;
  return e;
}

class KeymapLoading : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    built.clear();
    std::memcpy(ctl.keymap_name, "VT100     ", 10);
    std::memcpy(ctl.keymap_user, "ABC", 3);
  }
  void make(bool (*describe)(fdb&, KeyArray, SegArray), std::vector<std::vector<uint8_t>> records) {
    ASSERT_NE(make_file(described(describe), records), nullptr);
  }
  static std::vector<std::vector<uint8_t>> mode(const char* term, const char* user, const char* mode,
                                               std::vector<KeymapEntry> entries) {
    return keymap_mode_records(term, user, mode, entries);
  }
  static std::vector<std::vector<uint8_t>> join(std::vector<std::vector<std::vector<uint8_t>>> parts) {
    std::vector<std::vector<uint8_t>> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  static uint16_t first_option(const std::string& m) { return built.at(m).at(0).at(0); }

  InstalledSeam<KeymapBuilder, KeymapBuilder> builder{wm_set_keymap_builder, record_table};
};

// A user's own DATA ENTRY keymap wins over the terminal's and the
// default's; MENU ENTRY, which the user did not define, comes from the
// terminal's KEYMAP records, which win over the defaults. Other terminals'
// records are never read.
TEST_F(KeymapLoading, UserRecordsThenTerminalRecordsThenDefaults) {
  make(fd_dfltmap, join({mode("VT100", "   ", "DATA ENTRY", {entry(1, 0x31)}),
                         mode("VT100", "   ", "MENU ENTRY", {entry(2, 0x32)}),
                         mode("VT101", "   ", "DATA ENTRY", {entry(9, 0x39)})}));
  make(fd_keymap, join({mode("VT100", "   ", "MENU ENTRY", {entry(3, 0x33)}),
                        mode("VT100", "ABC", "DATA ENTRY", {entry(4, 0x34)}),
                        mode("VT100", "XYZ", "MENU ENTRY", {entry(5, 0x35)})}));
  EXPECT_EQ(wm_load_keymaps(), 0u);
  EXPECT_EQ(first_option("DATA ENTRY"), 4);
  EXPECT_EQ(first_option("MENU ENTRY"), 3);
  // A show of a mode no record has takes the DATA ENTRY keymap.
  EXPECT_EQ(wm_select_keymap("MENU ENTRY"), wm_mode_keymap("MENU ENTRY"));
  EXPECT_EQ(wm_select_keymap("QUERY     "), wm_mode_keymap("DATA ENTRY"));
  EXPECT_NE(wm_mode_keymap("DATA ENTRY"), wm_mode_keymap("MENU ENTRY"));
}

// A record's entries end at its first empty one; a mode with no entries at
// all leaves the earlier keymap of the mode as it was.
TEST_F(KeymapLoading, EntriesEndAtTheFirstEmptyOne) {
  std::vector<uint8_t> holed = encode_keymap_record("VT100", "   ", "DATA ENTRY", 1,
                                                    std::vector<KeymapEntry>{entry(1, 0x31), entry(2, 0x32),
                                                                             entry(3, 0x33), KeymapEntry{},
                                                                             entry(5, 0x35)});
  make(fd_dfltmap, join({{holed}, mode("VT100", "   ", "MENU ENTRY", {entry(7, 0x37)})}));
  make(fd_keymap, {encode_keymap_record("VT100", "   ", "MENU ENTRY", 1, {})});
  EXPECT_EQ(wm_load_keymaps(), 0u);
  ASSERT_EQ(built.at("DATA ENTRY").size(), 3u);
  EXPECT_EQ(built.at("DATA ENTRY")[2][0], 3);
  EXPECT_EQ(first_option("MENU ENTRY"), 7);
}

// A mode of more than 999 entries is read whole: there is no fixed table
// to cut it.
TEST_F(KeymapLoading, AModeOfMoreThan999EntriesIsReadWhole) {
  std::vector<KeymapEntry> many;
  for (uint16_t i = 0; i < 1234; ++i) many.push_back(entry(i % 100, uint16_t(0x1000 + i)));
  make(fd_dfltmap, mode("VT100", "   ", "DATA ENTRY", many));
  EXPECT_EQ(wm_load_keymaps(), 0u);
  ASSERT_EQ(built.at("DATA ENTRY").size(), 1234u);
  EXPECT_EQ(built.at("DATA ENTRY").back()[1], 0x1000 + 1233);
}

TEST_F(KeymapLoading, MissingKeymapsAndFiles) {
  // No DFLTMAP: the open's status.
  EXPECT_EQ(wm_load_keymaps(), kFmFileNotFound);
  // DFLTMAP without this terminal: no DATA ENTRY keymap ...
  make(fd_dfltmap, mode("VT101", "   ", "DATA ENTRY", {entry(1, 0x31)}));
  EXPECT_EQ(wm_load_keymaps(), kStatusNoKeymap);
  EXPECT_EQ(wm_select_keymap("DATA ENTRY"), nullptr);
  // ... which a child session runs without.
  ctl.session_mode = 1;
  EXPECT_EQ(wm_load_keymaps(), 0u);
}

// A freshly seeded data root has working keymaps for the common terminal
// types: TERM cut to 10 characters names them, and keys typed through the
// DATA ENTRY keymap give the options of the key table. A terminal of
// another type reaches them through VORN_KEYMAP (or -m=), whose name is
// upper-cased.
TEST(SeededKeymaps, CommonTerminalsGetWorkingKeymaps) {
  TempDataRoot root;
  ASSERT_TRUE(seed_data_root(root.path()));
  ASSERT_TRUE(start_file_manager_on_native_driver(root));
  struct Case {
    const char* term;
    const char* keymap;  // VORN_KEYMAP, or null
  } cases[] = {
      {"xterm-256color", nullptr}, {"linux", nullptr},    {"tmux-256color", nullptr}, {"screen", nullptr},
      {"alacritty", "xterm"},      {"foot", "XTERM"},     {"kitty", "linux"},         {"st-256color", "vt100"},
  };
  for (const Case& c : cases) {
    const char* term = c.term;
    SCOPED_TRACE(std::string(term) + (c.keymap ? std::string(" keymap ") + c.keymap : ""));
    setenv("TERM", term, 1);
    if (c.keymap) setenv("VORN_KEYMAP", c.keymap, 1);
    else unsetenv("VORN_KEYMAP");
    int argc = 1;
    char program[] = "vorn";
    char* argv[] = {program, nullptr};
    uint8_t request[kInvocReqSize] = {};
    char db[3];
    uint8_t run_mode = 0;
    os_parse_args(&argc, argv, request, db, &run_mode);
    wm_reset_keymaps();
    ASSERT_EQ(wm_load_keymaps(), 0u);
    tm_keymap* data = wm_select_keymap("DATA ENTRY");
    ASSERT_NE(data, nullptr);
    EXPECT_NE(wm_mode_keymap("MENU ENTRY"), nullptr);
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessBackend* keys = backend.get();
    tm_use_backend(std::move(backend));
    tm_reset_input();
    // Enter, F4 F2 (CANCEL), Escape (CANCEL), F3 F3 1 2 (OPTION 12), F9 Down
    // (PAN DN ONE), Page Down (SCROLL NEXT-2), and "7" typed.
    keys->push_bytes("\r\x1bOS\x1b[12~");
    keys->push_key(special_key(kVkEscape));
    keys->push_bytes("\x1bOR\x1bOR12\x1b[20~\x1b[B\x1b[6~7");
    struct Want {
      int32_t code;
      bool option;
    } wants[] = {{304, true}, {278, true}, {278, true}, {12, true}, {10006, true}, {323, true}, {'7', false}};
    for (const Want& w : wants) {
      uint8_t is_option = 0;
      uint16_t row = 0, col = 0;
      EXPECT_EQ(tm_keymap_getkey(data, &is_option, &row, &col), w.code);
      EXPECT_EQ(is_option != 0, w.option) << w.code;
    }
    tm_close_window();
  }
  unsetenv("VORN_KEYMAP");
}

}  // namespace
}  // namespace vorn::test
