// Keymap records (the KEYMAP and DFLTMAP files of "0SA") and the keymaps the
// window manager loads from them.
//
// Both files hold the same 548-byte record (its layout table is kKeymap in
// core/system_records.h), keyed by terminal type (10), user (3, blank for
// every user), keyboard mode (10), a blank and a 16-bit sequence number:
//
//     0 terminal type   10 user   13 mode ("MENU ENTRY", "DATA ENTRY")
//    23 blank   24 u16 sequence from 1 within the mode
//    26 u16[10] option codes (0xFFFF: empty; empty entries come last)
//    46 u16[10][25] the key codes of each entry, 0xFFFF after the last
//
// DFLTMAP holds the keymaps that come with the system, KEYMAP those the
// keyboard definition writes, for a terminal type and optionally one user.
// At start-up the keymaps of the run's keymap name (ctl.keymap_name) are
// loaded in this order, a later load of a mode replacing an earlier one:
// DFLTMAP for all users (the file must exist), then KEYMAP for all users
// and KEYMAP for the keymap user (ctl.keymap_user), when KEYMAP exists.
//
// Each loaded mode becomes a keymap handle of the terminal (keymap_trie.h)
// named by the mode. A show names the mode it wants; a mode nothing was
// loaded for uses the "DATA ENTRY" keymap. The window manager's table of
// modes and handles lives in memory for the run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "terminal/keymaps/keymap_combinations.h"

namespace vorn {

constexpr std::string_view kMenuEntryMode = "MENU ENTRY";
constexpr std::string_view kDataEntryMode = "DATA ENTRY";

// Status of a start-up that loaded no "DATA ENTRY" keymap.
constexpr uint32_t kStatusNoKeymap = 300530;

// One record: at most ten entries (the rest are written empty).
std::vector<uint8_t> encode_keymap_record(std::string_view term_type, std::string_view user, std::string_view mode,
                                          uint16_t sequence, std::span<const KeymapEntry> entries);
// The entries of a record up to its first empty one.
std::vector<KeymapEntry> decode_keymap_record(std::span<const uint8_t> record);
// The records of entries as they stand: groups of ten with sequence numbers
// from 1, the last padded with empty entries; none for no entries.
std::vector<std::vector<uint8_t>> keymap_group_records(std::string_view term_type, std::string_view user,
                                                       std::string_view mode, std::span<const KeymapEntry> entries);
// The entries followed by one empty entry, which ends a keymap.
std::vector<KeymapEntry> keymap_with_end_mark(std::span<const KeymapEntry> entries);
// The records of one mode: the entries followed by one empty entry, which
// ends the mode: so one record of empty entries more when the count is a
// multiple of ten.
std::vector<std::vector<uint8_t>> keymap_mode_records(std::string_view term_type, std::string_view user,
                                                      std::string_view mode, std::span<const KeymapEntry> entries);

// How a mode's keymap is built: the terminal's loader (tm_load_keymap), or
// the thin-client host's, which a host run installs. The table is the
// terminal's: entries of 26 words ended by one whose option code is 0xFFFF.
using KeymapBuilder = tm_keymap* (*)(const char name[10], const uint16_t* table);
KeymapBuilder wm_set_keymap_builder(KeymapBuilder builder);

// Loads every mode of the records of file whose key begins with term_type
// and user (blank-padded to 10 and 3): each mode's entries in record order,
// up to the first empty entry of each record. A mode whose records hold no
// entry keeps what it had. The table grows as needed: a view of any size is
// read whole. Returns 0, or the status of a start or read that failed for
// another reason than running out of records (a damaged file).
uint32_t wm_load_keymap(arb* file, std::string_view term_type, std::string_view user);

// The start-up loading described above for ctl's keymap name and user.
// 0; the status of DFLTMAP's failed open or of a damaged record in it (both
// reported with the file's path); or 300530 when no "DATA ENTRY" keymap
// resulted (never in a child session).
uint32_t wm_load_keymaps();

// The keymap of a mode (10 characters): its own when loaded, else the
// "DATA ENTRY" keymap, else null. Remembers the last answer, so that a run
// of shows of one mode looks it up once.
tm_keymap* wm_select_keymap(const char mode[10]);

// The keymap loaded for a mode, or null (tests).
tm_keymap* wm_mode_keymap(std::string_view mode);
// Forgets every loaded mode (a fresh engine).
void wm_reset_keymaps();

}  // namespace vorn
