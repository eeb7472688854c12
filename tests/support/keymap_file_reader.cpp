/*
 * Reads the engine's KEYMAP file through the file manager into plain structs, writes one-entry
 * keymaps through KeymapFile, and searches records already decoded. Reading and writing each open
 * the file for themselves; the search touches no file.
 */
#include "support/keymap_file_reader.h"

#include "core/control_block.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "support/front_fixture.h"
#include "terminal/keymaps/keymap_file.h"
#include "terminal/keymaps/keymap_records.h"

namespace vorn::test {

std::vector<StoredKeymapRecord> stored_keymap_records() {
  SysFileDesc d;
  fd_keymap(d.fd, KeyArray(d.keys), SegArray(d.segs));
  std::vector<StoredKeymapRecord> out;
  // Any failed open gives an empty list, not only a missing file.
  if (!fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15)) return out;
  for (const std::vector<uint8_t>& rec : read_all(d.fd.arb)) {
    StoredKeymapRecord r;
    const char* text = reinterpret_cast<const char*>(rec.data());
    r.term.assign(text, 10);
    r.user.assign(text + 10, 3);
    r.mode.assign(text + 13, 10);
    // The low byte comes first: bytes 2 and 1 give 258. The three texts end at byte 22, and byte
    // 23 is skipped.
    r.seq = static_cast<uint16_t>(rec[24] | rec[25] << 8);
    r.entries = decode_keymap_record(rec);
    out.push_back(r);
  }
  EXPECT_TRUE(fm_close(d.fd.arb, 0));
  return out;
}

bool put_one_key_keymap(const std::string& term, const std::string& user, uint16_t option, uint16_t key) {
  KeymapEntry e;
  e.option = option;
  e.keys[0] = key;
  KeymapFile file;
  // The chain stops at the first failure, so nothing is replaced unless the open and the attach
  // succeeded.
  return file.open() && file.attach({term, user}) && file.replace(keymap_with_end_mark(std::vector<KeymapEntry>{e}));
}

bool has_single_key(const std::vector<StoredKeymapRecord>& records, const std::string& user, uint16_t option,
                    uint16_t key) {
  for (const StoredKeymapRecord& r : records)
    if (r.mode == "DATA ENTRY" && r.user == user)
      for (const KeymapEntry& e : r.entries)
        if (e.option == option && e.length() == 1 && e.keys[0] == key) return true;
  return false;
}

}  // namespace vorn::test
