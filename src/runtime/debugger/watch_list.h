// Watched fields: the debugger stops as soon as the value of a watched field
// changes.
//
// The watches are set and listed by the system application's input process
// "WATCH FIELD" (which the debugger screen starts for the process being
// debugged) through three internal functions called with ",":
//
//   DBG_WATCH(pcb, application, field name, occurrence)  1 added, 0 not
//   DBG_POPULATE_WATCH(pcb, file)                         one list record per watch
//   DBG_CLEANUP_WATCHES(pcb)                              drops the parent's watches
//
// In each, the watched process is the parent of the caller.
//
// One list serves the whole program: watches of several processes can be on
// it at once, and the watch bit of dbg_state (dbg_bit::kWatches) is set while it is
// not empty. Before each instruction while dbg_state is not 0 the
// interpreter calls dbg_chk_watch: a changed value is handed to "WATCH
// TRIGGER" through the first record of the ENTRY work file, the saved copy
// takes the new value (each change triggers once), and the debugger stops.
//
// A watch names its field by the data-areas index of its owner and the
// offset in that area, never by an address: the area is looked up again at
// every check, so a data area that moves is followed. Dropped watches are
// freed at once.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string_view>
#include <vector>

#include "core/process_blocks.h"
#include "core/record_layout.h"

namespace vorn {

struct WatchEntry {
  pcb* owner = nullptr;          // the process whose field is watched
  uint32_t area_index = 0;       // its data-areas index of the field's area
  uint32_t offset = 0;           // of the occurrence's bytes in that area
  uint32_t length = 0;           // the element length
  std::vector<uint8_t> saved;    // the value at the watch's start or its last trigger
  std::array<char, 3> application{};
  std::array<char, 22> field{};  // blank-padded
  uint32_t occurrence = 1;       // 1 when 0 was given
};

// The watch-list record DBG_POPULATE_WATCH writes (28 bytes, zero-filled).
inline constexpr FieldLayout kWatchListFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"field", 3, 22, FieldKind::text},
    {"zero", 25, 1, FieldKind::uint_le},
    {"occurrence", 26, 2, FieldKind::uint_le},  // low 16 bits
};
inline constexpr RecordLayout kWatchListRecord{"watch list", 28, kWatchListFields};
static_assert(kWatchListRecord.valid());

// The trigger fields in the first record of the ENTRY work file.
namespace watch_trigger {
constexpr size_t kOccurrence = 3;    // low 8 bits
constexpr size_t kApplication = 531;
constexpr size_t kField = 534;       // 22 bytes
}  // namespace watch_trigger

// The list, in the order the watches were added.
const std::list<WatchEntry>& dbg_watches();

// Adds a watch on a field of owner (application, field name, occurrence;
// 0 counts as 1). False, adding nothing, when the application has no
// ELEMENT file, the name is not in it, or owner's data does not hold the
// field.
bool dbg_add_watch(pcb* owner, std::string_view application, std::string_view field, uint32_t occurrence);

// Removes (and frees) every watch of owner; the watch bit is cleared when the
// list is then empty.
void dbg_drop_watches(pcb* owner);

// Compares every watched value with its saved copy; for each change runs the
// trigger display and takes the new value. True when at least one changed.
bool dbg_chk_watch(pcb* running);

// Installs DBG_WATCH, DBG_POPULATE_WATCH and DBG_CLEANUP_WATCHES in the
// interpreter's internal-function table.
void register_debugger_watch_functions();

}  // namespace vorn
