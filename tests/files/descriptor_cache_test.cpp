// The descriptor cache: least-recently-used closing and reopening, slot
// exhaustion, descriptor flags and file modes, and the trace.
#include "files/descriptors/descriptor_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "files/descriptors/record_locks.h"
#include "support/fork_child.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

class DescriptorCache : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_descriptor_cache();
  }
  // The variables a test set go with it, for the tests after it.
  void TearDown() override { reset_descriptor_cache(); }
  std::string file(const std::string& name) const { return root_.path() + "/" + name; }
  int open_new(const std::string& name) { return fd_open(file(name).c_str(), OpenMode::read_write | OpenMode::create, 0666); }
  std::string read_at(int slot, off_t at, size_t n) {
    std::string s(n, '\0');
    if (fd_lseek(slot, at, SeekFrom::start) != at) return "seek failed";
    s.resize(size_t(std::max<ssize_t>(0, fd_read(slot, s.data(), n))));
    return s;
  }
  std::string trace(const std::string& log) {
    fd_cache_shutdown();
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  TempDataRoot root_;
};

TEST_F(DescriptorCache, TheLeastRecentlyUsedHandleClosesAndReopensOnUse) {
  setenv("VORN_MAX_FILES", "2", 1);
  const int a = open_new("a");
  const int b = open_new("b");
  ASSERT_EQ(fd_write(a, "record of a", 11), 11);
  ASSERT_EQ(fd_write(b, "record of b", 11), 11);
  ASSERT_GE(fd_handle(a), 0);  // a is now more recent than b
  const int c = open_new("c");
  ASSERT_GE(c, 0);
  EXPECT_FALSE(fd_slot_is_open(b));
  EXPECT_TRUE(fd_slot_is_open(a));
  EXPECT_EQ(fd_cache_open_count(), 2);
  EXPECT_EQ(read_at(b, 7, 4), "of b");  // reopened, positioned, read
  EXPECT_TRUE(fd_slot_is_open(b));
  EXPECT_FALSE(fd_slot_is_open(a));
  EXPECT_EQ(read_at(a, 0, 11), "record of a");
  EXPECT_EQ(fd_close(a), 0);
  EXPECT_STREQ(fd_slot_path(a), "");
}

TEST_F(DescriptorCache, AReopenNeitherCreatesNorTruncates) {
  setenv("VORN_MAX_FILES", "1", 1);
  const int a = fd_open(file("a").c_str(), OpenMode::read_write | OpenMode::create | OpenMode::truncate, 0600);
  ASSERT_EQ(fd_write(a, "kept", 4), 4);
  ASSERT_GE(open_new("b"), 0);
  ASSERT_FALSE(fd_slot_is_open(a));
  EXPECT_EQ(read_at(a, 0, 4), "kept");
  // A file removed while its slot is closed cannot come back: reported, -1.
  ASSERT_GE(open_new("c"), 0);
  ASSERT_EQ(unlink(file("a").c_str()), 0);
  CapturedReports reports;
  EXPECT_EQ(fd_handle(a), -1);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.all()[0].module, "BRF.C");
  EXPECT_NE(reports.texts()[0].find("Can't Reopen"), std::string::npos);
}

TEST_F(DescriptorCache, AllSlotsTakenGivesErrorTwentyThree) {
  setenv("VORN_MAX_FILES", "8", 1);
  const std::string path = file("shared");
  for (int i = 0; i < kFdCacheSlots; ++i) ASSERT_EQ(fd_open(path.c_str(), OpenMode::read_write | OpenMode::create, 0), i);
  errno = 0;
  EXPECT_EQ(fd_open(path.c_str(), OpenMode::read_write, 0), -1);
  EXPECT_EQ(errno, 23);
  EXPECT_LE(fd_cache_open_count(), 8);
}

TEST_F(DescriptorCache, DescriptorsCloseOnExecAndNewFilesFollowTheUmask) {
  struct Case {
    mode_t umask_value;
    mode_t mode;
  } cases[] = {{022, 0644}, {002, 0664}, {027, 0640}};
  int n = 0;
  for (const Case& c : cases) {
    const mode_t old = umask(c.umask_value);
    const int slot = open_new("m" + std::to_string(n++));
    umask(old);
    ASSERT_GE(slot, 0);
    FileInfo info;
    ASSERT_EQ(fd_info(slot, &info), 0);
    EXPECT_EQ(info.permissions, c.mode);
    EXPECT_TRUE(fcntl(fd_handle(slot), F_GETFD) & FD_CLOEXEC);
  }
}

// Positioned reads come from a shared mapping of the file: another writer's
// bytes show at once, a file another opener cut answers short reads (not a
// fault), and growing it again shows the new bytes.
TEST_F(DescriptorCache, MappedReadsFollowAnotherWritersWritesCutsAndGrowth) {
  const int slot = open_new("shared");
  ASSERT_GE(slot, 0);
  const std::string page(8192, 'a');
  ASSERT_EQ(fd_pwrite(slot, page.data(), page.size(), 0), 8192);
  char got[8] = {};
  ASSERT_EQ(fd_pread(slot, got, 4, 6000), 4);
  EXPECT_EQ(std::string(got, 4), "aaaa");

  const int other = ::open(file("shared").c_str(), O_RDWR);  // another opener
  ASSERT_GE(other, 0);
  ASSERT_EQ(::pwrite(other, "BCDE", 4, 6000), 4);
  ASSERT_EQ(fd_pread(slot, got, 4, 6000), 4);
  EXPECT_EQ(std::string(got, 4), "BCDE") << "another writer's bytes show at once";

  ASSERT_EQ(::ftruncate(other, 100), 0);
  EXPECT_EQ(fd_pread(slot, got, 4, 6000), 0) << "a page cut away reads as the end of the file";
  EXPECT_EQ(fd_pread(slot, got, 8, 96), 4) << "a read across the cut gets the bytes left";
  ASSERT_EQ(fd_pread(slot, got, 4, 10), 4);
  EXPECT_EQ(std::string(got, 4), "aaaa");

  // A cut inside a page the mapping still shows: only a size learnt again
  // (as a lock holder does after another process's change) keeps the read
  // short; the mapping alone would show zeros up to the end of the page.
  ASSERT_EQ(::ftruncate(other, 50), 0);
  fd_forget_size(slot);
  EXPECT_EQ(fd_pread(slot, got, 8, 46), 4) << "a read across a cut inside the last page";

  ASSERT_EQ(::pwrite(other, "wxyz", 4, 20000), 4);
  ASSERT_EQ(fd_pread(slot, got, 4, 20000), 4) << "a file grown past the first mapping is mapped again";
  EXPECT_EQ(std::string(got, 4), "wxyz");
  ASSERT_EQ(fd_pread(slot, got, 4, 6000), 4);
  EXPECT_EQ(std::string(got, 4), std::string(4, '\0')) << "the hole the growth left";
  ::close(other);
}

// A descriptor closed for reuse is opened again by path; if another file
// was renamed over that path meanwhile (a copy put in place), its reads are
// of the new file, not of a mapping of the old one, and the slot names the
// new file as the one it has open.
TEST_F(DescriptorCache, ASlotReopenedAfterItsFileWasReplacedReadsTheNewFile) {
  setenv("VORN_MAX_FILES", "1", 1);
  const int slot = open_new("f");
  const std::string old_bytes(8192, 'o');
  ASSERT_EQ(fd_pwrite(slot, old_bytes.data(), old_bytes.size(), 0), 8192);
  char got[4] = {};
  ASSERT_EQ(fd_pread(slot, got, 4, 6000), 4);
  ASSERT_EQ(std::string(got, 4), "oooo");
  auto identity = [slot] {
    uint64_t device = 0, inode = 0;
    EXPECT_TRUE(fd_file_identity(slot, &device, &inode));
    return inode;
  };
  struct stat named {};
  ASSERT_EQ(::stat(file("f").c_str(), &named), 0);
  EXPECT_EQ(identity(), named.st_ino);

  std::ofstream(file("f.new")) << std::string(8192, 'n');
  ASSERT_EQ(std::rename(file("f.new").c_str(), file("f").c_str()), 0);
  ASSERT_GE(open_new("other"), 0);  // closes the slot's descriptor
  ASSERT_FALSE(fd_slot_is_open(slot));
  ASSERT_EQ(fd_pread(slot, got, 4, 6000), 4);
  EXPECT_EQ(std::string(got, 4), "nnnn");
  ASSERT_EQ(::stat(file("f").c_str(), &named), 0);
  EXPECT_EQ(identity(), named.st_ino);
}

// Whether a file's filesystem may be mapped is asked of the system once
// for the files of one device while any of them stays open: not again for
// a second file beside the first, again for a file on another device (a
// filesystem that may not be mapped), and again once no open file holds
// the device (its number may then name another filesystem).
TEST_F(DescriptorCache, TheFilesystemIsAskedOnceADeviceWhileAFileOnItIsOpen) {
  const std::string log = file("trace");
  setenv("VORN_FD_CACHE_LOG", log.c_str(), 1);
  setenv("VORN_FD_CACHE_CODE", "1", 1);
  const std::string page(8192, 'p');
  char got[4] = {};
  auto written_and_read = [&](const std::string& name) {
    const int slot = open_new(name);
    EXPECT_EQ(fd_pwrite(slot, page.data(), page.size(), 0), 8192);
    EXPECT_EQ(fd_pread(slot, got, 4, 6000), 4);
    EXPECT_EQ(std::string(got, 4), "pppp");
    return slot;
  };
  const int a = written_and_read("a");
  const int b = written_and_read("b");
  const int proc = fd_open("/proc/self/stat", OpenMode::read, 0);
  ASSERT_GE(proc, 0);
  ASSERT_EQ(fd_pread(proc, got, 1, 0), 1) << "a file that may not be mapped reads with pread";
  EXPECT_TRUE(got[0] >= '0' && got[0] <= '9');
  fd_close(a);
  fd_close(b);
  const int c = written_and_read("c");
  fd_close(c);
  fd_close(proc);
  const std::string text = trace(log);
  auto asked = [&](const std::string& path) {
    return text.find("filesystem of " + path + " asked") != std::string::npos;
  };
  EXPECT_TRUE(asked(file("a")));
  EXPECT_FALSE(asked(file("b"))) << "a's answer serves b, open on the same device";
  EXPECT_NE(text.find("filesystem of /proc/self/stat asked: never mapped"), std::string::npos);
  EXPECT_TRUE(asked(file("c"))) << "no file held the device any more";
}

// A descriptor closed for reuse gives its device up: reopened by its name,
// the file may now lie on another filesystem, so it is asked again, and the
// slot that took its place asks for itself.
TEST_F(DescriptorCache, ASlotClosedForReuseAsksForItsFilesystemAgain) {
  setenv("VORN_MAX_FILES", "1", 1);
  const std::string log = file("trace");
  setenv("VORN_FD_CACHE_LOG", log.c_str(), 1);
  setenv("VORN_FD_CACHE_CODE", "1", 1);
  const std::string page(8192, 'p');
  char got[4] = {};
  const int a = open_new("a");
  ASSERT_EQ(fd_pwrite(a, page.data(), page.size(), 0), 8192);
  ASSERT_EQ(fd_pread(a, got, 4, 6000), 4);
  const int b = open_new("b");  // closes a's descriptor
  ASSERT_FALSE(fd_slot_is_open(a));
  ASSERT_EQ(fd_pwrite(b, page.data(), page.size(), 0), 8192);
  ASSERT_EQ(fd_pread(b, got, 4, 6000), 4);
  ASSERT_EQ(fd_pread(a, got, 4, 6000), 4);  // reopens a, closing b's
  EXPECT_EQ(std::string(got, 4), "pppp");
  const std::string text = trace(log);
  auto times_asked = [&](const std::string& path) {
    int n = 0;
    const std::string line = "filesystem of " + path + " asked";
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times_asked(file("a")), 2);
  EXPECT_EQ(times_asked(file("b")), 1);
}

TEST_F(DescriptorCache, MisuseIsReported) {
  CapturedReports reports;
  EXPECT_EQ(fd_close(5), -1);
  const int a = open_new("a");
  del_lock(a);
  EXPECT_EQ(fd_slot_lock_count(a), 0u);
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"Trying to close unopened descriptor", "del_lock() on zero"}));
}

TEST_F(DescriptorCache, TheTraceWritesTheClassesOfItsMask) {
  struct Case {
    const char* mask;
    bool files;
    bool locks;
  } cases[] = {{"3", true, true}, {"0x1", true, false}, {"02", false, true}, {"0", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const std::string log = file(std::string("trace-") + c.mask);
    setenv("VORN_MAX_FILES", "1", 1);
    setenv("VORN_FD_CACHE_LOG", log.c_str(), 1);
    setenv("VORN_FD_CACHE_CODE", c.mask, 1);
    const int a = open_new("a");
    ASSERT_TRUE(lock_position(a, 0, false, true));
    const int b = open_new("b");  // a is locked: nothing to free
    ASSERT_TRUE(lock_position(a, 0, false, false));
    ASSERT_GE(fd_handle(b), 0);
    const int d = open_new("d");  // now a, the least recently used, goes
    ASSERT_GE(fd_handle(a), 0);   // and comes back
    fd_close(b);
    fd_close(d);
    const std::string text = trace(log);
    const std::string file_lines[] = {
        "fd_cache_max = 1\n",
        "Trying to open fd_cache[0] for " + file("a") + " (66)\n",
        "ok - last_hit = 0, cache_cnt = 1\n",
        "1 >= 1 - freeing 1 fd's\n",
        "Bypassing for locks " + file("a") + "\n",
        "Didn't  find anything to free!\nfree_fd returning 0\n",
        "Freed slot 0 - " + file("a") + "\nfree_fd returning 1\n",
        "reopening slot 0 - " + file("a") + "\n",
        "ok - cache_cnt = ",
        "closing fd_cache[1] os_handle = ",
    };
    for (const std::string& line : file_lines) EXPECT_EQ(text.find(line) != std::string::npos, c.files) << line;
    const std::string lock_lines[] = {"Bumping locks to 1 for " + file("a") + "\n",
                                      "Lowering locks from 1 for " + file("a") + "\n"};
    for (const std::string& line : lock_lines) EXPECT_EQ(text.find(line) != std::string::npos, c.locks) << line;
  }
}

}  // namespace
}  // namespace vorn::test
