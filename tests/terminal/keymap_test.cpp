/*
 * Checks how a terminal keymap turns key codes into option numbers, and how recorded macros and
 * scripts are typed back. The tests load small tables into tries, queue keys and mouse reports on
 * the headless terminal, and read the results one at a time with tm_keymap_getkey. Keys waiting in
 * the shared replay queue are delivered ahead of that keyboard input and without a trie walk. The
 * macro tests therefore start from an empty queue and put a marker key behind the macro to see
 * where it ends.
 */
#include "terminal/keymaps/keymap_trie.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "terminal/keys/key_chars.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/replay_queue.h"
#include "terminal_fixture.h"

namespace vorn {
namespace {

// A keymap table: {option, keys...} entries, each filled to 26 words with
// 0xFFFF, and the end entry.
std::vector<uint16_t> table(std::initializer_list<std::initializer_list<uint16_t>> entries) {
  std::vector<uint16_t> out;
  for (const auto& entry : entries) {
    std::vector<uint16_t> words(entry);
    // Padding with 0xFFFF also ends the key sequence: {278, kEsc} becomes 278, 0x11B and then 24
    // words of 0xFFFF.
    words.resize(kKeymapEntryWords, 0xFFFF);
    out.insert(out.end(), words.begin(), words.end());
  }
  out.insert(out.end(), kKeymapEntryWords, 0xFFFF);
  return out;
}

constexpr uint16_t kEsc = 0x11B, kF2 = 0x171, kF1 = 0x170;

class KeymapTest : public test::TerminalTest {
 protected:
  struct Result {
    int32_t code;
    bool option;
  };
  Result next(tm_keymap* map) {
    // Starts at a nonzero value that no call returns as such, so a call that forgot to clear the
    // flag would show up as an option.
    uint8_t is_option = 9;
    uint16_t r, c;
    const int32_t code = tm_keymap_getkey(map, &is_option, &r, &c);
    return {code, is_option != 0};
  }
  tm_keymap* load(const char* name, std::initializer_list<std::initializer_list<uint16_t>> entries) {
    // The table is gone when load returns while the keymap is still used, so a loaded keymap must
    // not point into it.
    const std::vector<uint16_t> t = table(entries);
    return tm_load_keymap(name, t.data());
  }
};

TEST(Trie, SiblingsStayInSignedOrderAndDuplicatesAreRefused) {
  test::fresh_engine();
  trie_node* root = nullptr;
  // Added as 0x200, 'a', 0x7FFF, so one sibling has to go in at the front and one at the end. d
  // extends b, which is no duplicate: 'b' becomes a child of the shared 'a' node.
  const uint16_t a[] = {0x200, 0xFFFF}, b[] = {'a', 0xFFFF}, c[] = {0x7FFF, 0xFFFF}, d[] = {'a', 'b', 0xFFFF};
  ASSERT_NE(trie_add(&root, a), nullptr);
  ASSERT_NE(trie_add(&root, b), nullptr);
  ASSERT_NE(trie_add(&root, c), nullptr);
  ASSERT_NE(trie_add(&root, d), nullptr);
  EXPECT_EQ(trie_add(&root, b), nullptr);  // already there
  const uint16_t empty[] = {0xFFFF};
  EXPECT_EQ(trie_add(&root, empty), nullptr);
  std::vector<int16_t> keys;
  for (trie_node* n = root; n; n = n->sibling) keys.push_back(n->key);
  EXPECT_EQ(keys, (std::vector<int16_t>{'a', 0x200, 0x7FFF}));
  EXPECT_EQ(root->child->key, 'b');
  // A sequence of 25 codes needs no end mark.
  uint16_t longest[kKeymapSequenceMax];
  // 'z' sorts between 'a' and 0x200, so the walk below has to step over a sibling on the first
  // level before it can go down.
  for (uint16_t& k : longest) k = 'z';
  trie_node* end = trie_add(&root, longest);
  ASSERT_NE(end, nullptr);
  int depth = 0;
  for (trie_node* n = root; n; n = n->child) {
    while (n && n->key != 'z') n = n->sibling;
    if (!n) break;
    ++depth;
    // trie_add returns the node of the last code; reaching it at depth 25 shows that no code was
    // dropped and nothing past the array was taken as a key.
    if (n == end) break;
  }
  EXPECT_EQ(depth, kKeymapSequenceMax);
  trie_free(root);
}

TEST_F(KeymapTest, AShorterSequenceWinsAtOnce) {
  tm_keymap* map = load("TEST      ", {{278, kEsc}, {300, kEsc, kF2}});
  headless->push_key(kEsc);
  headless->push_key(kF2);
  const Result r = next(map);
  EXPECT_EQ(r.code, 278);
  EXPECT_TRUE(r.option);
  // The walk stopped at Escape, so F2 starts again at the root, where no sequence begins with it,
  // and comes back as itself.
  EXPECT_EQ(next(map).code, kF2);  // the longer one is never recognised
}

TEST_F(KeymapTest, BrokenSequencesGiveZeroAndUnmappedKeysThemselves) {
  tm_keymap* map = load("TEST      ", {{300, kEsc, kF2}, {274, kF1}});
  headless->push_key(kEsc);
  headless->push_bytes("x");
  headless->push_bytes("x");
  headless->push_key(kEsc);
  headless->push_key(kF2);
  headless->push_key(kF1);
  Result r = next(map);
  // The x that breaks the sequence is used up with the Escape: one 0 stands for both keys, and the
  // next result is the second x.
  EXPECT_EQ(r.code, 0);  // Escape then x: the sequence broke off
  EXPECT_FALSE(r.option);
  r = next(map);
  EXPECT_EQ(r.code, 'x');
  EXPECT_FALSE(r.option);
  r = next(map);
  EXPECT_EQ(r.code, 300);
  EXPECT_TRUE(r.option);
  EXPECT_EQ(next(map).code, 274);
}

TEST_F(KeymapTest, ACommandEndsAPartlyTypedSequence) {
  tm_keymap* map = load("TEST      ", {{300, kEsc, kF2}});
  // put counts rows and columns from 1, the mouse report from 0: row 2, column 0 is the "1" of
  // "12)". "12) Twelve " is 11 characters long, so column 11 is the "0".
  put(3, 1, "12) Twelve 0) None");
  headless->push_key(kEsc);
  MouseReport m;
  m.row = 2;
  m.col = 0;
  m.action = MouseReport::Action::release;
  headless->push_mouse(m);
  m.col = 11;  // "0)": a command of 0 is lost
  headless->push_mouse(m);
  Result r = next(map);
  // The click wins over the pending Escape, which is dropped and gives no result of its own.
  EXPECT_EQ(r.code, 12);
  EXPECT_TRUE(r.option);
  r = next(map);
  EXPECT_EQ(r.code, -1);
  EXPECT_FALSE(r.option);
}

TEST_F(KeymapTest, WithoutATrieKeysPassAndCommandsAreLost) {
  put(3, 1, "7) Seven");
  MouseReport m;
  m.row = 2;
  m.action = MouseReport::Action::release;
  headless->push_mouse(m);
  headless->push_key(kF1);
  // The command 7 would be valid with a keymap; without one it comes back as -1.
  EXPECT_EQ(next(nullptr).code, -1);
  EXPECT_EQ(next(nullptr).code, static_cast<int16_t>(kF1));
  tm_keymap* empty = load("EMPTY     ", {});
  headless->push_key('q');
  EXPECT_EQ(next(empty).code, 'q');
}

TEST_F(KeymapTest, ReloadingANameKeepsTheHandleWithTheNewTrie) {
  tm_keymap* first = load("DATA ENTRY", {{274, kF1}});
  tm_keymap* other = load("MENU ENTRY", {{278, kF1}});
  // Both entries have the sequence F1. trie_add refuses the second, so 304 stays.
  tm_keymap* again = load("DATA ENTRY", {{304, kF1}, {305, kF1}});  // the first of a sequence wins
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  headless->push_key(kF1);
  headless->push_key(kF1);
  // Read through the handle after the reload: 304 rather than 274 shows that the old trie was
  // replaced, not added to.
  EXPECT_EQ(next(again).code, 304);
  EXPECT_EQ(next(other).code, 278);
}

TEST_F(KeymapTest, ZeroAndMinusOneNeverTypeACharacter) {
  struct Case {
    int32_t key;
    uint8_t option;
    int typed;  // -1: nothing
  } cases[] = {{0, 0, -1},       {-1, 0, -1},     {'a', 0, 'a'},   {0xE9, 0, 0xE9}, {0x120, 0, ' '},
               {0x160, 0, '0'},  {0x169, 0, '9'}, {0x16A, 0, '*'}, {0x16F, 0, '/'}, {0x170, 0, -1},
               {274, 1, -1},     {'a', 1, -1},    {0x10000, 0, -1}};
  for (const Case& c : cases) {
    uint8_t ch = 0;
    const bool typed = tm_key_types_char(c.key, c.option, &ch);
    // -1 keeps "nothing typed" apart from a typed character of value 0, which ch alone could not
    // show.
    EXPECT_EQ(typed ? ch : -1, c.typed) << c.key;
  }
}

class MacroTest : public KeymapTest {
 protected:
  void SetUp() override {
    KeymapTest::SetUp();
    // The queue outlives a test, so a macro left half played would otherwise feed its keys to the
    // next one.
    tm_replay() = ReplayQueue{};
  }
  // Records keys as the field editor would while defining.
  void record(uint16_t number, const std::vector<std::pair<int32_t, uint8_t>>& keys) {
    tm_macro_define(number);
    for (auto [key, option] : keys) tm_script_rec(key, option);
    tm_script_rec(kMacroKey, 1);  // the key that ends the definition is not recorded
    tm_macro_end_define();
  }
  // Returns what the macro typed, without the marker. The macro must not contain a plain '!', and
  // the map must leave '!' unmapped, or the loop would stop early or run past the queued keys.
  std::vector<std::pair<int32_t, bool>> play(uint16_t number, tm_keymap* map = nullptr) {
    std::vector<std::pair<int32_t, bool>> out;
    // EXPECT, since ASSERT cannot be used in a function that returns a value. If the macro does
    // not start, the list comes back empty.
    EXPECT_TRUE(tm_macro_play(number));
    headless->push_key('!');  // the keyboard, after the macro
    for (;;) {
      const Result r = next(map);
      if (r.code == '!' && !r.option) break;
      out.emplace_back(r.code, r.option);
    }
    return out;
  }
};

TEST_F(MacroTest, RecordedKeysPlayBackAcrossBlocks) {
  // Nine entries and the end: two blocks chained.
  std::vector<std::pair<int32_t, uint8_t>> keys;
  for (char c : std::string("abcdefg")) keys.emplace_back(c, 0);
  keys.emplace_back(274, 1);
  keys.emplace_back(0x1E9, 0);  // a character is recorded as its low byte
  record(7, keys);
  EXPECT_TRUE(tm_macro_stored(7));
  const auto played = play(7);
  ASSERT_EQ(played.size(), 9u);
  EXPECT_EQ(played[0], (std::pair<int32_t, bool>{'a', false}));
  EXPECT_EQ(played[6], (std::pair<int32_t, bool>{'g', false}));
  EXPECT_EQ(played[7], (std::pair<int32_t, bool>{274, true}));
  EXPECT_EQ(played[8], (std::pair<int32_t, bool>{0xE9, false}));
  // Reading the marker took play past the macro's end entry, which is what puts the queue back to
  // idle.
  EXPECT_EQ(tm_replay().playing, kNoMacro);
  EXPECT_FALSE(tm_replay().active);
  // Played again, the same.
  EXPECT_EQ(play(7).size(), 9u);
}

TEST_F(MacroTest, ReplayComesBeforeTheKeymap) {
  record(3, {{'a', 0}, {0x160, 0}, {0x120, 0}});
  // A typed 'a' would give option 300 here, so getting 'a' back proves that the trie was bypassed.
  tm_keymap* map = load("TEST      ", {{300, 'a'}});
  // Replayed keys are not walked through the trie; keys are recorded as the
  // characters they type.
  EXPECT_EQ(play(3, map), (std::vector<std::pair<int32_t, bool>>{{'a', false}, {'0', false}, {' ', false}}));
}

TEST_F(MacroTest, EmptyDefinitionsAndRedefinitions) {
  record(5, {});
  EXPECT_FALSE(tm_macro_stored(5));
  EXPECT_FALSE(tm_macro_play(5));
  record(5, {{'a', 0}, {'b', 0}});
  ASSERT_TRUE(tm_macro_play(5));
  int32_t key;
  uint8_t option;
  // Takes one key of two, so 'b' is still waiting when the macro is redefined.
  ASSERT_TRUE(tm_macro_next(&key, &option));
  EXPECT_EQ(key, 'a');
  // Redefining the macro that plays stops it before its blocks go.
  record(5, {{'z', 0}});
  // Neither the old 'b' nor the new 'z' may come out until the macro is played again.
  EXPECT_FALSE(tm_macro_next(&key, &option));
  EXPECT_EQ(play(5), (std::vector<std::pair<int32_t, bool>>{{'z', false}}));
}

TEST_F(MacroTest, ScriptTextIsTypedACharacterAtATime) {
  const char text[] = "xyHELLO";
  const ReplayEntry entries2[] = {{kReplayChar, 'q'}, {kReplayEnd, 0}};
  // The low 16 bits are the offset into the text and the high bits the length: 2 and 5 pick
  // "HELLO" out of "xyHELLO".
  const ReplayEntry entries[] = {{kReplayText, 2u | (5u << 16)},
                                 {kReplayText, 0},  // empty: types nothing
                                 {kReplayOption, 274},
                                 {kReplayContinue, 0, entries2}};
  tm_replay_start(entries, text);
  std::string typed;
  int32_t key;
  uint8_t option;
  while (tm_macro_next(&key, &option)) typed += option ? '#' : static_cast<char>(key);
  // '#' marks the option 274. The 'q' comes from the second block, so the continue entry was
  // followed without typing anything itself.
  EXPECT_EQ(typed, "HELLO#q");
}

}  // namespace
}  // namespace vorn
