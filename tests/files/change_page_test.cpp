// The change page "%s.lck": shared by every open of it (also in another
// process) while any is open, made afresh by a copy that has it alone;
// sizes are taken only under the change number they were written with; a
// page of another layout that others use is neither used nor overwritten.
#include "files/record_file/change_page.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/shared_mutex.h"
#include "support/fork_child.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ChangePageTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("VORN_CHANGE_PAGE"); }
  TempDataRoot root_;
  const std::string path_ = root_.path() + "/t.lck";
};

TEST_F(ChangePageTest, SizesWrittenThroughOneOpenAreReadThroughAnotherUnderTheirNumberOnly) {
  ChangePage* writer = change_page_open(path_.c_str(), 0666);
  ChangePage* reader = change_page_open(path_.c_str(), 0666);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  ChangeSizes sizes;
  EXPECT_FALSE(change_page_sizes(reader, 0, &sizes)) << "a new page holds no sizes, not sizes of number 0";
  change_page_publish(writer, 42, ChangeSizes{5120, 8192, 16});
  ASSERT_TRUE(change_page_sizes(reader, 42, &sizes));
  EXPECT_EQ(sizes.data, 5120u);
  EXPECT_EQ(sizes.index, 8192u);
  EXPECT_EQ(sizes.journal, 16u);
  EXPECT_FALSE(change_page_sizes(reader, 44, &sizes)) << "sizes of another change";
  change_page_close(writer);

  // While one copy has it open, another process opens the same page (its
  // sizes there), takes the mutex and dies holding it; it is not lost.
  const int child = fork_child([this] {
    ChangePage* page = change_page_open(path_.c_str(), 0666);
    ChangeSizes seen;
    return page && change_page_sizes(page, 42, &seen) && seen.index == 8192 &&
                   shared_mutex_lock(change_page_queue(page), true) == MutexTake::taken
               ? 0
               : 1;
  });
  ASSERT_EQ(wait_child(child), 0);
  EXPECT_EQ(shared_mutex_lock(change_page_queue(reader), true), MutexTake::owner_died);
  shared_mutex_unlock(change_page_queue(reader));
  change_page_close(reader);
}

// Another copy has the page open: it holds the shared lock of byte 1.
class PresentCopy {
 public:
  explicit PresentCopy(const std::string& path) : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    EXPECT_EQ(::fcntl(handle_, F_OFD_SETLK, &lock), 0);
  }
  ~PresentCopy() { ::close(handle_); }

 private:
  int handle_;
};

TEST_F(ChangePageTest, ACopyAloneMakesThePageAfreshAndOneAmongOthersTakesItAsItIsOrNotAtAll) {
  // A page whose mutex a copy held when the machine went down: its holder's
  // death was never seen, so a page taken over as it is would keep every
  // writer waiting.
  std::string held_by_the_dead;
  {
    ChangePage* page = change_page_open(path_.c_str(), 0666);
    ASSERT_NE(page, nullptr);
    change_page_publish(page, 42, ChangeSizes{5120, 8192, 16});
    ASSERT_EQ(shared_mutex_lock(change_page_queue(page), true), MutexTake::taken);
    held_by_the_dead = contents(path_);
    shared_mutex_unlock(change_page_queue(page));
    change_page_close(page);
  }
  std::string other_layout = held_by_the_dead;
  other_layout[8] = static_cast<char>(kSharedMutexBytes + 8);  // a mutex of another size
  // A page of this layout whose mutex is free but of a kind the C library
  // aborts on (priority protection, from a crafted page): it must never
  // reach the library.
  std::string damaged_mutex = held_by_the_dead;
  std::fill(damaged_mutex.begin() + 64, damaged_mutex.begin() + 64 + 16, '\0');
  damaged_mutex[64 + 16] = 0x40;
  struct Case {
    const char* what;
    std::string bytes;
    bool others_present;
    bool shared;  // the open shares the page
  };
  const Case cases[] = {
      {"a page left by a run before", held_by_the_dead, false, true},
      {"another C library's page, no one using it", other_layout, false, true},
      {"another C library's page in use", other_layout, true, false},
      {"a short file", std::string(10, '\0'), false, true},
      {"a damaged mutex, no one using it", damaged_mutex, false, true},
      {"a damaged mutex in use", damaged_mutex, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path_.c_str());
    { std::ofstream(path_, std::ios::binary) << c.bytes; }
    std::unique_ptr<PresentCopy> other = c.others_present ? std::make_unique<PresentCopy>(path_) : nullptr;
    ChangePage* page = change_page_open(path_.c_str(), 0666);
    EXPECT_EQ(page != nullptr, c.shared);
    if (!page) {
      EXPECT_EQ(contents(path_), c.bytes) << "the page was not this copy's to change";
      continue;
    }
    EXPECT_TRUE(shared_mutex_free(change_page_queue(page)));
    EXPECT_EQ(shared_mutex_lock(change_page_queue(page), false), MutexTake::taken);
    shared_mutex_unlock(change_page_queue(page));
    change_page_close(page);
  }
}

// A copy that opens the page while a live process holds its mutex uses it
// as it is: the holder is neither taken over nor has its mutex remade.
TEST_F(ChangePageTest, AMutexALiveCopyHoldsIsUsedAsItIs) {
  Channel held, go;
  const int child = fork_child([&] {
    ChangePage* page = change_page_open(path_.c_str(), 0666);
    if (!page || shared_mutex_lock(change_page_queue(page), true) != MutexTake::taken) return 1;
    held.send('h');
    go.receive();
    shared_mutex_unlock(change_page_queue(page));
    change_page_close(page);
    return 0;
  });
  held.receive();
  const std::string before = contents(path_);
  ChangePage* page = change_page_open(path_.c_str(), 0666);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(contents(path_), before) << "the page was remade under its holder";
  EXPECT_EQ(shared_mutex_lock(change_page_queue(page), false), MutexTake::busy);
  go.send('g');
  EXPECT_EQ(shared_mutex_lock(change_page_queue(page), true), MutexTake::taken);
  shared_mutex_unlock(change_page_queue(page));
  change_page_close(page);
  EXPECT_EQ(wait_child(child), 0);
}

TEST_F(ChangePageTest, APageOpenedAloneWithoutAChangeStaysByteForByte) {
  ChangePage* page = change_page_open(path_.c_str(), 0666);
  ASSERT_NE(page, nullptr);
  change_page_publish(page, 42, ChangeSizes{5120, 8192, 16});
  ASSERT_EQ(shared_mutex_lock(change_page_queue(page), true), MutexTake::taken);
  shared_mutex_unlock(change_page_queue(page));
  change_page_close(page);
  const std::string before = contents(path_);
  page = change_page_open(path_.c_str(), 0666);
  ASSERT_NE(page, nullptr);
  ChangeSizes sizes;
  EXPECT_TRUE(change_page_sizes(page, 42, &sizes));
  change_page_close(page);
  EXPECT_EQ(contents(path_), before);
}

TEST_F(ChangePageTest, TheSettingTurnsThePageOff) {
  setenv("VORN_CHANGE_PAGE", "0", 1);
  EXPECT_EQ(change_page_open(path_.c_str(), 0666), nullptr);
}

}  // namespace
}  // namespace vorn::test
