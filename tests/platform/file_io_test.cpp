// The platform's file layer: every descriptor it opens is close-on-exec,
// full reads and writes carry on over short transfers, and byte-range locks
// belong to the descriptor, not to the process.
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/test_env.h"

namespace vorn {
namespace {

using test::TempDataRoot;

bool close_on_exec(int handle) { return (fcntl(handle, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(FileIo, EveryOpenCarriesCloseOnExec) {
  TempDataRoot root;
  const std::string path = root.path() + "/f";
  const struct {
    int flags;
    const char* what;
  } cases[] = {
      {O_RDWR | O_CREAT, "create"},
      {O_RDONLY, "read only"},
      {O_WRONLY | O_TRUNC, "truncate"},
      {O_RDWR | O_APPEND, "append"},
  };
  for (const auto& c : cases) {
    const int handle = file_open(path.c_str(), c.flags, 0);
    ASSERT_GE(handle, 0) << c.what << ": " << errno;
    EXPECT_TRUE(close_on_exec(handle)) << c.what;
    file_close(handle);
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~[] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }()) << "mode 0 means 0666 less the umask";
}

// A pipe hands the reader what the writer has written so far: the full read
// must gather the pieces until it has them all, and stop at the end.
TEST(FileIo, FullReadGathersShortReadsAndStopsAtTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string pieces[] = {"first ", "second ", "third"};
  std::thread writer([&] {
    for (const std::string& p : pieces) file_write_full(ends[1], p.data(), p.size());
    close(ends[1]);
  });
  char buffer[64] = {};
  const ssize_t n = file_read_full(ends[0], buffer, sizeof buffer);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "first second third");
}

TEST(FileIo, PositionedTransfersLeaveTheFilePositionAndReportShortEnds) {
  TempDataRoot root;
  const int handle = file_open((root.path() + "/p").c_str(), O_RDWR | O_CREAT, 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(file_pwrite_full(handle, "abcdef", 6, 100), 6);
  EXPECT_EQ(file_seek(handle, 0, SEEK_CUR), 0);
  char buffer[10] = {};
  EXPECT_EQ(file_pread_full(handle, buffer, 10, 102), 4);  // the file ends after "cdef"
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(file_pread_full(handle, buffer, 4, 200), 0);
  struct stat info {};
  ASSERT_EQ(file_status(handle, &info), 0);
  EXPECT_EQ(info.st_size, 106);
  file_close(handle);
  EXPECT_EQ(file_pread_full(handle, buffer, 4, 0), -1);
  EXPECT_EQ(errno, EBADF);
}

// Two descriptors of one file in one process exclude each other, as two
// processes would; closing the holder releases its lock.
TEST(FileIo, RangeLocksBelongToTheDescriptor) {
  TempDataRoot root;
  const std::string path = root.path() + "/l";
  const int first = file_open(path.c_str(), O_RDWR | O_CREAT, 0);
  const int second = file_open(path.c_str(), O_RDWR, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, true, false));
  EXPECT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, true, false)) << "the holder may lock again";
  EXPECT_FALSE(file_lock_range(second, 0x3FFFFFFF, 1, true, false));
  EXPECT_TRUE(file_lock_range(second, 0x40000000, 1, true, false)) << "the next byte is free";
  ASSERT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, false, false));
  EXPECT_TRUE(file_lock_range(second, 0x3FFFFFFF, 1, true, false));
  file_close(second);
  EXPECT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, true, false)) << "closing the holder released it";
  file_close(first);
}

TEST(FileIo, PathCallsAnswerAsTheSystemDoes) {
  TempDataRoot root;
  const std::string dir = root.path() + "/d";
  EXPECT_FALSE(path_exists(dir.c_str()));
  ASSERT_EQ(make_directory(dir.c_str(), 0777), 0);
  EXPECT_EQ(make_directory(dir.c_str(), 0777), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(path_exists(dir.c_str()));
  EXPECT_FALSE(path_is_regular_file(dir.c_str()));
  const std::string from = dir + "/a", to = dir + "/b";
  file_close(file_open(from.c_str(), O_RDWR | O_CREAT, 0));
  EXPECT_TRUE(path_is_regular_file(from.c_str()));
  ASSERT_EQ(rename_path(from.c_str(), to.c_str()), 0);
  EXPECT_FALSE(path_exists(from.c_str()));
  ASSERT_EQ(remove_file(to.c_str()), 0);
  EXPECT_EQ(remove_file(to.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(own_executable_path().empty());
}

}  // namespace
}  // namespace vorn
