#include "files/descriptors/record_locks.h"

#include <algorithm>

#include "files/descriptors/descriptor_cache.h"
#include "platform/file_io.h"
#include "platform/shared_mutex.h"

namespace vorn {

namespace {

// One lock request on the lock byte of position.
bool region_lock(int slot, int handle, uint64_t position, bool lock, bool wait) {
  return file_lock_range(handle, static_cast<FileOffset>(position) + kLockByteOffset, 1, lock, wait,
                         fd_slot_read_only(slot));
}

// The queue in front of the whole-file lock, when the slot has one
// (descriptor_cache.h): its mutex is taken before the byte. Those who
// share it then meet in user space and take the byte one at a time, so no
// waiter sleeps in the kernel's lock list, where every release wakes them
// all. The byte stays the lock that decides: copies without the queue take
// it alone, and a dead holder's half-done change is found by whoever holds
// the byte next (so a mutex whose holder died needs nothing more here).
// False (would block, EAGAIN) only when not waiting and another copy is queued.
// A queue this process cannot take (it holds it through another slot of the
// same file) is left out: the byte alone decides, as without a queue.
bool enter_queue(int slot, uint64_t position, bool wait) {
  LockQueue* queue = fd_slot_lock_queue(slot);
  if (position != 0 || !queue || !queue->mutex || fd_slot_read_only(slot)) return true;
  switch (shared_mutex_lock(queue->mutex, wait)) {
    case MutexTake::taken:
    case MutexTake::owner_died: queue->held = true; return true;
    case MutexTake::busy: set_last_os_error(OsErrorKind::would_block); return false;
    case MutexTake::failed: return true;
  }
  return true;
}

void leave_queue(int slot, uint64_t position) {
  LockQueue* queue = fd_slot_lock_queue(slot);
  if (position != 0 || !queue || !queue->held) return;
  queue->held = false;
  shared_mutex_unlock(queue->mutex);
}

LockHolders::iterator holder_of(LockHolders& holders, uint64_t position) {
  return std::find_if(holders.begin(), holders.end(),
                      [position](const LockHolder& h) { return h.position == position; });
}

}  // namespace

bool lock_position(int slot, uint64_t position, bool wait, bool lock) {
  LockHolders* holders = fd_slot_lock_holders(slot);
  if (!holders) {
    set_last_os_error(OsErrorKind::bad_handle);
    return false;
  }
  auto held = holder_of(*holders, position);
  if (lock && held != holders->end()) {
    ++held->holders;  // this process holds it already: one holder more
    return true;
  }
  if (!lock && held != holders->end() && held->holders > 1) {
    --held->holders;  // other holders in this process keep it
    return true;
  }
  const int handle = fd_handle(slot);
  if (handle < 0) return false;
  if (lock) {
    if (!enter_queue(slot, position, wait)) return false;
    if (!region_lock(slot, handle, position, true, wait)) {
      leave_queue(slot, position);
      return false;
    }
    holders->push_back(LockHolder{position, 1});
    add_lock(slot);
    return true;
  }
  const bool unlocked = region_lock(slot, handle, position, false, false);
  leave_queue(slot, position);
  if (held != holders->end()) {
    // The order of the list means nothing: the last entry takes the place.
    *held = holders->back();
    holders->pop_back();
    del_lock(slot);
  }
  return unlocked;
}

bool dos_lock(int slot, bool wait, bool lock) {
  const FileOffset position = fd_lseek(slot, 0, SeekFrom::current);
  if (position < 0) return false;
  return lock_position(slot, static_cast<uint64_t>(position), wait, lock);
}

uint32_t lock_holders(int slot, uint64_t position) {
  LockHolders* holders = fd_slot_lock_holders(slot);
  if (!holders) return 0;
  auto held = holder_of(*holders, position);
  return held == holders->end() ? 0 : held->holders;
}

}  // namespace vorn
