// `se_map_key`: turns the option code a show returned into an editor
// command (editor_commands.h), by the selection mode, the list and the
// cursor.
//
// In inquire mode nothing may change the statements: the mapping then
// leaves the selection mode as it was (a range that the editor refuses
// must not stay armed for the next ENTER), and the command loop refuses the
// commands that change the list.
#pragma once

#include <cstdint>

namespace vorn {

struct KeyMapState {
  uint32_t code = 0;          // in: the option code; out: the command
  uint16_t sel_mode = 0;      // in and out
  bool nested = false;        // a nested external-copy editor
  bool inquire = false;       // the calling process is in inquire mode
  uint32_t statements = 0;    // the number of statements in the list
  int32_t cursor_row = 0;     // the cursor's screen row (statement rows from 2)
  int32_t region_rows = 0;
};

void se_map_key(KeyMapState& k);

}  // namespace vorn
