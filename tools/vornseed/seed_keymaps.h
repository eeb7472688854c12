// Default keymaps in seed sources, written as the keys of a keyboard.
//
//   file = KEYS                 <- header: fills DFLTMAP
//
//   terminals = xterm linux     <- one block per keyboard: the terminal
//   key = BACKSPACE: 0x108         types (as TERM names them, cut to 10)
//   key = GO: 0x173                that use it, one key code sequence for
//   ...                            each of the 37 keys of the key table,
//   option = CANCEL: 0x11B         and optional extra entries by option name
//
// From the keys the standard combinations are built as the keyboard
// definition builds them (terminal/keymaps/keymap_combinations.h), the extra
// entries added, and the whole checked: two entries with the same sequence,
// or one whose sequence begins another's, are errors, because one of the
// two options could never be typed. The entries are sorted and written for
// every terminal named, for all users, once as "MENU ENTRY" and once as
// "DATA ENTRY".
#pragma once

#include <cstdint>
#include <vector>

#include "vornseed/seed_image.h"
#include "vornseed/seed_source.h"

namespace vorn::seed {

// Builds the DFLTMAP records of one block into images. On failure appends
// the errors and answers false.
bool build_keymaps(const ImageRequest& req, const SeedBlock& block, std::vector<std::vector<uint8_t>>& images,
                   std::vector<SeedError>& errors);

}  // namespace vorn::seed
