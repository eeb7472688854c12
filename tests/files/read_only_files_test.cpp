// A root its user may read but not write: a read-only open reads both files
// with shared locks, writes nothing, and refuses a change a dead writer left.
// The test runs as root, which ignores permission bits, so every open under
// test happens in a child that has become an ordinary user first.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fork_child.h"
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

constexpr uid_t kNobody = 65534;

// The exit codes the child reports.
enum Outcome { kRead = 0, kNotOrdinary = 1, kOpenRefused = 2, kReadFailed = 3, kWriteAllowed = 4, kOtherOpen = 5 };

// Becomes nobody (group gid), opens path with flags and reads its first
// record by key.
int open_and_read_as_nobody(const std::string& path, int flags, gid_t gid) {
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(kNobody) != 0) return kNotOrdinary;
  reset_descriptor_cache();
  uint16_t st = 0;
  brf_file* f = brf_open(&st, path.c_str(), flags, 0);
  if (!f) return st == kBrfDenied ? kOpenRefused : kOtherOpen;
  brf_access* a = brfaccess(&st, f, 0);
  uint8_t buf[64];
  uint32_t len = 0;
  // The index is found by its definition, as an open through the file
  // manager does: that only reads.
  bt_keydef k = byte_key({{0, 2}});
  if (brf_add_key(a, &k, false, false, nullptr, 0) != kBrfOk) return kReadFailed;
  const bool read = brf_read_key(a, kBrfOpEqual, reinterpret_cast<const uint8_t*>("k1"), 2, buf, sizeof buf, &len) ==
                        kBrfOk &&
                    std::string(reinterpret_cast<char*>(buf), len) == "k1 first";
  const bool wrote = brf_add(a, reinterpret_cast<const uint8_t*>("k2 other"), 8) == kBrfOk;
  brf_free_access(a);
  EXPECT_TRUE(brf_close(f));
  return !read ? kReadFailed : wrote ? kWriteAllowed : kRead;
}

class ReadOnlyFiles : public RecordFileTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    RecordFileTest::SetUp();
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    bt_keydef k = byte_key({{0, 2}});
    ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
    ASSERT_EQ(add("k1 first"), kBrfOk);
    close();
    chmod(root_.path().c_str(), 0755);
  }
  void set_modes(mode_t mode, gid_t group) {
    for (const char* ext : {".dat", ".key", ".jnl"}) {
      const std::string p = path_ + ext;
      ASSERT_EQ(chown(p.c_str(), 0, group), 0) << p;
      ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
    }
  }
  int as_nobody(int flags, gid_t gid) {
    return wait_child(fork_child([&] { return open_and_read_as_nobody(path_, flags, gid); }));
  }
};

TEST_F(ReadOnlyFiles, ReadableButNotWritableFilesOpenOnlyForReading) {
  struct Case {
    const char* name;
    mode_t mode;
    gid_t group;     // the files' group
    gid_t as_group;  // the reader's group
    int flags;
    int outcome;
  };
  const Case cases[] = {
      {"0644 for writing", 0644, 0, kNobody, 0, kOpenRefused},
      {"0644 for reading", 0644, 0, kNobody, kBrfReadOnly, kRead},
      {"0640 for its group", 0640, kNobody, kNobody, kBrfReadOnly, kRead},
      {"0640 for another group", 0640, 0, kNobody, kBrfReadOnly, kOpenRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_modes(c.mode, c.group);
    EXPECT_EQ(as_nobody(c.flags, c.as_group), c.outcome);
  }
}

TEST_F(ReadOnlyFiles, ReadersShareTheIndexLockAndKeepWritersOut) {
  set_modes(0644, 0);
  // A reader's shared lock does not keep a second reader out...
  uint16_t st = 0;
  brf_file* f = brf_open(&st, path_.c_str(), kBrfReadOnly, 0);
  ASSERT_NE(f, nullptr) << st;
  ASSERT_TRUE(brf_writer_lock(f, true));
  EXPECT_EQ(as_nobody(kBrfReadOnly, kNobody), kRead);
  // ...but keeps a writer out.
  EXPECT_FALSE(another_process_can_lock((path_ + ".key").c_str(), 0));
  brf_writer_lock(f, false);
  EXPECT_TRUE(brf_close(f));
}

TEST_F(ReadOnlyFiles, AChangeADeadWriterLeftFailsAReadOnlyOpen) {
  std::ofstream(path_ + ".jnl", std::ios::binary) << "VORNJNL1 an unfinished change";
  set_modes(0644, 0);
  EXPECT_EQ(as_nobody(kBrfReadOnly, kNobody), kOtherOpen);
  // The journal is left for a writer to put back.
  EXPECT_GT(std::filesystem::file_size(path_ + ".jnl"), 0u);
}

}  // namespace
}  // namespace vorn::test
