// Stored KEYMAP and DFLTMAP records: any 548-byte records decoded into
// entries, those built into a keymap trie (odd, negative and repeated key
// codes included), checked for clashes and sorted.
#include <vector>

#include "core/system_records.h"
#include "fuzz_support.h"
#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/keymaps/keymap_trie.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  std::vector<KeymapEntry> entries;
  std::vector<uint16_t> table;
  while (in.left() > 0) {
    const std::string_view bytes = in.take(kKeymap.size);
    std::vector<uint8_t> record(bytes.begin(), bytes.end());
    for (const KeymapEntry& e : decode_keymap_record(record)) {
      entries.push_back(e);
      table.push_back(e.option);
      table.insert(table.end(), e.keys.begin(), e.keys.end());
    }
  }
  table.insert(table.end(), kKeymapEntryWords, 0xFFFF);
  tm_load_keymap("FUZZ      ", table.data());
  keys_chk_combos(entries);
  keys_sort(entries);
  return 0;
}
