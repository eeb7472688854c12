/*
 * Locks single positions of a slot's file between processes and counts the holders within this
 * one. The first hold of a position and its last release reach the system; those between only move
 * the count kept with the slot.
 */
#include "files/record_locks.h"

#include <cerrno>

#include "files/descriptor_cache.h"
#include "platform/file_io.h"

namespace vorn {

namespace {

// One lock request on the lock byte of position.
bool region_lock(int slot, int handle, uint64_t position, bool lock, bool wait) {
  return file_lock_range(handle, static_cast<off_t>(position) + kLockByteOffset, 1, lock, wait,
                         fd_slot_read_only(slot));
}

}  // namespace

bool lock_position(int slot, uint64_t position, bool wait, bool lock) {
  LockHolders* holders = fd_slot_lock_holders(slot);
  if (!holders) {
    errno = EBADF;
    return false;
  }
  auto held = holders->find(position);
  if (lock && held != holders->end()) {
    ++held->second;  // this process holds it already: one holder more
    return true;
  }
  // With two holders the count drops to 1 and the system lock stays; the next release goes on to
  // the unlock below.
  if (!lock && held != holders->end() && held->second > 1) {
    --held->second;  // other holders in this process keep it
    return true;
  }
  const int handle = fd_handle(slot);
  if (handle < 0) return false;
  if (lock) {
    if (!region_lock(slot, handle, position, true, wait)) return false;
    (*holders)[position] = 1;
    add_lock(slot);
    return true;
  }
  const bool unlocked = region_lock(slot, handle, position, false, false);
  // The entry goes even when the system refused the unlock. A position without an entry skips
  // del_lock, which pairs with add_lock once per position, not per hold.
  if (held != holders->end()) {
    holders->erase(held);
    del_lock(slot);
  }
  return unlocked;
}

// The lock follows the file pointer, so an unlock must come with the pointer back where it stood
// at the lock.
bool dos_lock(int slot, bool wait, bool lock) {
  const off_t position = fd_lseek(slot, 0, SEEK_CUR);
  if (position < 0) return false;
  return lock_position(slot, static_cast<uint64_t>(position), wait, lock);
}

uint32_t lock_holders(int slot, uint64_t position) {
  const LockHolders* holders = fd_slot_lock_holders(slot);
  if (!holders) return 0;
  auto held = holders->find(position);
  return held == holders->end() ? 0 : held->second;
}

}  // namespace vorn
