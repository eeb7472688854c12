// The statement editor's commands: what the key mapping turns an option
// code into, and the selection modes it works in.
#pragma once

#include <cstdint>

namespace vorn {

// Commands the key mapping writes in place of an option code.
namespace se_cmd {
constexpr uint32_t kRefused = 100;       // beep
constexpr uint32_t kCopyHere = 101;      // ENTER in the copy-to-where step
constexpr uint32_t kMoveHere = 102;      // ENTER in the move-to-where step
constexpr uint32_t kChange = 103;        // the shown statements become editable
constexpr uint32_t kRangeStart = 104;    // start a delete, move or copy range at the cursor
constexpr uint32_t kRangeStep = 105;     // ENTER in a range step
constexpr uint32_t kPick = 106;          // pick step of a nested external-copy editor
constexpr uint32_t kInsert = 107;        // insert new statements at the cursor
constexpr uint32_t kRespecify = 108;     // respecify the range
}  // namespace se_cmd

// The design options the editor reads as they come (the actions are in
// core/option_codes.h).
namespace se_opt {
constexpr uint32_t kToolbox = 1, kMove = 2, kCopy = 3, kSearch = 4, kReplace = 5, kXcopy = 6, kRespecify = 7;
constexpr uint32_t kClear = 10, kReload = 11, kAudit = 98;
}  // namespace se_opt

// Selection modes beyond those of the display lines (editor_block.h).
namespace sel_mode {
constexpr uint16_t kDelete = 16, kMoveThrough = 32, kMoveTo = 64, kCopyThrough = 128, kCopyTo = 256;
constexpr uint16_t kAuditAdded = 512, kAuditChanged = 1024;
constexpr bool is_range_step(uint16_t mode) {
  return mode == kDelete || mode == kMoveThrough || mode == kMoveTo || mode == kCopyThrough || mode == kCopyTo;
}
constexpr bool is_audit(uint16_t mode) { return mode == kAuditAdded || mode == kAuditChanged; }
}  // namespace sel_mode

}  // namespace vorn
