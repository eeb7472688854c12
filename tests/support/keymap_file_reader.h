// The KEYMAP file of the running engine's data root, for tests: its records
// decoded, and small keymaps of other owners put beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/keymaps/keymap_combinations.h"

namespace vorn::test {

struct StoredKeymapRecord {
  std::string term, user, mode;  // 10, 3 and 10 characters
  uint16_t seq = 0;
  std::vector<KeymapEntry> entries;  // up to the first empty one
};

// Every record in key order; none when the file does not exist.
std::vector<StoredKeymapRecord> stored_keymap_records();

// Replaces the keymap of a terminal type and user with one entry: option on
// a single key.
bool put_one_key_keymap(const std::string& term, const std::string& user, uint16_t option, uint16_t key);

// True when an entry of option in the DATA ENTRY records of user is the one
// key given.
bool has_single_key(const std::vector<StoredKeymapRecord>& records, const std::string& user, uint16_t option,
                    uint16_t key);

}  // namespace vorn::test
