// The keyboard's keys and the standard option combinations built from them.
//
// A keymap is defined by the key codes of 37 named keys of a keyboard (the
// key table: "BACKSPACE", "END", "RETURN", ... "TAB DOWN"). Every option
// that has a key sequence gets it from a combination of those keys and ten
// fixed keys: "CANCEL" is GO followed by END, "OPTION 12" is OPTION,
// OPTION, the 1 key and the 2 key, and so on for 176 combinations. The
// keyboard definition utility captures the keys from the user; the seed
// tool reads them from the default keymaps' sources. Both build the same
// entries from them, check them and sort them the same way, here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/keymaps/keymap_trie.h"

namespace vorn {

// The keys of the key table, in table order; a combination names key row r
// by the code 256 + r.
constexpr int kKeyTableRows = 37;
extern const std::array<std::string_view, kKeyTableRows> kKeyTableNames;
// The row of a key's name, or -1.
int key_table_row(std::string_view name);

// One keymap entry: an option code and its key sequence (up to 25 codes,
// 0xFFFF after the last).
struct KeymapEntry {
  uint16_t option = 0xFFFF;
  std::array<uint16_t, kKeymapSequenceMax> keys{};
  std::string name;  // the combination's name, for the checks' messages
  KeymapEntry() { keys.fill(0xFFFF); }
  int length() const;
};

// The captured key codes of each row of the key table (at most 25 each).
using CapturedKeys = std::array<std::vector<uint16_t>, kKeyTableRows>;

// The standard combinations of captured keys, in the table's order. A
// combination that needs more than 25 codes is left out and named in
// too_long (when given).
std::vector<KeymapEntry> keys_bld_combos(const CapturedKeys& keys, std::vector<std::string>* too_long = nullptr);

// The same, asking about each combination that needs more than 25 codes:
// the handler gets its name and parts (key-table codes 256-292, fixed keys
// 1-10) and answers whether to go on without it. Nothing when it said no.
using TooLongCombination = std::function<bool(const std::string& name, std::span<const uint16_t> parts)>;
std::optional<std::vector<KeymapEntry>> keys_bld_combos(const CapturedKeys& keys, const TooLongCombination& on_too_long);

// The option code of a combination's name ("CANCEL" 278, "OPTION 7" 7,
// "TAB 2" 20000), or -1.
int32_t combination_option(std::string_view name);

// What the combination check finds between two entries.
struct CombinationClash {
  size_t first = 0, second = 0;  // indexes, first < second
  bool duplicate = false;        // the same sequence; otherwise one begins the other
};
// Every pair of entries whose sequences are equal or of which one begins
// the other; such a pair makes one of the two options unreachable.
std::vector<CombinationClash> keys_chk_combos(const std::vector<KeymapEntry>& entries);

// Sorts entries by their sequences, code by code as signed 16-bit numbers
// (the end mark 0xFFFF counts as -1, so a sequence comes before its
// extensions). Stable: equal sequences keep their order.
void keys_sort(std::vector<KeymapEntry>& entries);

}  // namespace vorn
