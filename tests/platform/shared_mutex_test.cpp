// The mutex several processes share through a mapping of a file: a holder
// that dies leaves it taken by the next process, which is told so; a second
// take by its own holder fails instead of waiting for itself; a take that
// must not wait says the mutex is busy.
#include "platform/shared_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
}  // namespace vorn
