// The platform's file layer: every descriptor it opens is close-on-exec,
// full reads and writes carry on over short transfers, and byte-range locks
// belong to the descriptor, not to the process.
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/test_env.h"

namespace vorn {
namespace {

using test::TempDataRoot;

// FD_CLOEXEC is a flag of the descriptor, so it is asked for with F_GETFD and not among the status
// flags of F_GETFL. The handle must be open: for a bad one fcntl returns -1, whose bits are all
// set, and the answer would be true.
bool close_on_exec(int handle) { return (fcntl(handle, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(FileIo, EveryOpenCarriesCloseOnExec) {
  TempDataRoot root;
  const std::string path = root.path() + "/f";
  const struct {
    OpenMode mode;
    const char* what;
  } cases[] = {
      {OpenMode::read_write | OpenMode::create, "create"},
      {OpenMode::read, "read only"},
      {OpenMode::write | OpenMode::truncate, "truncate"},
      {OpenMode::read_write | OpenMode::append, "append"},
  };
  // The order of the cases matters: only the first mode creates, and the later three open the file
  // it left behind.
  for (const auto& c : cases) {
    const int handle = file_open(path.c_str(), c.mode, 0);
    ASSERT_GE(handle, 0) << c.what << ": " << errno;
    EXPECT_TRUE(close_on_exec(handle)) << c.what;
    file_close(handle);
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The umask can only be read by setting it, so the lambda sets 0 and puts the old mask straight
  // back. With a mask of 022 the expected bits are 0666 & ~022 = 0644. Only the creating open
  // decides them; the later opens leave the permissions alone.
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
    // Closing the write end is what ends the read: the pieces make 6 + 7 + 5 = 18 bytes and the
    // buffer asks for 64, so with this end still open the reader would wait for more.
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
  const int handle = file_open((root.path() + "/p").c_str(), OpenMode::read_write | OpenMode::create, 0);
  ASSERT_GE(handle, 0);
  // Writing at offset 100 of an empty file leaves a hole before it and makes the file 106 bytes
  // long, the size checked below.
  ASSERT_EQ(file_pwrite_full(handle, "abcdef", 6, 100), 6);
  EXPECT_EQ(file_seek(handle, 0, SeekFrom::current), 0);
  char buffer[10] = {};
  // Ten bytes are asked for from offset 102, but only 102 to 105 exist, so the count comes back
  // short. A start past the end, as with 200 below, gives 0 and not an error.
  EXPECT_EQ(file_pread_full(handle, buffer, 10, 102), 4);  // the file ends after "cdef"
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(file_pread_full(handle, buffer, 4, 200), 0);
  FileInfo info;
  ASSERT_EQ(file_info(handle, &info), 0);
  EXPECT_EQ(info.size, 106);
  EXPECT_TRUE(info.is_regular);
  file_close(handle);
  // The handle's number is used again after the close on purpose; nothing is opened in between
  // that could be given the same number.
  EXPECT_EQ(file_pread_full(handle, buffer, 4, 0), -1);
  EXPECT_EQ(last_os_error().kind, OsErrorKind::bad_handle);
  EXPECT_EQ(last_os_error().number, EBADF);
}

// Two descriptors of one file in one process exclude each other, as two
// processes would; closing the holder releases its lock.
TEST(FileIo, RangeLocksBelongToTheDescriptor) {
  TempDataRoot root;
  const std::string path = root.path() + "/l";
  const int first = file_open(path.c_str(), OpenMode::read_write | OpenMode::create, 0);
  const int second = file_open(path.c_str(), OpenMode::read_write, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // The fourth argument takes the range when true and gives it back when false. The file is empty
  // throughout: a lock may cover bytes past the end of a file.
  ASSERT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, true, false));
  EXPECT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, true, false)) << "the holder may lock again";
  // This refusal shows who owns the lock: with locks owned by the process, the second descriptor
  // would be granted the range, as both belong to this one.
  EXPECT_FALSE(file_lock_range(second, 0x3FFFFFFF, 1, true, false));
  EXPECT_TRUE(file_lock_range(second, 0x40000000, 1, true, false)) << "the next byte is free";
  ASSERT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, false, false));
  EXPECT_TRUE(file_lock_range(second, 0x3FFFFFFF, 1, true, false));
  // By now this descriptor holds both 0x3FFFFFFF and the byte after it, and neither was unlocked,
  // so only the close can free the range for the next take.
  file_close(second);
  EXPECT_TRUE(file_lock_range(first, 0x3FFFFFFF, 1, true, false)) << "closing the holder released it";
  file_close(first);
}

// Each open mode does what the system's flags of the same name do, and the
// number traces print is the system's own.
TEST(FileIo, OpenModesActAsTheirSystemFlags) {
  TempDataRoot root;
  const std::string path = root.path() + "/m";
  // The numbers hold no O_CLOEXEC, although the opened descriptors carry it: open_mode_number
  // gives the flags of the mode alone.
  const struct {
    OpenMode mode;
    int flags;
  } numbers[] = {
      {OpenMode::read, O_RDONLY},
      {OpenMode::write | OpenMode::truncate, O_WRONLY | O_TRUNC},
      {OpenMode::read_write | OpenMode::create | OpenMode::exclusive, O_RDWR | O_CREAT | O_EXCL},
      {OpenMode::write | OpenMode::append, O_WRONLY | O_APPEND},
  };
  for (const auto& n : numbers) EXPECT_EQ(open_mode_number(n.mode), n.flags);
  EXPECT_EQ(file_open(path.c_str(), OpenMode::read, 0), -1) << "no create: the file must exist";
  // The error is read from errno, so it must be asked for right after the call that failed, before
  // another call can overwrite it.
  EXPECT_EQ(last_os_error().kind, OsErrorKind::no_such_file);

  int handle = file_open(path.c_str(), OpenMode::write | OpenMode::create | OpenMode::exclusive, 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(file_write_full(handle, "abc", 3), 3);
  file_close(handle);
  EXPECT_EQ(file_open(path.c_str(), OpenMode::write | OpenMode::create | OpenMode::exclusive, 0), -1);
  EXPECT_EQ(last_os_error().kind, OsErrorKind::exists);

  // A new handle starts at position 0. Without append, "de" would overwrite the first two bytes
  // and leave "dec" in place of "abcde".
  handle = file_open(path.c_str(), OpenMode::write | OpenMode::append, 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(file_write_full(handle, "de", 2), 2);
  file_close(handle);
  handle = file_open(path.c_str(), OpenMode::read, 0);
  char buffer[8] = {};
  // The refused write must not move the position either, as the read that follows expects all five
  // bytes from the start.
  EXPECT_EQ(file_write_full(handle, "x", 1), -1) << "read only";
  EXPECT_EQ(file_read_full(handle, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "abcde") << "append wrote at the end";
  file_close(handle);

  handle = file_open(path.c_str(), OpenMode::read_write | OpenMode::truncate, 0);
  FileInfo info;
  ASSERT_EQ(file_info(handle, &info), 0);
  EXPECT_EQ(info.size, 0) << "truncate cut the file";
  EXPECT_EQ(access_of(OpenMode::read_write | OpenMode::truncate), OpenMode::read_write);
  // Reopening is for a file that already exists: exclusive creation would then fail and truncation
  // would drop its contents, so just the access part is kept.
  EXPECT_EQ(reopening(OpenMode::read_write | OpenMode::create | OpenMode::exclusive | OpenMode::truncate),
            OpenMode::read_write);
  file_close(handle);
}

TEST(FileIo, SeekOriginsCountFromStartCurrentAndEnd) {
  TempDataRoot root;
  const int handle = file_open((root.path() + "/s").c_str(), OpenMode::read_write | OpenMode::create, 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(file_write_full(handle, "0123456789", 10), 10);
  // Each row starts where the one before it landed: 2 from the start, 2 + 3 = 5, 10 - 4 = 6 from
  // the end, then 6 + 0 = 6, which only asks for the position.
  const struct {
    FileOffset offset;
    SeekFrom origin;
    FileOffset lands;
  } seeks[] = {{2, SeekFrom::start, 2}, {3, SeekFrom::current, 5}, {-4, SeekFrom::end, 6}, {0, SeekFrom::current, 6}};
  for (const auto& s : seeks) EXPECT_EQ(file_seek(handle, s.offset, s.origin), s.lands);
  // Reading one byte proves that the descriptor itself moved, not just the returned number: the
  // digit at offset 6 is '6'.
  char c = 0;
  ASSERT_EQ(file_read_full(handle, &c, 1), 1);
  EXPECT_EQ(c, '6');
  file_close(handle);
}

// The information of a file and a directory agrees with what stat(2) says.
TEST(FileIo, FileInformationOfFilesAndDirectories) {
  TempDataRoot root;
  const std::string dir = root.path() + "/d", file = root.path() + "/f";
  ASSERT_EQ(make_directory(dir.c_str(), 0750), 0);
  const int handle = file_open(file.c_str(), OpenMode::write | OpenMode::create, 0640);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(file_write_full(handle, "abcd", 4), 4);
  file_close(handle);
  // The expected values come from stat and not from the modes passed above, since the umask may
  // have taken bits away from 0750 and 0640.
  for (const std::string& path : {dir, file}) {
    struct stat expected {};
    ASSERT_EQ(stat(path.c_str(), &expected), 0);
    FileInfo info;
    ASSERT_EQ(path_info(path.c_str(), &info), 0) << path;
    // The mask 07777 drops the file type bits from st_mode and keeps the permissions with the
    // set-id and sticky bits.
    EXPECT_EQ(info.permissions, expected.st_mode & 07777) << path;
    EXPECT_EQ(info.owner, expected.st_uid) << path;
    EXPECT_EQ(info.modified, expected.st_mtim.tv_sec) << path;
    EXPECT_EQ(info.is_directory, S_ISDIR(expected.st_mode)) << path;
    EXPECT_EQ(info.is_regular, S_ISREG(expected.st_mode)) << path;
    // A directory's size depends on the file system, so the size is compared for the file alone,
    // which holds the 4 bytes written.
    if (info.is_regular) EXPECT_EQ(info.size, 4);
  }
  FileInfo none;
  EXPECT_EQ(path_info((root.path() + "/none").c_str(), &none), -1);
  EXPECT_EQ(last_os_error().kind, OsErrorKind::no_such_file);
}

TEST(FileIo, PathCallsAnswerAsTheSystemDoes) {
  TempDataRoot root;
  const std::string dir = root.path() + "/d";
  EXPECT_FALSE(path_exists(dir.c_str()));
  ASSERT_EQ(make_directory(dir.c_str(), 0777), 0);
  EXPECT_EQ(make_directory(dir.c_str(), 0777), -1);
  EXPECT_EQ(last_os_error().kind, OsErrorKind::exists);
  EXPECT_TRUE(path_exists(dir.c_str()));
  EXPECT_FALSE(path_is_regular_file(dir.c_str()));
  const std::string from = dir + "/a", to = dir + "/b";
  // Opened and closed at once, just to leave an empty file for the rename.
  file_close(file_open(from.c_str(), OpenMode::read_write | OpenMode::create, 0));
  EXPECT_TRUE(path_is_regular_file(from.c_str()));
  ASSERT_EQ(rename_path(from.c_str(), to.c_str()), 0);
  EXPECT_FALSE(path_exists(from.c_str()));
  ASSERT_EQ(remove_file(to.c_str()), 0);
  EXPECT_EQ(remove_file(to.c_str()), -1);
  EXPECT_EQ(last_os_error().kind, OsErrorKind::no_such_file);
  EXPECT_FALSE(own_executable_path().empty());
}

}  // namespace
}  // namespace vorn
