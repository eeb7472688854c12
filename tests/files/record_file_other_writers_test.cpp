// Readers and writers in other processes around one writer's change: a
// writer held in the middle of its change (stopped before each of its
// writes in turn, VORN_STOP_AT_WRITE), while readers that opened the file
// before it read without the lock; and a writer whose journal another
// writer's large change cut back in the meantime.
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "key_file_checker.h"
#include "platform/write_faults.h"
#include "record_file_fixture.h"
#include "support/fork_child.h"
#include "versioned_records.h"
#include "versioned_work.h"

namespace vorn::test {
namespace {

class OtherWriters : public RecordFileTest {
 protected:
  // Creates the files with the records given, closes them and keeps their
  // bytes as the base each run starts from.
  void make_base(const std::vector<std::vector<uint8_t>>& records) {
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
    for (const auto& r : records) ASSERT_EQ(add(access_, r), kBrfOk);
    close();
    fd_cache_shutdown();
    keep_base();
  }
  void keep_base() {
    base_dat = read_bytes(dat());
    base_key = read_bytes(key());
  }
  void restore_base() {
    write_bytes(dat(), base_dat);
    write_bytes(key(), base_key);
    std::filesystem::remove(jnl());
  }
  std::string jnl() const { return path_ + ".jnl"; }

  // Both files whole, and each index holds exactly `records` entries.
  ::testing::AssertionResult sound(size_t records) {
    const DataFileReport data = check_data_file(dat());
    if (!data.error.empty()) return ::testing::AssertionFailure() << "data file: " << data.error;
    if (data.live.size() != records) return ::testing::AssertionFailure() << data.live.size() << " live records";
    for (int index = 0; index < 2; ++index) {
      const int length = index == 0 ? 8 : kTagLength;
      const KeyFileReport keys = check_key_file(key(), index, [length](const uint8_t* x, const uint8_t* y) {
        return std::memcmp(x, y, size_t(length));
      });
      if (!keys.error.empty()) return ::testing::AssertionFailure() << "index " << index << ": " << keys.error;
      if (keys.entries.size() != records)
        return ::testing::AssertionFailure() << "index " << index << " holds " << keys.entries.size();
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<uint8_t> base_dat, base_key;
};

// Exit statuses of the reader.
constexpr int kSawBefore = 0, kSawAfter = 1, kSawOther = 2, kNoOpen = 3;

// Opens the file (before the writer starts: an open takes the writer lock
// to put back a dead writer's change), then on go reads every key of the
// models by key and the whole file in key order, without holds. Which
// model it found, as its exit status.
int reader(const std::string& path, Channel& opened, Channel& go, const Model& before, const Model& after) {
  // A reader that waits for a lock its holder never gives back ends here
  // instead of hanging the test.
  ::alarm(120);
  OpenedFile o(path);
  opened.send(o.access ? '+' : '-');
  if (!o.access) return kNoOpen;
  go.receive();
  std::set<int> keys;
  for (const Model* m : {&before, &after})
    for (const auto& [k, v] : *m) keys.insert(k);
  Model by_key;
  for (int k : keys) {
    int version = -1;
    const uint16_t st = read_versioned(o.access, k, false, &version);
    if (st == kBrfOk) by_key[k] = version;
    else if (st != kBrfNotFound) return kSawOther;  // torn, another record, or a failed read
  }
  Model scanned;
  if (!scan(o.access, &scanned) || scanned != by_key) return kSawOther;
  return by_key == before ? kSawBefore : by_key == after ? kSawAfter : kSawOther;
}

// One operation on its own open of the file; the record it changes is at
// version `expected`.
int writer(const std::string& path, const Op& op, int expected) {
  OpenedFile o(path);
  return o.access ? run_op(o.access, op, expected) : 1;
}

// Index 1's pages hold 18 keys: the adds split the first one; the
// rewrites grow and move a record; the deletes free space the last add
// takes again.
TEST_F(OtherWriters, ReadersNeverSeeAChangeHalfDoneWhileItsWriterIsStoppedInIt) {
  Model model;
  std::vector<std::vector<uint8_t>> records;
  for (int k = 0; k < 17; ++k) {
    records.push_back(versioned_record(k, 0));
    model[k] = 0;
  }
  make_base(records);
  const std::vector<Op> ops = {{Op::kAdd, 17},    {Op::kAdd, 18},    {Op::kRewrite, 5}, {Op::kRewrite, 5},
                               {Op::kDelete, 3},  {Op::kDelete, 9},  {Op::kAdd, 19}};
  for (const Op& op : ops) {
    int stopped_in_change = 0, stopped_outside = 0;
    const Model before = model;
    apply(model, op);
    const Model& after = model;
    const int expected = before.count(op.key) ? before.at(op.key) : 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation on key " + std::to_string(op.key) + ", writer stopped before write " +
                   std::to_string(n));
      restore_base();
      Channel opened, go;
      const int read_pid = fork_child([&] { return reader(path_, opened, go, before, after); });
      ASSERT_EQ(opened.receive(), '+');
      const int write_pid = fork_child([&] {
        setenv("VORN_STOP_AT_WRITE", std::to_string(n).c_str(), 1);
        write_faults_reset();
        return writer(path_, op, expected);
      });
      int status = 0;
      ASSERT_EQ(waitpid(write_pid, &status, WUNTRACED), write_pid);
      if (WIFEXITED(status)) {
        // The operation made fewer writes than n: it is done.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        go.send('g');
        EXPECT_EQ(wait_child(read_pid), kSawAfter);
        break;
      }
      ASSERT_TRUE(WIFSTOPPED(status));
      go.send('g');
      if (journal_says_change_under_way(jnl())) {
        // Half done: the reader must wait for the writer's lock, and then
        // finds the whole change.
        ++stopped_in_change;
        kill(write_pid, SIGCONT);
        EXPECT_EQ(wait_child(read_pid), kSawAfter);
      } else {
        // No change under way (before its first write, or after its
        // commit): the reader reads without the lock the writer holds.
        ++stopped_outside;
        const int seen = wait_child(read_pid);
        EXPECT_TRUE(seen == kSawBefore || seen == kSawAfter) << seen;
        kill(write_pid, SIGCONT);
      }
      EXPECT_EQ(wait_child(write_pid), 0);
    }
    // Every operation was caught both in its change and outside it (before
    // its first write).
    EXPECT_GT(stopped_in_change, 0) << "key " << op.key;
    EXPECT_GT(stopped_outside, 0) << "key " << op.key;
    // The next operation starts from this one's result.
    restore_base();
    const int done = fork_child([&] {
      unsetenv("VORN_STOP_AT_WRITE");
      write_faults_reset();
      return writer(path_, op, expected);
    });
    ASSERT_EQ(wait_child(done), 0);
    std::filesystem::remove(jnl());
    keep_base();
  }
}

// A change of every byte of the data file that leaves them as they were:
// it journals more than a journal keeps, so its commit cuts the journal
// back to its header.
int change_everything(const std::string& path) {
  OpenedFile o(path);
  if (!o.access) return 1;
  brf_file* f = o.file;
  if (!brf_writer_lock(f, true)) return 2;
  journal_learn_changes(f->journal, f->slot, f->index ? f->index->slot : -1);
  journal_begin(f->journal);
  const size_t size = static_cast<size_t>(std::filesystem::file_size(std::string(f->path) + ".dat"));
  std::vector<uint8_t> bytes(size);
  bool ok = fd_pread(f->slot, bytes.data(), size, 0) == static_cast<ssize_t>(size) &&
            fd_pwrite(f->slot, bytes.data(), size, 0) == static_cast<ssize_t>(size);
  ok = journal_end(f->journal, ok) && ok;
  brf_writer_lock(f, false);
  return ok ? 0 : 3;
}

// A process rewrites key 1, another cuts the journal back with a large
// change, then the first rewrites key 2 and is killed before each of that
// change's writes in turn (the last run lets it finish). The change from
// before the cut is never lost; the one after it is wholly there or wholly
// put back, and both files stay whole: its journal entries went into the
// journal as it is now, not the one the process knew.
TEST_F(OtherWriters, AChangeAfterAnotherWriterCutTheJournalBackIsKeptOrPutBackWhole) {
  std::vector<std::vector<uint8_t>> records;
  for (int k = 0; k < 10; ++k) records.push_back(versioned_record(k, 0));
  // Large records of their own keys, enough for the change above to outgrow
  // what a journal keeps.
  const size_t filler = 60000;
  const size_t large = static_cast<size_t>(kJournalKept / filler) + 2;
  for (size_t i = 0; i < large; ++i) {
    std::vector<uint8_t> r = versioned_record(1000 + static_cast<int>(i), 0);
    r.resize(r.size() + filler, 'x');
    records.push_back(r);
  }
  make_base(records);

  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed before write " + std::to_string(n) + " of its change after the cut");
    restore_base();
    Channel first_done, cut;
    const int first = fork_child([&] {
      OpenedFile o(path_);
      const int st = o.access ? run_op(o.access, {Op::kRewrite, 1}, 0) : 1;
      first_done.send(st == 0 ? '+' : '-');
      if (st != 0) return st;
      cut.receive();
      setenv("VORN_FAIL_AT_WRITE", std::to_string(n).c_str(), 1);
      write_faults_reset();
      return run_op(o.access, {Op::kRewrite, 2}, 0);
    });
    ASSERT_EQ(first_done.receive(), '+');
    const int other = fork_child([&] { return change_everything(path_); });
    ASSERT_EQ(wait_child(other), 0);
    ASSERT_LT(std::filesystem::file_size(jnl()), 4096u) << "the other writer's commit cut the journal back";
    cut.send('c');
    const int ended = wait_child(first);
    ASSERT_TRUE(ended == 0 || ended == kWriteFaultExit) << ended;

    // A fresh open puts back a change its writer did not finish.
    {
      OpenedFile fresh(path_);
      ASSERT_NE(fresh.access, nullptr);
      int version = -1;
      ASSERT_EQ(read_versioned(fresh.access, 1, false, &version), kBrfOk);
      EXPECT_EQ(version, 1) << "the change before the cut";
      ASSERT_EQ(read_versioned(fresh.access, 2, false, &version), kBrfOk);
      if (ended == 0) EXPECT_EQ(version, 1) << "the change after the cut";
      else EXPECT_TRUE(version == 0 || version == 1) << version;
      for (int k : {0, 3, 9}) {
        ASSERT_EQ(read_versioned(fresh.access, k, false, &version), kBrfOk) << k;
        EXPECT_EQ(version, 0);
      }
    }
    fd_cache_shutdown();
    EXPECT_FALSE(journal_says_change_under_way(jnl()));
    EXPECT_TRUE(sound(records.size()));
    if (ended == 0) break;
  }
}

}  // namespace
}  // namespace vorn::test
