// The rollback journal's change number as readers without a lock see it:
// a header another writer left, the sizes of files another writer cut, and
// a commit whose journal could not be cut back. Two journals opened on one
// path in this process stand for two processes (each has its own slots and
// mappings, as another process would).
#include "files/record_file/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/descriptors/descriptor_cache.h"
#include "support/fork_child.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

class RollbackJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_descriptor_cache(); }
  void TearDown() override {
    for (RollbackJournal* j : journals_) journal_close(j);
    fd_cache_shutdown();
  }
  std::string file(const std::string& name) const { return root_.path() + "/" + name; }

  // A data file of size bytes of 'a', written before any journal guards it.
  int data_file(size_t size) {
    const int slot = fd_open(file("d").c_str(), OpenMode::read_write | OpenMode::create, 0666);
    const std::string bytes(size, 'a');
    EXPECT_EQ(fd_pwrite(slot, bytes.data(), size, 0), static_cast<ssize_t>(size));
    return slot;
  }
  // The journal "j" guarding data_slot, with its header written and mapped.
  RollbackJournal* journal(int data_slot) {
    RollbackJournal* j = journal_open(file("j").c_str(), 0666, data_slot, -1);
    EXPECT_NE(j, nullptr);
    journal_prepare(j);
    journals_.push_back(j);
    return j;
  }
  // What a writer still running the previous layout puts over the journal:
  // its magic, then zeros where this layout keeps the change number.
  void write_previous_layout_header() const {
    const int raw = ::open(file("j").c_str(), O_RDWR);
    ASSERT_GE(raw, 0);
    const char previous[16] = {'V', 'O', 'R', 'N', 'J', 'N', 'L', '1'};
    const ssize_t written = ::pwrite(raw, previous, sizeof previous, 0);
    ::close(raw);
    ASSERT_EQ(written, 16);
  }
  // One committed change of the journal: write() runs inside it.
  template <typename Write>
  static bool change(RollbackJournal* j, Write write) {
    journal_begin(j);
    write();
    return journal_end(j, true);
  }

  TempDataRoot root_;
  std::vector<RollbackJournal*> journals_;
};

// An open skips the writer lock only for a settled journal: one of this
// layout with no change under way. An empty journal (it needs its header),
// one in the middle of another copy's change (a dead writer's looks the
// same, and must be put back under the lock) and one of the previous
// layout are not settled.
TEST_F(RollbackJournalTest, OnlyAJournalWithoutAChangeUnderWayIsSettled) {
  const int data = data_file(4096);
  RollbackJournal* empty = journal_open(file("j").c_str(), 0666, data, -1);
  ASSERT_NE(empty, nullptr);
  journals_.push_back(empty);
  EXPECT_FALSE(journal_settled(empty));
  EXPECT_FALSE(journal_settled(nullptr));

  RollbackJournal* writer = journal(data);
  EXPECT_TRUE(journal_settled(writer));
  EXPECT_TRUE(journal_settled(empty)) << "the header another copy wrote";
  journal_begin(writer);
  fd_pwrite(data, "b", 1, 0);
  EXPECT_FALSE(journal_settled(empty)) << "another copy's change under way";
  EXPECT_FALSE(journal_settled(writer)) << "this copy's own change under way";
  ASSERT_TRUE(journal_end(writer, true));
  EXPECT_TRUE(journal_settled(empty));

  ASSERT_NO_FATAL_FAILURE(write_previous_layout_header());
  EXPECT_FALSE(journal_settled(empty)) << "a header of the previous layout";
}

// A writer still running the previous layout writes its own header (its
// magic, then zeros) over the journal during its change. A reader without
// the lock must not take the zeros for an even change number.
TEST_F(RollbackJournalTest, AHeaderOfThePreviousLayoutIsNoChangeNumber) {
  const int data = data_file(4096);
  RollbackJournal* j = journal(data);
  ASSERT_TRUE(change(j, [&] { fd_pwrite(data, "b", 1, 0); }));
  uint64_t number = 0;
  ASSERT_TRUE(journal_read_begin(j, &number));
  EXPECT_NE(number, 0u) << "change numbers never take the value the previous layout leaves";

  ASSERT_NO_FATAL_FAILURE(write_previous_layout_header());
  uint64_t during = 1;
  EXPECT_FALSE(journal_read_begin(j, &during)) << "began on number " << during;
  EXPECT_FALSE(journal_read_valid(j, number));
  EXPECT_FALSE(journal_read_valid(j, 0));
}

// A reader that met a change watches the number only while it can tell a
// change is under way: it must not report the change over while another
// writer's change is still odd, nor while a header of the previous layout
// leaves no number to watch.
TEST_F(RollbackJournalTest, AReaderWatchingForAChangeToEndSeesOnlyItsCommit) {
  const int data = data_file(4096);
  RollbackJournal* writer = journal(data);
  const int theirs = fd_open(file("d").c_str(), OpenMode::read_write, 0);
  RollbackJournal* reader = journal(theirs);
  EXPECT_TRUE(journal_wait_quiet(reader)) << "no change under way";
  journal_begin(writer);
  ASSERT_EQ(fd_pwrite(data, "b", 1, 0), 1);
  EXPECT_FALSE(journal_wait_quiet(reader)) << "the writer's change is under way";
  ASSERT_TRUE(journal_end(writer, true));
  EXPECT_TRUE(journal_wait_quiet(reader)) << "the writer committed";

  ASSERT_NO_FATAL_FAILURE(write_previous_layout_header());
  EXPECT_FALSE(journal_wait_quiet(reader)) << "a header of the previous layout carries no number";
  journal_close(reader);
  journals_.pop_back();
  fd_close(theirs);
}

// Another writer cuts the data file to 100 bytes in a committed change.
// This process knew 8192 bytes; a read across the new end must be short
// (as a pread's), not padded with the zeros the mapping shows up to the end
// of the page, once it looked at the journal under the lock or before a
// read without the lock.
TEST_F(RollbackJournalTest, SizesAreLearntAgainAfterAnotherWritersCut) {
  struct Case {
    const char* how;
    bool lock_free;
  } cases[] = {{"under the lock", false}, {"without the lock", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int ours = data_file(8192);
    RollbackJournal* mine = journal(ours);
    journal_learn_changes(mine, ours, -1);
    char got[8];
    ASSERT_EQ(fd_pread(ours, got, 8, 96), 8);

    const int theirs = fd_open(file("d").c_str(), OpenMode::read_write, 0);
    RollbackJournal* other = journal(theirs);
    ASSERT_TRUE(change(other, [&] { ASSERT_EQ(fd_ftruncate(theirs, 100), 0); }));

    uint64_t number = 0;
    if (c.lock_free) ASSERT_TRUE(journal_read_begin(mine, &number));
    else journal_learn_changes(mine, ours, -1);
    EXPECT_EQ(fd_pread(ours, got, 8, 96), 4);
    EXPECT_EQ(fd_pread(ours, got, 8, 100), 0);

    for (RollbackJournal* j : journals_) journal_close(j);
    journals_.clear();
    fd_close(theirs);
    fd_close(ours);
    std::remove(file("d").c_str());
  }
}

// A change put back cuts the file to its size before the change. This
// process knew the size without asking the system; another writer grew the
// file meanwhile, so the size to go back to is theirs, not the one known.
TEST_F(RollbackJournalTest, AChangePutBackKeepsWhatAnotherWriterAddedBefore) {
  const int ours = data_file(8192);
  RollbackJournal* mine = journal(ours);
  journal_learn_changes(mine, ours, -1);
  ASSERT_TRUE(change(mine, [&] { fd_pwrite(ours, "b", 1, 8192); }));  // known exactly: 8193

  const int theirs = fd_open(file("d").c_str(), OpenMode::read_write, 0);
  RollbackJournal* other = journal(theirs);
  ASSERT_TRUE(change(other, [&] { fd_pwrite(theirs, "their record", 12, 8193); }));

  journal_learn_changes(mine, ours, -1);  // the writer lock taken
  journal_begin(mine);
  ASSERT_EQ(fd_pwrite(ours, "x", 1, 9000), 1);
  ASSERT_TRUE(journal_end(mine, false));
  FileInfo info;
  ASSERT_EQ(fd_info(ours, &info), 0);
  EXPECT_EQ(info.size, 8205);
  char got[12];
  ASSERT_EQ(fd_pread(ours, got, 12, 8193), 12);
  EXPECT_EQ(std::string(got, 12), "their record");
}

// A change that grew the journal past what is kept is committed even when
// the journal cannot be cut back afterwards: the commit answers true (the
// change is in the file) and the failed cut is only reported.
TEST_F(RollbackJournalTest, ACommitStandsWhenTheJournalCannotBeCutBack) {
  const size_t size = static_cast<size_t>(kJournalKept) + 4096;
  const int data = data_file(size);
  RollbackJournal* j = journal(data);
  const std::string changed(size, 'z');
  CapturedReports reports;
  journal_begin(j);
  ASSERT_EQ(fd_pwrite(data, changed.data(), size, 0), static_cast<ssize_t>(size));
  // The journal's descriptor is closed for reuse and its path names nothing
  // now: the cut cannot reopen it. (The number is stored through its
  // mapping, which stays.)
  const int journal_slot = data + 1;
  while (fd_slot_is_open(journal_slot)) ASSERT_TRUE(free_fd());
  ASSERT_EQ(std::rename(file("j").c_str(), file("j.moved").c_str()), 0);
  EXPECT_TRUE(journal_end(j, true));
  const std::vector<std::string> texts = reports.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("could not be cut back") != std::string::npos; }))
      << ::testing::PrintToString(texts);
  char got[4];
  ASSERT_EQ(fd_pread(data, got, 4, 0), 4);
  EXPECT_EQ(std::string(got, 4), "zzzz");
  uint64_t number = 0;
  EXPECT_TRUE(journal_read_begin(j, &number)) << "the number is even: no change under way";
}

}  // namespace
}  // namespace vorn::test
