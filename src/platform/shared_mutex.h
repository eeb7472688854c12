// A mutex several processes share: it lives in a shared mapping of a file
// (platform/mapped_file.h), so that the running copies that write one file
// queue for it in user space and the kernel is asked only to put a waiter
// to sleep and wake it, one at a time.
//
// It is robust: when its holder dies, the next process that takes it is told
// so (MutexTake::owner_died) and holds it; whatever the dead holder left half
// done is that process's to put right. It checks errors: a second take by
// the thread that holds it answers MutexTake::failed instead of waiting for
// itself.
//
// Its bytes are this machine's C library's layout: a file that holds one
// also records kSharedMutexBytes, and a copy built against another layout
// leaves it alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// The bytes a shared mutex takes (aligned to 8 where it is placed).
extern const size_t kSharedMutexBytes;

// Makes the bytes at `at` an unlocked shared mutex. Only while no process
// may be using them. False when the library cannot make one.
bool shared_mutex_init(void* at);

enum class MutexTake {
  taken,       // held now
  owner_died,  // held now; its last holder died holding it
  busy,        // another holder has it (only when not waiting)
  failed,      // not held: this thread holds it already, or it is unusable
};

// Whether the bytes at `at` may be handed to the C library as this mutex:
// of the kind shared_mutex_init makes, with a lock word, owner and count
// such as taking and giving it up leave them. The C library trusts a
// mutex's bytes and may abort the process on others, so bytes a damaged or
// crafted file holds must pass this first. A mutex other processes are
// using passes in every state they may hold it in: the check needs no lock.
bool shared_mutex_sound(const void* at);

// Whether the mutex is sound, no one holds it and it is as giving it up
// leaves it (no users, no links to a holder): a mutex that is not (held,
// left by a holder who died, or damaged) may be made again with
// shared_mutex_init once no process can be using it.
bool shared_mutex_free(const void* at);

// Takes the mutex, waiting for it when wait is set. A mutex that is not
// sound is not touched: failed.
MutexTake shared_mutex_lock(void* at, bool wait);
void shared_mutex_unlock(void* at);

}  // namespace vorn
