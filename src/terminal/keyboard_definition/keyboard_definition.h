// The keyboard definition utility (option "-k"): asks the user to press the
// 37 keys of the key table, checks them, builds the standard combinations
// from them and writes them as the keymap of the run's terminal type and
// user, in both keyboard modes. On a thin client (REMAP) the same dialogue
// runs on the client and the host writes the records.
//
// The run, each step printed as it starts:
//   open the window; open the keymap's target (the KEYMAP file, or the
//   host's answer); name the terminal type and user; introduce; warn when
//   keymaps exist (and ask whether to delete them, and whether to go on);
//   capture the keys; check for identical keys; build the combinations;
//   check them for duplicates and prefixes; sort them; replace the keymap.
//
// Nothing is deleted or written before the last step: a deletion the user
// agreed to is done there, together with the writing, so that a stop at any
// earlier point leaves every keymap as it was ("No files were changed.").
//
// Exit codes: 1 after the keymap was written; 0 when the window, the file
// or the host failed, when writing failed, or when the user stopped.
#pragma once

#include <span>
#include <string>

#include "terminal/keymaps/keymap_combinations.h"
#include "terminal/keymaps/keymap_file.h"

namespace vorn {

// Where the keymap goes.
class KeymapTarget {
 public:
  virtual ~KeymapTarget() = default;
  // Gets ready to take a keymap; empty when ready, else the lines that say
  // why not.
  virtual std::string open() = 0;
  // The terminal type and user the keymap is for (after open).
  virtual KeymapOwner owner() = 0;
  // True when the owner has keymap records already (only where the
  // utility itself sees the file).
  virtual bool holds_records() = 0;
  // True when writing is announced by the utility (the local file).
  virtual bool writes_here() const = 0;
  // Replaces the owner's keymap with the sorted entries; empty when done,
  // else the lines that say what failed.
  virtual std::string replace(std::span<const KeymapEntry> entries) = 0;
  // The user stopped: nothing is to change.
  virtual void abandon() = 0;
};

// The dialogue with a target; the exit code.
int keys_run(KeymapTarget& target);

// keys_main: the utility on this data root's KEYMAP file.
int keys_main();

}  // namespace vorn
