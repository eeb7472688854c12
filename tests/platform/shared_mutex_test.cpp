// The mutex several processes share through a mapping of a file: a holder
// that dies leaves it taken by the next process, which is told so; a second
// take by its own holder fails instead of waiting for itself; a take that
// must not wait says the mutex is busy. Bytes that are not such a mutex
// (a damaged or crafted file) are never handed to the C library.
#include "platform/shared_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "platform/mapped_file.h"
#include "support/test_env.h"

namespace vorn {
namespace {

constexpr size_t kPage = 4096;

class SharedMutex : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = root_.path() + "/mutex";
    handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(handle_, 0);
    ASSERT_EQ(::ftruncate(handle_, kPage), 0);
    region_ = map_shared(handle_, kPage, true);
    ASSERT_NE(region_.base, nullptr);
    ASSERT_TRUE(shared_mutex_init(region_.base));
  }
  void TearDown() override {
    unmap(region_);
    if (handle_ >= 0) ::close(handle_);
  }

  // Runs body in a child process; its exit code.
  template <typename Body>
  int in_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test::TempDataRoot root_;
  int handle_ = -1;
  MappedRegion region_;
};

TEST_F(SharedMutex, AHolderThatDiesLeavesItToTheNextProcessWhichIsToldSo) {
  // The child takes the mutex and ends without giving it up.
  ASSERT_EQ(in_child([&] { return shared_mutex_lock(region_.base, true) == MutexTake::taken ? 0 : 1; }), 0);
  EXPECT_EQ(shared_mutex_lock(region_.base, true), MutexTake::owner_died);
  shared_mutex_unlock(region_.base);
  // Made consistent by that take: the next ones are plain.
  EXPECT_EQ(shared_mutex_lock(region_.base, false), MutexTake::taken);
  shared_mutex_unlock(region_.base);
}

TEST_F(SharedMutex, ItsOwnHolderCannotTakeItAgainAndAnotherProcessFindsItBusy) {
  ASSERT_EQ(shared_mutex_lock(region_.base, true), MutexTake::taken);
  EXPECT_EQ(shared_mutex_lock(region_.base, true), MutexTake::failed);
  EXPECT_EQ(in_child([&] { return shared_mutex_lock(region_.base, false) == MutexTake::busy ? 0 : 1; }), 0);
  shared_mutex_unlock(region_.base);
  EXPECT_EQ(in_child([&] {
              if (shared_mutex_lock(region_.base, false) != MutexTake::taken) return 1;
              shared_mutex_unlock(region_.base);
              return 0;
            }),
            0);
}

// Before: bytes of another kind went to pthread_mutex_trylock, whose
// assertions abort the process (a priority-protect kind from a crafted
// change page). Each damage below, on a free mutex, is refused by the check
// and by the take, which leaves the bytes alone; the mutex is not free.
TEST_F(SharedMutex, BytesThatAreNotSuchAMutexAreNeverHandedToTheLibrary) {
  auto* mutex = reinterpret_cast<pthread_mutex_t*>(region_.base);
  const int kind = mutex->__data.__kind;
  struct Case {
    const char* what;
    std::function<void(pthread_mutex_t&)> damage;
  };
  const Case cases[] = {
      {"the crafted page's kind", [](pthread_mutex_t& m) { m.__data.__kind = 0x1a740040; }},
      {"priority protection", [&](pthread_mutex_t& m) { m.__data.__kind = kind | 0x40; }},
      {"not robust", [&](pthread_mutex_t& m) { m.__data.__kind = kind & ~0x10; }},
      {"not shared", [&](pthread_mutex_t& m) { m.__data.__kind = kind & ~0x80; }},
      {"another type", [&](pthread_mutex_t& m) { m.__data.__kind = (kind & ~0x3) | PTHREAD_MUTEX_RECURSIVE; }},
      {"spin count", [](pthread_mutex_t& m) { m.__data.__spins = 100; }},
      {"a thread id past the kernel's", [](pthread_mutex_t& m) { m.__data.__lock = 0x3fffffff; }},
      {"an owner below zero", [](pthread_mutex_t& m) { m.__data.__owner = -5; }},
      {"an owner past the kernel's ids", [](pthread_mutex_t& m) { m.__data.__owner = 0x10000000; }},
      {"a recursion count", [](pthread_mutex_t& m) { m.__data.__count = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shared_mutex_init(region_.base));
    c.damage(*mutex);
    uint8_t damaged[sizeof(pthread_mutex_t)];
    std::memcpy(damaged, region_.base, sizeof damaged);
    EXPECT_FALSE(shared_mutex_sound(region_.base));
    EXPECT_FALSE(shared_mutex_free(region_.base));
    EXPECT_EQ(shared_mutex_lock(region_.base, true), MutexTake::failed);
    EXPECT_EQ(std::memcmp(damaged, region_.base, sizeof damaged), 0) << "the take changed the bytes";
  }
}

// Every state the processes that use the mutex leave it in is sound, so
// the check needs no lock; only one given up cleanly is free.
TEST_F(SharedMutex, EveryStateItsUsersLeaveIsSoundAndOnlyAGivenUpOneIsFree) {
  EXPECT_TRUE(shared_mutex_sound(region_.base));
  EXPECT_TRUE(shared_mutex_free(region_.base)) << "as made";

  ASSERT_EQ(shared_mutex_lock(region_.base, true), MutexTake::taken);
  EXPECT_TRUE(shared_mutex_sound(region_.base));
  EXPECT_FALSE(shared_mutex_free(region_.base)) << "held";
  shared_mutex_unlock(region_.base);
  EXPECT_TRUE(shared_mutex_free(region_.base)) << "given up";

  // A live holder in another process, with a waiter asleep behind it.
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    char go = 0;
    const bool taken = shared_mutex_lock(region_.base, true) == MutexTake::taken;
    (void)!::write(from_child[1], "h", 1);
    (void)!::read(to_child[0], &go, 1);
    shared_mutex_unlock(region_.base);
    ::_exit(taken ? 0 : 1);
  }
  char said = 0;
  ASSERT_EQ(::read(from_child[0], &said, 1), 1);
  EXPECT_TRUE(shared_mutex_sound(region_.base)) << "held by a live process";
  EXPECT_FALSE(shared_mutex_free(region_.base));
  EXPECT_EQ(shared_mutex_lock(region_.base, false), MutexTake::busy);
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  EXPECT_EQ(shared_mutex_lock(region_.base, true), MutexTake::taken) << "given up by the live holder";
  shared_mutex_unlock(region_.base);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);

  // A holder that died: sound (the next take is told), not free.
  ASSERT_EQ(in_child([&] { return shared_mutex_lock(region_.base, true) == MutexTake::taken ? 0 : 1; }), 0);
  EXPECT_TRUE(shared_mutex_sound(region_.base));
  EXPECT_FALSE(shared_mutex_free(region_.base));
  ASSERT_EQ(shared_mutex_lock(region_.base, true), MutexTake::owner_died);
  EXPECT_TRUE(shared_mutex_sound(region_.base));
  shared_mutex_unlock(region_.base);
  EXPECT_TRUE(shared_mutex_free(region_.base));

  // Marks of a holder who died that the library may leave, and a user count
  // a holder killed inside a take left one off: sound, not free.
  auto* mutex = reinterpret_cast<pthread_mutex_t*>(region_.base);
  for (const int owner : {INT_MAX, INT_MAX - 1}) {
    mutex->__data.__owner = owner;
    EXPECT_TRUE(shared_mutex_sound(region_.base)) << owner;
    EXPECT_FALSE(shared_mutex_free(region_.base)) << owner;
  }
  mutex->__data.__owner = 0;
  mutex->__data.__nusers = ~0u;
  EXPECT_TRUE(shared_mutex_sound(region_.base));
  EXPECT_FALSE(shared_mutex_free(region_.base));
}

}  // namespace
}  // namespace vorn
