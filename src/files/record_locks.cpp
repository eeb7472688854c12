#include "files/record_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/descriptor_cache.h"

namespace vorn {

namespace {

// One fcntl lock request on the lock byte of position. A waiting request
// interrupted by a signal (or refused for deadlock avoidance) asks again.
bool region_lock(int handle, uint64_t position, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(position) + kLockByteOffset;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for open-file-description locks
  const int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  for (;;) {
    if (::fcntl(handle, cmd, &fl) == 0) return true;
    if (wait && (errno == EINTR || errno == EDEADLK)) continue;
    return false;
  }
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
  if (!lock && held != holders->end() && held->second > 1) {
    --held->second;  // other holders in this process keep it
    return true;
  }
  const int handle = fd_handle(slot);
  if (handle < 0) return false;
  if (lock) {
    if (!region_lock(handle, position, F_WRLCK, wait)) return false;
    (*holders)[position] = 1;
    add_lock(slot);
    return true;
  }
  const bool unlocked = region_lock(handle, position, F_UNLCK, false);
  if (held != holders->end()) {
    holders->erase(held);
    del_lock(slot);
  }
  return unlocked;
}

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
