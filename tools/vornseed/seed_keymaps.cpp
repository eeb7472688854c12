/*
 * Turns a keyboard block of a seed source into keymap record images for each terminal it names.
 * read_keyboard parses the lines into a Keyboard, keys_bld_combos makes option entries from its
 * keys, and the options given directly are added to them. The joined list is checked for clashes
 * and sorted, then written out per terminal and mode. Errors collect in the caller's list, and a
 * step that finds some ends the build before any image is made.
 */
#include "vornseed/seed_keymaps.h"

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>

#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_records.h"

namespace vorn::seed {

namespace {

constexpr size_t kTerminalNameMax = 10;

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "NAME: code code ..." into the name and the codes; empty text on success.
std::string split_keys(std::string_view value, std::string& name, std::vector<uint16_t>& codes) {
  // The first colon ends the name, so a name cannot contain one; a second colon lands among the
  // codes and is refused there. "UP: 0x1B 91 65" gives the name "UP" and the codes 27, 91 and 65.
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return "expected \"NAME: key codes\"";
  name = std::string(trim(value.substr(0, colon)));
  std::istringstream words{std::string(value.substr(colon + 1))};
  std::string w;
  codes.clear();
  while (words >> w) {
    uint32_t v = 0;
    const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
    const char* first = w.data() + (hex ? 2 : 0);
    const auto [end, ec] = std::from_chars(first, w.data() + w.size(), v, hex ? 16 : 10);
    if (ec != std::errc() || end != w.data() + w.size() || v == 0 || v >= 0xFFFF)
      return "\"" + w + "\" is not a key code (1 to 0xFFFE)";
    codes.push_back(static_cast<uint16_t>(v));
  }
  if (codes.empty()) return "no key codes after \"" + name + ":\"";
  // read_keyboard copies the codes into a KeymapEntry with no length check of its own, so the
  // limit has to hold here.
  if (codes.size() > size_t(kKeymapSequenceMax)) return "more than 25 key codes";
  return {};
}

// What one block says. The keys are indexed by their row in the key table, and an empty row means
// that the key was not given; split_keys never succeeds with an empty list, so the two cases
// cannot be confused.
struct Keyboard {
  std::vector<std::string> terminals;
  CapturedKeys keys;
  std::vector<KeymapEntry> extra;
};

// Reading goes on after an error, so that one run reports all of them. A key whose codes are wrong
// leaves its row empty and is therefore also reported as missing.
bool read_keyboard(const ImageRequest& req, const SeedBlock& block, Keyboard& kb, std::vector<SeedError>& errors) {
  const size_t before = errors.size();
  auto fail = [&](const SeedField& f, std::string message) {
    errors.push_back({*req.path, f.line, std::move(message), f.value_column});
  };
  for (const SeedField& f : block.fields) {
    if (f.append) {
      fail(f, "\"+=\" is not used in a keyboard");
    } else if (f.name == "terminals") {
      std::istringstream words(f.value);
      for (std::string t; words >> t;) {
        if (t.size() > kTerminalNameMax) fail(f, "the terminal name \"" + t + "\" is longer than 10 characters");
        // A name that is too long is kept as well, so that the block is not also said to name no
        // terminals; the error already recorded makes the result false.
        kb.terminals.push_back(t);
      }
    } else if (f.name == "key" || f.name == "option") {
      std::string name;
      std::vector<uint16_t> codes;
      if (std::string e = split_keys(f.value, name, codes); !e.empty()) {
        fail(f, e);
        continue;
      }
      if (f.name == "key") {
        const int row = key_table_row(name);
        if (row < 0) {
          fail(f, "\"" + name + "\" is not a key of the key table");
        } else if (!kb.keys[size_t(row)].empty()) {
          fail(f, "the key \"" + name + "\" is given twice");
        } else {
          kb.keys[size_t(row)] = codes;
        }
      } else {
        const int32_t option = combination_option(name);
        if (option < 0) {
          fail(f, "\"" + name + "\" is not an option name");
          continue;
        }
        KeymapEntry e;
        e.option = static_cast<uint16_t>(option);
        std::copy(codes.begin(), codes.end(), e.keys.begin());
        e.name = name;
        // Unlike a key, an option may be given more than once here: each line adds an entry of its
        // own.
        kb.extra.push_back(e);
      }
    } else {
      fail(f, "a keyboard takes \"terminals\", \"key\" and \"option\", not \"" + f.name + "\"");
    }
  }
  if (kb.terminals.empty()) errors.push_back({*req.path, block.line, "the keyboard names no terminals"});
  for (int r = 0; r < kKeyTableRows; ++r)
    if (kb.keys[size_t(r)].empty())
      errors.push_back({*req.path, block.line, "the key \"" + std::string(kKeyTableNames[size_t(r)]) + "\" is missing"});
  return errors.size() == before;
}

}  // namespace

bool build_keymaps(const ImageRequest& req, const SeedBlock& block, std::vector<std::vector<uint8_t>>& images,
                   std::vector<SeedError>& errors) {
  // Cleared before anything can fail, so that a false answer leaves no images of an earlier block.
  images.clear();
  Keyboard kb;
  if (!read_keyboard(req, block, kb, errors)) return false;
  std::vector<std::string> too_long;
  std::vector<KeymapEntry> entries = keys_bld_combos(kb.keys, &too_long);
  for (const std::string& name : too_long)
    errors.push_back({*req.path, block.line, "the option \"" + name + "\" needs more than 25 key codes"});
  // The direct options join before the clash check, so that they are compared with the built ones
  // too.
  entries.insert(entries.end(), kb.extra.begin(), kb.extra.end());
  bool clean = too_long.empty();
  // A clash need not be a duplicate: the codes 27 91 begin 27 91 65, and such a pair is refused as
  // well.
  for (const CombinationClash& c : keys_chk_combos(entries)) {
    clean = false;
    errors.push_back({*req.path, block.line,
                      "\"" + entries[c.first].name + "\" and \"" + entries[c.second].name + "\" " +
                          (c.duplicate ? "have the same keys" : "clash: the keys of one begin the other's")});
  }
  if (!clean) return false;
  // Sorting has to wait until here, because the clashes name their entries by position in the
  // unsorted list.
  keys_sort(entries);
  // Each terminal gets the same entries in both modes, so two terminals make four sets of records.
  for (const std::string& terminal : kb.terminals) {
    for (std::string_view mode : {kMenuEntryMode, kDataEntryMode}) {
      for (std::vector<uint8_t>& rec : keymap_mode_records(terminal, "   ", mode, entries)) images.push_back(std::move(rec));
    }
  }
  return true;
}

}  // namespace vorn::seed
