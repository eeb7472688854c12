// Default keymaps written as the keys of a keyboard: the records a KEYS
// source gives, and the faults in one that would leave an option unreachable.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/system_records.h"
#include "support/test_env.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_records.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::seed {
namespace {

// A keyboard whose key r is the code 0x200 + r, with extra lines.
std::string keyboard(const std::string& terminals, const std::string& extra = "", int skip_row = -1) {
  std::string s = "file = KEYS\n\nterminals = " + terminals + "\n";
  // Row 5, for example, gets code 0x205; the default skip_row of -1 matches no row, so the
  // keyboard is complete.
  for (int r = 0; r < kKeyTableRows; ++r)
    if (r != skip_row) s += "key = " + std::string(kKeyTableNames[size_t(r)]) + ": " + std::to_string(0x200 + r) + "\n";
  return s + extra;
}

// The unnamed stream is closed at the end of its statement, so the whole text is on disk before
// seed_sources opens the path.
SeedReport seed(const test::TempDataRoot& dir, const std::string& text, MemorySink& sink) {
  const std::string path = dir.path() + "/k.key";
  std::ofstream(path) << text;
  return seed_sources({path}, sink);
}

TEST(SeedKeymaps, EveryTerminalGetsBothModesOfTheSortedEntries) {
  test::TempDataRoot dir;
  MemorySink sink;
  const SeedReport r = seed(dir, keyboard("xterm vt100", "option = CANCEL: 0x11B\n"), sink);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front().text();
  ASSERT_EQ(sink.files().size(), 1u);
  const MemorySink::File& f = sink.files().front();
  EXPECT_EQ(f.name, "DFLTMAP ");
  // 177 entries: 18 records per mode and terminal.
  ASSERT_EQ(f.records.size(), 2u * 2u * 18u);
  // Entries are joined in the order the sink holds their records, so the comparison below also
  // checks the order across record boundaries.
  std::vector<KeymapEntry> xterm_data;
  for (const auto& rec : f.records) {
    if (field_text(rec.data(), kKeymap.field("term_type")) != "xterm     ") continue;
    if (field_text(rec.data(), kKeymap.field("kbd_mode")) != "DATA ENTRY") continue;
    for (const KeymapEntry& e : decode_keymap_record(rec)) xterm_data.push_back(e);
  }
  ASSERT_EQ(xterm_data.size(), 177u);
  std::vector<KeymapEntry> sorted = xterm_data;
  keys_sort(sorted);
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].keys, xterm_data[i].keys) << i;
  // The extra entry: Escape alone gives CANCEL.
  bool escape = false;
  // 278 is CANCEL's option number here. The 0xFFFF in the second place means that no further key
  // follows, which is why the case below expects 0xFFFF to be refused as a key code.
  for (const KeymapEntry& e : xterm_data) escape |= e.option == 278 && e.keys[0] == 0x11B && e.keys[1] == 0xFFFF;
  EXPECT_TRUE(escape);
}

// The codes lean on keyboard()'s numbering: 0x201 is row 1, already END by itself, and 0x205 is
// row 5, the GO key, which begins longer combinations. ENTER on either one collides with a
// combination.
TEST(SeedKeymaps, FaultsThatWouldLoseAnOptionAreErrors) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"a missing key", keyboard("xterm", "", 5), ":3: the key \"GO\" is missing"},
      {"an extra entry equal to a combination", keyboard("xterm", "option = ENTER: 0x201\n"),
       "\"END\" and \"ENTER\" have the same keys"},
      {"an extra entry that begins a combination", keyboard("xterm", "option = ENTER: 0x205\n"),
       "the keys of one begin the other's"},
      {"an unknown option", keyboard("xterm", "option = JUMP: 0x11B\n"), "\"JUMP\" is not an option name"},
      {"a bad code", keyboard("xterm", "option = CANCEL: 0xFFFF\n"), "\"0xFFFF\" is not a key code"},
      {"a long terminal name", keyboard("xterm-256color"), "longer than 10 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDataRoot dir;
    MemorySink sink;
    const SeedReport r = seed(dir, c.text, sink);
    ASSERT_FALSE(r.errors.empty());
    bool found = false;
    // One fault may bring several messages, so the expected text may stand in any of them.
    for (const SeedError& e : r.errors) found |= e.text().find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << r.errors.front().text();
    // One fault holds back every record, not just those of the faulty entry.
    EXPECT_EQ(r.records, 0u);
  }
}

}  // namespace
}  // namespace vorn::seed
