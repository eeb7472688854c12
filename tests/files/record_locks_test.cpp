// Record locks between two processes: failing and waiting locks, holder
// counts, the lock bytes, and locks kept past the descriptor limit.
#include "files/descriptors/record_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "files/descriptors/descriptor_cache.h"
#include "support/fork_child.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

// Tests of locks kept through the descriptor cache, each on a fresh cache and a file of its own.
// Within this process a position counts its holders, so a real conflict needs a second process,
// either a forked child or the one behind can_lock_elsewhere.
class RecordLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_descriptor_cache();
    path_ = root_.path() + "/r.dat";
  }
  void TearDown() override { fd_cache_shutdown(); }
  int open_file(const std::string& path) { return fd_open(path.c_str(), OpenMode::read_write | OpenMode::create, 0600); }
  // Asks from another process, since a second lock taken here on a held position succeeds and
  // merely adds a holder.
  bool can_lock_elsewhere(unsigned long long position) { return another_process_can_lock(path_.c_str(), position); }

  TempDataRoot root_;
  std::string path_;
};

TEST_F(RecordLocks, ANonWaitingLockFailsAndAWaitingLockWaitsForTheHolder) {
  const int slot = open_file(path_);
  Channel to_child, from_child;
  const int pid = fork_child([&] {
    // The child opens the file for itself, so that its lock belongs to an open file description of
    // its own. Its exit codes 1 to 3 tell which step failed.
    const int own = fd_open(path_.c_str(), OpenMode::read_write, 0);
    if (own < 0 || !lock_position(own, 512, true, true)) return 1;
    from_child.send('L');
    if (to_child.receive() != 'R') return 2;
    from_child.send('U');  // before the unlock: the parent's lock must find it
    return lock_position(own, 512, false, false) ? 0 : 3;
  });
  ASSERT_EQ(from_child.receive(), 'L');
  // dos_lock is given no position and locks at the slot's current one, so the seek has to come
  // first.
  ASSERT_EQ(fd_lseek(slot, 512, SeekFrom::start), 512);
  EXPECT_FALSE(dos_lock(slot, false, true));
  EXPECT_EQ(lock_holders(slot, 512), 0u);
  EXPECT_EQ(fd_slot_lock_count(slot), 0u);
  EXPECT_EQ(fd_lseek(slot, 0, SeekFrom::current), 512);  // a failed lock leaves the position
  to_child.send('R');
  // The child may unlock before or after this call starts to wait. Either way its 'U' was sent
  // before the unlock, so it must be in the channel once the lock is granted.
  EXPECT_TRUE(dos_lock(slot, true, true));
  EXPECT_TRUE(from_child.has_data());  // granted only after the holder let go
  EXPECT_EQ(from_child.receive(), 'U');
  EXPECT_EQ(wait_child(pid), 0);
  EXPECT_FALSE(can_lock_elsewhere(512));
  EXPECT_TRUE(can_lock_elsewhere(1024));
}

TEST_F(RecordLocks, APositionHeldTwiceIsReleasedAtTheLastUnlock) {
  const int slot = open_file(path_);
  ASSERT_TRUE(lock_position(slot, 512, false, true));
  ASSERT_TRUE(lock_position(slot, 512, false, true));  // a second holder in this process
  EXPECT_EQ(lock_holders(slot, 512), 2u);
  // The slot counts locked positions, not holders: two holders of 512 make one.
  EXPECT_EQ(fd_slot_lock_count(slot), 1u);
  EXPECT_TRUE(lock_position(slot, 512, false, false));
  EXPECT_FALSE(can_lock_elsewhere(512));  // the other holder keeps it
  EXPECT_TRUE(lock_position(slot, 512, false, false));
  EXPECT_EQ(fd_slot_lock_count(slot), 0u);
  EXPECT_TRUE(can_lock_elsewhere(512));
  // Unlocking a position nobody holds changes no count.
  ASSERT_TRUE(lock_position(slot, 0, false, true));
  EXPECT_TRUE(lock_position(slot, 4096, false, false));
  EXPECT_EQ(fd_slot_lock_count(slot), 1u);
  EXPECT_FALSE(can_lock_elsewhere(0));
}

TEST_F(RecordLocks, TheLockByteLiesAtTheSeekPlus0x3FFFFFFF) {
  const int slot = open_file(path_);
  const int probe = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);  // another open file description
  ASSERT_GE(probe, 0);
  // F_OFD_GETLK takes no lock. It sets l_type to F_UNLCK when the byte could be locked and
  // otherwise describes the lock in the way.
  auto locked_byte = [&](long long offset) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    EXPECT_EQ(fcntl(probe, F_OFD_GETLK, &fl), 0);
    return fl.l_type != F_UNLCK;
  };
  // Seek 512 puts the lock byte at 0x400001FF. Seek 0xF0000000 puts it at 0x12FFFFFFF, which no
  // longer fits 32 bits, so the sum has to be made in 64 bits.
  for (unsigned long long seek : {0ULL, 512ULL, 0xF0000000ULL}) {
    SCOPED_TRACE(seek);
    ASSERT_TRUE(lock_position(slot, seek, false, true));
    const long long byte = static_cast<long long>(seek) + 0x3FFFFFFF;
    EXPECT_TRUE(locked_byte(byte));
    EXPECT_FALSE(locked_byte(byte - 1));
    EXPECT_FALSE(locked_byte(byte + 1));
    EXPECT_FALSE(locked_byte(static_cast<long long>(seek)));
    ASSERT_TRUE(lock_position(slot, seek, false, false));
    EXPECT_FALSE(locked_byte(byte));
  }
  ::close(probe);
}

TEST_F(RecordLocks, LocksAreKeptPastTheDescriptorLimit) {
  setenv("VORN_MAX_FILES", "2", 1);
  const std::string log = root_.path() + "/fd.log";
  setenv("VORN_FD_CACHE_LOG", log.c_str(), 1);
  setenv("VORN_FD_CACHE_CODE", "1", 1);
  const int held = open_file(path_);
  ASSERT_TRUE(lock_position(held, 512, false, true));
  // With a limit of two, held and one other file fill the cache. From the second round on, each
  // open must therefore close the other file before it, because closing held would drop its lock.
  for (int i = 0; i < 6; ++i) {
    const int other = open_file(root_.path() + "/f" + std::to_string(i));
    ASSERT_GE(other, 0);
    EXPECT_LE(fd_cache_open_count(), 2);
    EXPECT_TRUE(fd_slot_is_open(held));  // the least recently used, but locked
  }
  EXPECT_FALSE(can_lock_elsewhere(512));
  fd_cache_shutdown();  // flushes and closes the trace
  EXPECT_TRUE(can_lock_elsewhere(512));
}

}  // namespace
}  // namespace vorn::test
