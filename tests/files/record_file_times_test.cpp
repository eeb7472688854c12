// A committed change shows in the files' modification times, also when its
// bytes went into the shared mapping rather than through write(2): backups
// that go by time and size must see it. The kernel stamps a mapped page only
// when it first makes it dirty, so a second change to the same page is the
// one that would go unseen.
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "files/btree/btree.h"
#include "platform/clock.h"
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

// A time long past, set on a file before the change under test.
constexpr timespec kLongAgo{946684800, 0};  // 2000-01-01

timespec modified(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

void set_long_ago(const std::string& path) {
  const timespec times[2] = {kLongAgo, kLongAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool long_ago(const timespec& t) { return t.tv_sec == kLongAgo.tv_sec && t.tv_nsec == kLongAgo.tv_nsec; }

// Waits for the clock the files are stamped with to move on: a stamp of the
// same tick as the last would give the same time, and is left for later.
void next_tick() {
  const int64_t now = file_time_tick();
  while (file_time_tick() == now) {
  }
}

class RecordFileTimes : public RecordFileTest {
 protected:
  void SetUp() override {
    RecordFileTest::SetUp();
    ASSERT_LE(open(0, 0), kBrfNoFile);
    bt_keydef k = byte_key({{0, 4}});
    const uint16_t st = brf_add_key(access_, &k, true, false, nullptr, 0);
    ASSERT_TRUE(st == kBrfOk || st == kBrfNewIndex) << st;
    brf_slct_key(access_, 0);
    for (const char* r : {"A001one.", "A002two.", "A003six."}) ASSERT_EQ(add(r), kBrfOk);
  }
  // Holds the record of key a_key for a rewrite or a delete.
  void hold(const std::string& a_key) {
    access_->flags |= kBrfLockNext | kBrfWait;
    std::string out;
    ASSERT_EQ(find(0, bytes(a_key + "    "), &out), kBrfOk) << a_key;
  }
  uint16_t rewrite(const std::string& text) {
    hold(text.substr(0, 4));
    return brf_rewrite(access_, bytes(text).data(), uint32_t(text.size()));
  }
};

// Each change is one the page was already dirty for: the first rewrite
// made it so. Rewrites change the data file in place, a delete the index.
TEST_F(RecordFileTimes, EachCommitStampsTheFilesItChangedInPlace) {
  ASSERT_EQ(rewrite("A001ONE."), kBrfOk);
  struct Change {
    const char* what;
    std::string file;
    std::function<uint16_t()> run;
  };
  const Change changes[] = {
      {"a rewrite in place", dat(), [&] { return rewrite("A002TWO."); }},
      {"another rewrite of the same page", dat(), [&] { return rewrite("A003SIX."); }},
      {"a delete", key(), [&] {
         hold("A002");
         return brf_delete(access_, bytes("A002TWO.").data());
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const struct stat before = [&] {
      struct stat st{};
      ::stat(c.file.c_str(), &st);
      return st;
    }();
    set_long_ago(c.file);
    next_tick();
    ASSERT_EQ(c.run(), kBrfOk);
    EXPECT_FALSE(long_ago(modified(c.file))) << c.file;
    struct stat after{};
    ::stat(c.file.c_str(), &after);
    EXPECT_EQ(after.st_size, before.st_size) << "the change was made in place";
  }
}

// Commits within one tick of the clock stamp the file once; what the later
// ones changed is stamped when the file is closed at the latest.
TEST_F(RecordFileTimes, CommitsOfOneTickAreStampedByTheCloseAtTheLatest) {
  ASSERT_EQ(rewrite("A001ONE."), kBrfOk);
  set_long_ago(dat());
  ASSERT_EQ(rewrite("A002TWO."), kBrfOk);
  close();
  EXPECT_FALSE(long_ago(modified(dat())));
}

}  // namespace
}  // namespace vorn::test
