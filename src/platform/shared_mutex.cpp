#include "platform/shared_mutex.h"

#include <pthread.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"

namespace vorn {

const size_t kSharedMutexBytes = sizeof(pthread_mutex_t);

bool shared_mutex_init(void* at) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
                    pthread_mutex_init(static_cast<pthread_mutex_t*>(at), &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return made;
}

namespace {

// How a waiter waits before it sleeps. A holder keeps the mutex for a few
// microseconds (the writer lock's two system calls and a change), but a
// sleep costs far more than that: the holder's release must wake the
// sleeper with a system call, and on a virtual machine a processor that
// went idle takes tens of microseconds to run it again, while the waiters
// behind it pile up and sleep in turn. So a waiter watches the lock word
// for about 4 us at a time, and between two watches gives its processor to
// any other process that is ready to run (on a machine with more runnable
// processes than processors the holder may be one of them); on a quiet
// machine the yield returns at once. Only after about a millisecond of this
// (a holder that long is stopped or gone) does it sleep in the kernel.
constexpr int kPausesPerWatch = 200;
constexpr int kWatches = 250;

// The owner's thread id in the lock word; the bits above it say that
// others sleep on the word, or that its owner died holding it (which the
// next try answers with EOWNERDEAD at once, so a waiter need not watch on).
constexpr unsigned kLockOwnerMask = 0x3fffffff;

// Watches the lock word (owner 0: free, or its owner died) and tries the
// mutex when it is seen so; 0 when taken (or EOWNERDEAD), EBUSY when the
// watches ran out.
int spin_then_try(pthread_mutex_t* mutex) {
  for (int watch = 0; watch < kWatches; ++watch) {
    for (int spin = 0; spin < kPausesPerWatch; ++spin) {
      if ((__atomic_load_n(&mutex->__data.__lock, __ATOMIC_RELAXED) & kLockOwnerMask) == 0) {
        const int result = pthread_mutex_trylock(mutex);
        if (result != EBUSY) return result;
      }
      spin_pause();
    }
    yield_processor();
  }
  return EBUSY;
}

// The states the C library (glibc) leaves a robust mutex's fields in. The
// lock word holds its holder's thread id in its low 30 bits
// (kLockOwnerMask), with a bit for sleeping waiters and one the kernel sets
// when the holder died; the owner field the holder's thread id, or a mark
// for a mutex taken from a holder who died and not yet made consistent, or
// for one given up so and never usable again. Thread ids never pass the
// kernel's limit.
constexpr int kMaxThreadId = 4 * 1024 * 1024;
constexpr int kOwnerInconsistent = INT_MAX;
constexpr int kOwnerNotRecoverable = INT_MAX - 1;

template <typename T>
T load(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

// A mutex as shared_mutex_init makes one: its kind (type, robust and
// shared bits) never changes after, whoever uses it.
const pthread_mutex_t& fresh_mutex() {
  static const pthread_mutex_t fresh = [] {
    pthread_mutex_t made{};
    shared_mutex_init(&made);
    return made;
  }();
  return fresh;
}

bool owner_in_range(int owner) {
  return (owner >= 0 && owner <= kMaxThreadId) || owner == kOwnerInconsistent || owner == kOwnerNotRecoverable;
}

}  // namespace

bool shared_mutex_sound(const void* at) {
  const auto& data = static_cast<const pthread_mutex_t*>(at)->__data;
  const auto& fresh = fresh_mutex().__data;
  const unsigned lock = static_cast<unsigned>(load(data.__lock));
  // The user count is not checked: taking and giving up the mutex never read
  // it, and a holder killed inside either call leaves it one off.
  return fresh.__kind != 0 && load(data.__kind) == fresh.__kind && load(data.__spins) == fresh.__spins &&
         (lock & kLockOwnerMask) <= kMaxThreadId && owner_in_range(load(data.__owner)) && load(data.__count) <= 1;
}

MutexTake shared_mutex_lock(void* at, bool wait) {
  if (!shared_mutex_sound(at)) return MutexTake::failed;
  auto* mutex = static_cast<pthread_mutex_t*>(at);
  int result = pthread_mutex_trylock(mutex);
  if (result == EBUSY && wait) {
    result = spin_then_try(mutex);
    if (result == EBUSY) result = pthread_mutex_lock(mutex);
  }
  switch (result) {
    case 0: return MutexTake::taken;
    case EOWNERDEAD:
      // The dead holder's state is the caller's to put right; the mutex
      // itself goes on being usable.
      pthread_mutex_consistent(mutex);
      return MutexTake::owner_died;
    case EBUSY: return MutexTake::busy;
    default: return MutexTake::failed;  // EDEADLK, ENOTRECOVERABLE
  }
}

bool shared_mutex_free(const void* at) {
  const auto& data = static_cast<const pthread_mutex_t*>(at)->__data;
  return shared_mutex_sound(at) && __atomic_load_n(&data.__lock, __ATOMIC_ACQUIRE) == 0 && load(data.__owner) == 0 &&
         load(data.__nusers) == 0 && load(data.__list.__prev) == nullptr && load(data.__list.__next) == nullptr;
}

void shared_mutex_unlock(void* at) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(at)); }

}  // namespace vorn
