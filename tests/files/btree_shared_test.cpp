// Two processes on one index file: a position survives the other's changes,
// and insertions wait for the other's whole-file lock.
#include <set>

#include "btree_fixture.h"
#include "files/descriptors/record_locks.h"
#include "support/fork_child.h"

namespace vorn::test {
namespace {

class SharedIndex : public TwentyByteIndex {
 protected:
  // Runs changes in a second process with its own open of the file.
  int in_other_process(const std::function<int(bt_access*)>& changes) {
    const int pid = fork_child([&] {
      bt_access* a = open_twenty_byte_index(path_);
      // 100 marks a failed open, apart from the small codes that changes returns.
      return a ? changes(a) : 100;
    });
    return wait_child(pid);
  }
};

struct Change {
  const char* what;
  std::vector<uint32_t> removed;
  std::vector<uint32_t> added;
};

// The parity is that of the first argument, and the upper bound is left out: evens(0, 1000) gives
// 500 keys, 0 to 998.
std::vector<uint32_t> evens(uint32_t from, uint32_t to) {
  std::vector<uint32_t> v;
  for (uint32_t n = from; n < to; n += 2) v.push_back(n);
  return v;
}
// Setting the low bit moves an even start up by one, so 200 and 201 both begin at 201.
std::vector<uint32_t> odds(uint32_t from, uint32_t to) { return evens(from | 1, to); }

TEST_F(SharedIndex, StepsContinueAfterTheCurrentKeyWhateverAnotherProcessChanged) {
  const Change changes[] = {
      {"keys added to the current page", {}, {201, 203}},
      {"the current key and its followers removed", {200, 202, 204}, {}},
      {"splits around the current key", {}, odds(201, 400)},
      {"current removed, splits and merges", {200, 202, 204}, odds(201, 400)},
      {"merges after the current key", evens(202, 900), {}},
      {"every key after it removed", evens(200, 1000), {}},
      {"every key removed, pages freed", evens(0, 1000), {}},
      {"everything replaced by greater keys", evens(0, 1000), odds(1001, 1400)},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh file: the old one is closed before it is removed, then SetUp creates
    // it again with an empty index.
    close();
    std::remove(path_.c_str());
    SetUp();
    std::set<uint32_t> keys;
    for (uint32_t n : evens(0, 1000)) {
      ASSERT_EQ(add(access_, n), kBtOk);
      keys.insert(n);
    }
    ASSERT_EQ(bt_first(access_), kBtOk);
    // bt_first stands on key 0, so a hundred steps reach key 200.
    for (uint32_t n = 2; n <= 200; n += 2) ASSERT_EQ(bt_next(access_), kBtOk);
    ASSERT_EQ(access_->cur_rec, 512 + 200);

    ASSERT_EQ(in_other_process([&](bt_access* a) {
                for (uint32_t n : c.removed)
                  if (del(a, n) != kBtOk) return 1;
                for (uint32_t n : c.added)
                  if (add(a, n) != kBtOk) return 2;
                return 0;
              }),
              0);
    for (uint32_t n : c.removed) keys.erase(n);
    keys.insert(c.added.begin(), c.added.end());

    // The walk must go on above 200 even when 200 itself is gone: with 200, 202 and 204 removed
    // and the odd keys added, 201 comes next.
    for (auto it = keys.upper_bound(200); it != keys.end(); ++it) {
      ASSERT_EQ(bt_next(access_), kBtOk) << "expecting " << *it;
      ASSERT_EQ(access_->cur_rec, 512 + *it);
    }
    EXPECT_EQ(bt_next(access_), kBtEnd);
  }
}

TEST_F(SharedIndex, AnInsertWaitsForTheWholeFileLockOfAnotherProcess) {
  ASSERT_TRUE(lock_position(file_->slot, 0, true, true));
  Channel to_child;
  const int pid = fork_child([&] {
    bt_access* a = open_twenty_byte_index(path_);
    if (!a) return 100;
    if (add(a, 7) != kBtOk) return 1;
    return to_child.has_data() ? 0 : 2;  // the parent let go before the insert went on
  });
  // The byte must be sent before the lock is released. In the other order the child could finish
  // its insert, find the channel empty and return 2 although it had waited.
  to_child.send('P');
  // Unlocking comes before wait_child, or each process would wait for the other.
  ASSERT_TRUE(lock_position(file_->slot, 0, false, false));
  EXPECT_EQ(wait_child(pid), 0);
  EXPECT_EQ(bt_find_rec(access_, kBtOpEqual, twenty_byte_record(7).data(), 20, true), kBtOk);
}

}  // namespace
}  // namespace vorn::test
