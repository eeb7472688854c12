// Every write to a keyed file's data or index file is made inside a change
// of its journal, so the journal's change number moves with it: a process
// reading without the lock takes what it read as an answer only when the
// number did not move, so a write that left the number alone could hand it
// half a header (and "no such record") as a result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/btree/btree_format.h"
#include "files/record_file/record_file.h"
#include "record_file_fixture.h"
#include "versioned_records.h"

namespace vorn::test {
namespace {

class RecordFileChangeNumber : public RecordFileTest {
 protected:
  uint64_t change_number() const {
    const std::vector<uint8_t> j = read_bytes(path_ + ".jnl");
    return j.size() >= 16 ? uint64_t(le32(j, 8)) | uint64_t(le32(j, 12)) << 32 : 0;
  }
  // The files' bytes and the change number before a step; after it, the
  // files are the same or the number moved to another even number.
  struct Snapshot {
    std::vector<uint8_t> dat, key;
    uint64_t number;
  };
  Snapshot snapshot() const { return {read_bytes(dat()), read_bytes(key()), change_number()}; }
  void expect_number_moved_with_writes(const Snapshot& before) const {
    const Snapshot after = snapshot();
    const bool written = after.dat != before.dat || after.key != before.key;
    if (written) EXPECT_NE(after.number, before.number) << "the files changed, the change number did not";
    EXPECT_EQ(after.number % 2, 0u) << "no change left under way";
  }

  uint32_t recorded_root(int index) const {
    return le32(read_bytes(key()), keyfile::index_def_offset(index) + keyfile::kDefRoot);
  }
};

// A root the header records one level too low (a file whose last split did
// not reach its header) is found by walking up. A read under the index lock
// uses the true root and writes nothing; the next change records it.
TEST_F(RecordFileChangeNumber, ALaggingRootIsRecordedOnlyByAChange) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
  for (int k = 0; k < 400; ++k) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
  close();

  std::vector<uint8_t> index = read_bytes(key());
  const uint32_t root = recorded_root(0);
  const uint32_t child = le32(index, root + keyfile::kPageDown0);
  ASSERT_EQ(le32(index, child + keyfile::kPageParent), root) << "the index has two levels";
  set32(index, keyfile::index_def_offset(0) + keyfile::kDefRoot, child);
  write_bytes(key(), index);

  ASSERT_EQ(open(0, 0), kBrfOk);
  ASSERT_EQ(attach_versioned_indexes(access_, false), kBrfOk);
  const Snapshot before = snapshot();
  int version = -1;
  // A record held makes the next keyed read take the index lock.
  ASSERT_EQ(read_versioned(access_, 5, true, &version), kBrfOk);
  for (int k : {0, 200, 399}) {
    ASSERT_EQ(read_versioned(access_, k, false, &version), kBrfOk) << k;
    EXPECT_EQ(version, 0);
  }
  brf_unlock_rec(access_);
  expect_number_moved_with_writes(before);
  EXPECT_EQ(recorded_root(0), child);

  ASSERT_EQ(add(access_, versioned_record(400, 0)), kBrfOk);
  EXPECT_EQ(recorded_root(0), root) << "the change records the true root";
  expect_number_moved_with_writes(before);
}

// An index file whose header was lost gets a new one (the format check
// does this) as a change.
TEST_F(RecordFileChangeNumber, ANewIndexHeaderIsAChange) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
  ASSERT_EQ(add(access_, versioned_record(1, 0)), kBrfOk);
  close();
  std::vector<uint8_t> index = read_bytes(key());
  std::fill(index.begin(), index.begin() + keyfile::kHeaderBlock, uint8_t{0});
  write_bytes(key(), index);

  open(0, 0);
  ASSERT_NE(access_, nullptr);
  ASSERT_TRUE(bt_header_is_new(file_->index));
  const Snapshot before = snapshot();
  EXPECT_EQ(brf_renew_index_header(access_), kBrfOk);
  EXPECT_FALSE(bt_header_is_new(file_->index));
  EXPECT_NE(read_bytes(key()), before.key);
  expect_number_moved_with_writes(before);
}

}  // namespace
}  // namespace vorn::test
