/*
 * Turns the captured codes of the key table into keymap entries, one for each standard combination
 * that fits, and offers the checks and the sort that work on them. Tables describe a combination
 * by its parts, and append_part resolves each part to codes, either from the captured keys or from
 * the fixed keys. keys_bld_combos runs through the tables and the hundred numbered options in a
 * set order, which the clash check and the stable sort then depend on. Unused places of a sequence
 * hold 0xFFFF, and length, comparison and sorting all rely on that.
 */
#include "terminal/keymaps/keymap_combinations.h"

#include <algorithm>
#include <initializer_list>

namespace vorn {

// The order is binding: a part's code is 256 plus its row here, so the Part values below must move
// together with these names. Key capture also counts on BACKSPACE at row 0, END at row 1 and the
// number keys from row 25.
const std::array<std::string_view, kKeyTableRows> kKeyTableNames = {
    "BACKSPACE",    "END",         "RETURN",      "TAB",          "OPTION",          "GO",
    "PAN",          "SCROLL",      "CURSOR UP",   "CURSOR RIGHT", "CURSOR DOWN",     "CURSOR LEFT",
    "INSERT",       "DELETE",      "SCAN",        "SELECT",       "HELP",            "PREVIOUS ACTIVITY",
    "NEXT RECORD",  "ADD MODE",    "DELETE MODE", "INQUIRY MODE", "CHANGE MODE",     "PREVIOUS SCREEN",
    "NEXT SCREEN",  "0 KEY",       "1 KEY",       "2 KEY",        "3 KEY",           "4 KEY",
    "5 KEY",        "6 KEY",       "7 KEY",       "8 KEY",        "9 KEY",           "HOME",
    "TAB DOWN"};

int key_table_row(std::string_view name) {
  for (int r = 0; r < kKeyTableRows; ++r)
    if (kKeyTableNames[size_t(r)] == name) return r;
  return -1;
}

namespace {

// A part of a combination: a key-table row (256 + row) or a fixed key 1-10.
enum Part : uint16_t {
  // The names count up from 256 in table order, which makes kGo 261 and kKey0 281. The keys 1 to 9
  // have no names of their own and are written kKey0 + n, up to 290; kHome therefore needs its
  // value set.
  kBackspace = 256, kEnd, kReturn, kTab, kOption, kGo, kPan, kScroll, kUp, kRight, kDown, kLeft, kInsert,
  kDelete, kScan, kSelect, kHelp, kPrevActivity, kNextRecord, kAddMode, kDeleteMode, kInquiryMode,
  kChangeMode, kPrevScreen, kNextScreen, kKey0, kHome = 256 + 35, kTabDown = 256 + 36,
};
constexpr uint16_t kGoFixedKeys[] = {5, 8, 9};  // fixed keys that start with the captured GO

// The sequences of the ten fixed keys (after GO for 5, 8 and 9): control
// characters and letters. Fixed key 10, the key of "TAB 2", is Ctrl-J (10);
// the code 270 it once had is a special key no keyboard sends (0x100 + a
// virtual key that gives no code), so that "TAB 2" could never be typed.
constexpr uint16_t kFixedKeys[11] = {0, 21, 5, 3, 22, 112, 18, 23, 77, 109, 10};

// Neither option nor name is unique: "TAB" and "TAB 2" share 20000, and "PAN LT ONE" stands twice,
// once built with PAN and once with SCROLL. Parts below 256 are numbers of fixed keys, not codes:
// {8} gives the codes of GO followed by 77.
struct Combination {
  uint16_t option;
  std::string_view name;
  std::initializer_list<uint16_t> parts;
};

// The standard combinations in the order they are added; the hundred
// options 0-99 stand between "MACRO" and "HOME" (added in code).
const Combination kBefore[] = {
    {305, "ACK DEL", {kGo, kDeleteMode}},
    {265, "ADD MODE", {kAddMode}},
    {20001, "BACK TAB", {kGo, kTab}},
    {278, "CANCEL", {kGo, kEnd}},
    {268, "CHANGE MODE", {kChangeMode}},
    {20015, "CUT", {3}},
    {20008, "DEL TO BEG", {1}},
    {20014, "DELETE CHAR", {kDelete}},
    {20009, "DEL END ITEM", {kGo, kDelete}},
    {266, "DELETE MODE", {kDeleteMode}},
    {20007, "BACKSPACE", {kBackspace}},
    {272, "DIRECT PROC1", {kGo, kKey0 + 1}},
    {273, "DIRECT PROC2", {kGo, kKey0 + 2}},
    {20003, "DOWN", {kDown}},
    {274, "EMERGENCY END", {2}},
    {274, "END", {kEnd}},
    {264, "END PARAGRAPH", {kGo, kReturn}},
    {304, "ENTER", {kReturn}},
    {10012, "FIND PATTERN", {kGo, kScan}},
    {20017, "GO-ADD", {kGo, kAddMode}},
    {20018, "GO-INQUIRE", {kGo, kInquiryMode}},
    {20019, "GO-CHANGE", {kGo, kChangeMode}},
    {276, "HELP ON ITEM", {kHelp}},
    {280, "HELP ON OPT", {kOption, kHelp}},
    {267, "INQUIRE MODE", {kInquiryMode}},
    {20006, "INSERT", {kInsert}},
    {20004, "LEFT", {kLeft}},
    {20010, "MOVE TO BEG", {kGo, kLeft}},
    {20011, "MOVE TO END", {kGo, kRight}},
    {261, "NEXT RECORD", {kNextRecord}},
    {10001, "PAN BOTTOM", {kPan, kPan, kPan, kDown}},
    {10006, "PAN DN ONE", {kPan, kDown}},
    {10007, "PAN DN SCRN", {kPan, kPan, kDown}},
    {10008, "PAN LT ONE", {kPan, kLeft}},
    {10002, "PAN LT MRGN", {kPan, kPan, kPan, kLeft}},
    {10009, "PAN LT SCRN", {kPan, kPan, kLeft}},
    {10010, "PAN RT ONE", {kPan, kRight}},
    {10003, "PAN RT MRGN", {kPan, kPan, kPan, kRight}},
    {10011, "PAN RT SCRN", {kPan, kPan, kRight}},
    {10000, "PAN TOP", {kPan, kPan, kPan, kUp}},
    {10004, "PAN UP ONE", {kPan, kUp}},
    {10005, "PAN UP SCRN", {kPan, kPan, kUp}},
    {20016, "PASTE", {4}},
    {260, "PREV IMAGE", {kPrevActivity}},
    {277, "PRINT SCRN-1", {5}},
    {20005, "RIGHT", {kRight}},
    {20013, "REDRAW SCRN", {7}},
    {262, "REDISPLAY", {kGo, kBackspace}},
    {257, "SCAN", {kScan}},
    {325, "SCROLL DOWN", {kScroll, kDown}},
    {320, "SCROLL 1ST-1", {kScroll, kScroll, kScroll, kUp}},
    {320, "SCROLL 1ST-2", {kGo, kUp}},
    {321, "SCROLL LAST-1", {kScroll, kScroll, kScroll, kDown}},
    {321, "SCROLL LAST-2", {kGo, kDown}},
    {323, "SCROLL NEXT-1", {kScroll, kScroll, kDown}},
    {323, "SCROLL NEXT-2", {kNextScreen}},
    {322, "SCROLL PREV-1", {kScroll, kScroll, kUp}},
    {322, "SCROLL PREV-2", {kPrevScreen}},
    {324, "SCROLL UP", {kScroll, kUp}},
    {10008, "PAN LT ONE", {kScroll, kLeft}},
    {10002, "PAN LT MRGN", {kScroll, kScroll, kScroll, kLeft}},
    {10009, "PAN LT SCRN", {kScroll, kScroll, kLeft}},
    {10010, "PAN RT ONE", {kScroll, kRight}},
    {10003, "PAN RT MRGN", {kScroll, kScroll, kScroll, kRight}},
    {10011, "PAN RT SCRN", {kScroll, kScroll, kRight}},
    {271, "SET ATTRIBS", {kGo, kSelect}},
    {279, "SHOW MSG-1", {8}},
    {279, "SHOW MSG-2", {9}},
    {259, "SELECT KEY", {kSelect}},
    {263, "SPLIT", {kGo, kInsert}},
    {20000, "TAB", {kTab}},
    {20000, "TAB 2", {10}},
    {20002, "UP", {kUp}},
    {20020, "MACRO", {6}},
};
// Kept apart from kBefore so that these entries follow the hundred numbered options.
const Combination kAfter[] = {
    {20025, "HOME", {kHome}},
    {20026, "TAB DOWN", {kTabDown}},
};

// Appends a part's codes; false when the sequence would pass 25 codes.
bool append_part(const CapturedKeys& keys, uint16_t part, std::vector<uint16_t>& out) {
  std::vector<uint16_t> codes;
  if (part >= 256) {
    // One row may hold several codes, so the length of a sequence is known only after its parts
    // are resolved.
    codes = keys[size_t(part - 256)];
  } else {
    if (std::find(std::begin(kGoFixedKeys), std::end(kGoFixedKeys), part) != std::end(kGoFixedKeys))
      codes = keys[size_t(kGo - 256)];
    codes.push_back(kFixedKeys[part]);
  }
  out.insert(out.end(), codes.begin(), codes.end());
  // The limit is for the whole sequence, not for this part: exactly 25 codes still pass. On false
  // the surplus codes stay in out, and the caller has to drop it.
  return out.size() <= size_t(kKeymapSequenceMax);
}

// The parts of "OPTION n": OPTION and the number's key below 10, else
// OPTION twice and the keys of both digits.
std::vector<uint16_t> option_parts(int n) {
  // Option 7 becomes 260, 288 and option 12 becomes 260, 260, 282, 283. The second OPTION keeps
  // "OPTION 1" from being the beginning of "OPTION 12" when the keys have different codes. Only 0
  // to 99 can be expressed.
  if (n < 10) return {kOption, uint16_t(kKey0 + n)};
  return {kOption, kOption, uint16_t(kKey0 + n / 10), uint16_t(kKey0 + n % 10)};
}

// Adds one combination; false when it was too long and the handler said
// to stop.
bool keys_add_combo(const CapturedKeys& keys, uint16_t option, std::string name, std::span<const uint16_t> parts,
               std::vector<KeymapEntry>& out, const TooLongCombination& on_too_long) {
  std::vector<uint16_t> codes;
  for (uint16_t part : parts) {
    // Stops at the first part that passes the limit, before an entry exists. When the handler says
    // to go on, its true is returned as success and the combination is simply absent from out.
    if (!append_part(keys, part, codes)) return on_too_long(name, parts);
  }
  KeymapEntry e;
  e.option = option;
  // The constructor has filled keys with 0xFFFF, so the places after the copied codes already mark
  // the end. The limit kept by append_part is what holds this copy within the array.
  std::copy(codes.begin(), codes.end(), e.keys.begin());
  e.name = std::move(name);
  out.push_back(std::move(e));
  return true;
}

}  // namespace

// A sequence of 25 codes has no end mark, so the size of the array has to bound the count as well.
int KeymapEntry::length() const {
  int n = 0;
  while (n < kKeymapSequenceMax && keys[size_t(n)] != 0xFFFF) ++n;
  return n;
}

std::optional<std::vector<KeymapEntry>> keys_bld_combos(const CapturedKeys& keys,
                                                        const TooLongCombination& on_too_long) {
  std::vector<KeymapEntry> out;
  auto add = [&](const Combination& c) {
    const std::vector<uint16_t> parts(c.parts);
    return keys_add_combo(keys, c.option, std::string(c.name), parts, out, on_too_long);
  };
  // A handler's no discards the entries built so far too: the caller gets either the full run or
  // nothing.
  for (const Combination& c : kBefore)
    if (!add(c)) return std::nullopt;
  for (int n = 0; n < 100; ++n) {
    const std::vector<uint16_t> parts = option_parts(n);
    if (!keys_add_combo(keys, uint16_t(n), "OPTION " + std::to_string(n), parts, out, on_too_long)) return std::nullopt;
  }
  for (const Combination& c : kAfter)
    if (!add(c)) return std::nullopt;
  return out;
}

std::vector<KeymapEntry> keys_bld_combos(const CapturedKeys& keys, std::vector<std::string>* too_long) {
  // The handler answers true each time, so the other overload returns a value and can be
  // dereferenced directly. Without a list, combinations that are too long are dropped silently.
  return *keys_bld_combos(keys, [too_long](const std::string& name, std::span<const uint16_t>) {
    if (too_long) too_long->push_back(name);
    return true;
  });
}

// The first match is enough, since names that stand twice in the table carry the same option code
// both times.
int32_t combination_option(std::string_view name) {
  for (const Combination& c : kBefore)
    if (c.name == name) return c.option;
  for (const Combination& c : kAfter)
    if (c.name == name) return c.option;
  // Takes one or two digits after the blank: "OPTION 7" has 8 characters and "OPTION 12" has 9,
  // while "OPTION 100" falls through to -1. A leading zero is accepted, so "OPTION 07" also gives
  // 7.
  if (name.substr(0, 7) == "OPTION " && name.size() >= 8 && name.size() <= 9) {
    int n = 0;
    for (char ch : name.substr(7)) {
      if (ch < '0' || ch > '9') return -1;
      n = n * 10 + (ch - '0');
    }
    return n;
  }
  return -1;
}

// Compares each entry with those before it, so a pair is reported once, with the smaller index
// first.
std::vector<CombinationClash> keys_chk_combos(const std::vector<KeymapEntry>& entries) {
  std::vector<CombinationClash> out;
  for (size_t j = 1; j < entries.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      const auto& a = entries[i].keys;
      const auto& b = entries[j].keys;
      size_t k = 0;
      while (k < a.size() && a[k] == b[k]) ++k;
      // The comparison covers all 25 places, end marks included, so running through to the end
      // means equal sequences. Otherwise k is the first difference, and an end mark there shows
      // that one sequence stops where the other goes on: 27 against 27, 65 differs at place 1,
      // where the first has 0xFFFF. With two real codes at that place there is no clash.
      if (k == a.size()) {
        out.push_back({i, j, true});
      } else if (a[k] == 0xFFFF || b[k] == 0xFFFF) {
        out.push_back({i, j, false});
      }
    }
  }
  return out;
}

void keys_sort(std::vector<KeymapEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const KeymapEntry& a, const KeymapEntry& b) {
    for (size_t k = 0; k < a.keys.size(); ++k) {
      // Read as signed, 0xFFFF is -1 and comes before any code up to 0x7FFF, so 27 sorts ahead of
      // 27, 65. Codes from 0x8000 up turn negative as well and sort before the small ones.
      const auto x = static_cast<int16_t>(a.keys[k]), y = static_cast<int16_t>(b.keys[k]);
      if (x != y) return x < y;
    }
    // Equal sequences must compare as not less, or the ordering would be invalid for
    // std::stable_sort.
    return false;
  });
}

}  // namespace vorn
