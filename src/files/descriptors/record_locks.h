// Record and file locks between running copies of the engine.
//
// A lock is one exclusive byte of the locked file at position P + 0x3FFFFFFF,
// where P is the record's seek (0 for the whole-file lock). Lock bytes lie far
// beyond any data, so they never stand in the way of plain reads and writes;
// offsets are 64-bit, as the largest seek plus 0x3FFFFFFF passes 2^32.
//
// Locks are open-file-description locks (F_OFD_SETLK / F_OFD_SETLKW): they
// belong to the slot's descriptor, exclude other processes (and other
// descriptors), and go when the descriptor is closed, which is why the
// descriptor cache never closes a slot that holds locks.
//
// Within the process every locked position of a slot counts its holders: a
// second lock of a position this process holds succeeds at once and adds a
// holder; an unlock removes one, and only the last releases the byte. (Two
// streams of one process may hold the same record, and the whole-file lock
// byte of a bare data file is also its first record's lock byte.)
#pragma once

#include <cstdint>

#include "platform/file_io.h"  // FileOffset

namespace vorn {

constexpr FileOffset kLockByteOffset = 0x3FFFFFFF;

// Locks (lock true; waiting until granted when wait is set, else failing at
// once when another process holds the byte) or unlocks (lock false) the lock
// byte of position. True on success.
bool lock_position(int slot, uint64_t position, bool wait, bool lock);

// The same for the slot's current file position, which the caller has set to
// the record's seek (or 0 for the whole-file lock).
bool dos_lock(int slot, bool wait, bool lock);

// Holders of position through slot in this process (0: not locked here).
uint32_t lock_holders(int slot, uint64_t position);

}  // namespace vorn
