// The host's side of REMAP (vornkeys): an engine started with "-k" on a
// client's socket ("-f=N") receives the keymap the client's keyboard
// definition collected and writes it into its KEYMAP file.
//
//   send REMAP (flagged, header only), then {2, ok}: ok 1 when KEYMAP could
//   be opened or created (with 0 the run ends, exit code 0)
//   send the terminal type and the user of the run's keymap
//   read the client's answer (net/wire_format.h), waiting as long as its
//   user takes to begin it; when it does not come whole (its user stopped,
//   or it went away) nothing is changed, exit 0; a client that sends part
//   of it and then nothing for the read limit is lost (exit code 74)
//   replace the records of that terminal type and user in both keyboard
//   modes, ten entries a record: exit code 1, or 0 (and a notice, which
//   FINISH carries to the client) when a write failed
//
// Only the remapped terminal type and user's records are deleted: other
// users' and other terminals' keymaps in the same file stay.
#pragma once

#include <vector>

#include "terminal/keymaps/keymap_combinations.h"

namespace vorn {

// Reads the client's answer after REMAP's parts: true with its entries
// (the end mark included) when it came whole and well-formed.
bool recv_remap_answer(int fd, std::vector<KeymapEntry>* entries);

// The host side's run on ctl.host_socket; the program's exit code.
int vornkeys();

}  // namespace vorn
