// The window manager's memory work files (rect, characteristic and item
// files): every key is a run of 4-byte binary segments, and the files live
// at the level of their surface or window and are scratched with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "files/driver_interface/access_block.h"

namespace vorn {

// One key: its segments' offsets, ascending ('+') or descending ('-'),
// unique or with duplicates.
struct WorkKey {
  std::initializer_list<uint16_t> offsets;
  uint8_t order = '+';
  bool duplicates = false;
};

// Creates the memory file " WM"/"0WM" name at level, kept open; null (reported
// with the status) when it cannot be made.
arb* wm_create_work_file(std::string_view name, uint16_t record_length, std::initializer_list<WorkKey> keys,
                         uint32_t level);
// Closes a work file and scratches it.
void wm_scratch_work_file(arb* file);

}  // namespace vorn
