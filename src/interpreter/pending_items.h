// The process's pending-item list: run-time items that DEFINE put on the
// frame's window. End of Frame takes every one of them off before its code
// runs, and UNDEFINE takes off those it names (ii_flush_item).
//
// The process runtime keeps the list and the frame's window; the
// interpreter reaches them through process_seams (interpreter_seams.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/event_points.h"
#include "core/lists.h"

namespace vorn {

struct wnd;

// The bits every removal clears besides the entry's own.
constexpr uint32_t kPendingItemRemoveBits = 0x3040;

// The compiled-item form (compiled_records.h kCitm) a run-time item keeps.
constexpr size_t kPendingItemRecord = 388;

// One entry, allocated with mm_alloc from a pool of the process. DEFINE
// (runtime_items.cpp) fills what follows the place: the item as a compiled
// item, the field it was defined for and its number; UNDEFINE picks
// entries by them.
struct PendingItem {
  ListLink link;
  int32_t row = 0, column = 0;  // where the item starts in the window's current region
  uint32_t flags = 0;           // attribute bits its removal clears
  std::array<uint8_t, kPendingItemRecord> record{};
  std::array<char, 3> application{};
  std::array<char, 22> name{};
  uint16_t occurrence = 0;
  uint16_t item_number = 0;
};

// Takes the entry off the process's list, removes its item from the frame's
// window (when the process has one) with the entry's flags OR 0x3040, and
// frees the entry.
void ii_flush_item(ep_ctx& ctx, PendingItem* entry);

// ii_flush_item for every entry of the process's list, in list order.
void ii_flush_items(ep_ctx& ctx);

}  // namespace vorn
