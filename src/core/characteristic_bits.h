// The characteristic bits of an item and of a characteristic record: what
// the process compiler stores, the runtime sets and clears, and the window
// manager draws and obeys. One set of names for all three.
#pragma once

#include <cstdint>

namespace vorn::chr {

constexpr uint32_t kInputLow = 0x1;   // both input bits together: the item takes entry
constexpr uint32_t kInputHigh = 0x2;
constexpr uint32_t kInput = kInputLow | kInputHigh;
constexpr uint32_t kCursorLow = 0x4;  // both cursor bits together: the cursor may stop on the item
constexpr uint32_t kCursorHigh = 0x8;
constexpr uint32_t kCursorStop = kCursorLow | kCursorHigh;
constexpr uint32_t kClosed = 0x10;    // shown, not enterable
constexpr uint32_t kHidden = 0x20;
constexpr uint32_t kBright = 0x40;
constexpr uint32_t kInverse = 0x80;
constexpr uint32_t kUnderline = 0x100;
constexpr uint32_t kBlink = 0x200;
constexpr uint32_t kError = kBlink;   // the error mark of a failed check or lookup
// What OK INPUT sets and NO INPUT clears of an item.
constexpr uint32_t kInputBits = 0x1045;
// Cleared from a characteristic record before new bits are applied.
constexpr uint32_t kClearedBeforeApply = 0x1011;

constexpr bool has_all(uint32_t bits, uint32_t wanted) { return (bits & wanted) == wanted; }

}  // namespace vorn::chr
