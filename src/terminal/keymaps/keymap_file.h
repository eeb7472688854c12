// The KEYMAP file as the keyboard definition writes it: the records of one
// terminal type and user, in the two keyboard modes, and nothing else.
//
// The file is opened at the system level, or created (room for 200 records)
// when it does not exist yet. Two views are attached to it, one per mode,
// each limited to the records whose key begins with the terminal type, the
// user and the mode: replacing a keymap deletes and writes through them, so
// the keymaps of other terminal types and other users stay as they were.
// Both the local keyboard definition ("-k") and the host of a thin client's
// REMAP write through this.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/driver_interface/access_block.h"
#include "terminal/keymaps/keymap_combinations.h"

namespace vorn {

// Whose keymap is defined: the terminal type (10 characters) and the user
// (3 characters, blanks for every user of that terminal type).
struct KeymapOwner {
  std::string term_type;
  std::string user;
  // True when the keymap belongs to one user (the user is not blank).
  bool user_named() const { return user.find_first_not_of(' ') != std::string::npos; }
};

// The owner for this run: the control block's keymap name and keymap user,
// upper-cased; a keymap user of "---" stands for every user.
KeymapOwner keymap_owner_of_run();

class KeymapFile {
 public:
  KeymapFile() = default;
  KeymapFile(const KeymapFile&) = delete;
  KeymapFile& operator=(const KeymapFile&) = delete;
  ~KeymapFile();  // closes the file

  // Opens KEYMAP, or creates it when it does not exist; false with the
  // file status in status().
  bool open();
  // Attaches the two views of owner's records.
  bool attach(const KeymapOwner& owner);
  // True when either view holds a record.
  bool holds_records();
  // Deletes the records of both views, then writes entries ten to a record
  // (as keymap_group_records) in "MENU ENTRY" and in "DATA ENTRY". Every
  // record is tried; false when a deletion or a write failed, with the
  // status in status() and the mode of the first failed write in
  // *failed_mode.
  bool replace(std::span<const KeymapEntry> entries, std::string* failed_mode = nullptr);
  uint32_t status() const { return status_; }

 private:
  struct View {
    std::string mode;
    std::string prefix;  // terminal type, user and mode: 23 bytes
    arb* access = nullptr;
  };
  bool attach_view(View& view);

  arb* file_ = nullptr;
  KeymapOwner owner_;
  View views_[2];
  uint32_t status_ = 0;
};

}  // namespace vorn
