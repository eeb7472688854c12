// Memory files: keyed reads through a stream that keeps its place, beside
// the same reads through a stream started afresh before each one (which
// always searches the index). A keyed read of the record the stream stands
// on, or of the one after it, is answered from the stream's place; whatever
// changed the file in between, both streams must read the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "memory_file_test_records.h"

namespace vorn::test {
namespace {

enum class Op { kRead, kReadPartial, kReadNext, kReadGroup, kWrite, kDelete, kRewrite };

struct Step {
  Op op;
  uint32_t id;            // the key read, written, deleted or rewritten
  uint32_t new_id;        // a rewrite's new key
  std::optional<uint32_t> expected;  // the record a read gives; nothing when it finds none
};

class MemoryFileKeyedReads : public MemoryFileTest {
 protected:
  void SetUp() override {
    MemoryFileTest::SetUp();
    // Blocks of four entries: consecutive keys cross from block to block.
    file = std::make_unique<MemoryFileHarness>(two_key_file(4));
    writer = file->open_stream();
    ASSERT_TRUE(file->create(writer));
    for (uint32_t id = 10; id <= 200; id += 10) ASSERT_TRUE(write_record(writer, rec(id, id % 20 ? "BB" : "AA")));
    kept = file->open_stream();
    fresh = file->open_stream();
  }
  void TearDown() override { file.reset(); }

  static std::optional<uint32_t> id_read(const std::optional<std::vector<uint8_t>>& r) {
    return r ? std::optional<uint32_t>(id_of(*r)) : std::nullopt;
  }
  // The read through both streams; the fresh one forgets its place first.
  void both_read(const Step& step, const std::vector<uint8_t>& key, uint8_t key_number, const std::string& where) {
    ASSERT_TRUE(start_key(fresh, 0, {}, arb_mode::kFirst));
    const auto by_kept = id_read(read_key(kept, key_number, key, arb_mode::kKeyEqual));
    const uint32_t kept_status = kept->status;
    const auto by_fresh = id_read(read_key(fresh, key_number, key, arb_mode::kKeyEqual));
    EXPECT_EQ(by_kept, step.expected) << where;
    EXPECT_EQ(by_fresh, step.expected) << where;
    EXPECT_EQ(kept_status, fresh->status) << where;
  }
  void change(const Step& step, const std::string& where) {
    switch (step.op) {
      case Op::kWrite: ASSERT_TRUE(write_record(writer, rec(step.id, "CC"))) << where; break;
      case Op::kDelete:
        ASSERT_TRUE(read_key(writer, 0, u32_key(step.id), arb_mode::kKeyEqual | arb_mode::kHold)) << where;
        ASSERT_TRUE(delete_record(writer)) << where;
        break;
      case Op::kRewrite:
        ASSERT_TRUE(read_key(writer, 0, u32_key(step.id), arb_mode::kKeyEqual | arb_mode::kHold)) << where;
        ASSERT_TRUE(rewrite_record(writer, rec(step.new_id, "CC"))) << where;
        break;
      default: break;
    }
  }
  void run(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      const std::string where = "step " + std::to_string(i);
      switch (step.op) {
        case Op::kRead: both_read(step, u32_key(step.id), 0, where); break;
        case Op::kReadGroup: both_read(step, group_key(step.id == 1 ? "AA" : "BB"), 1, where); break;
        case Op::kReadPartial: {
          std::vector<uint8_t> key = u32_key(step.id);
          key.resize(3);
          both_read(step, key, 0, where);
          break;
        }
        case Op::kReadNext: {
          const auto by_kept = id_read(read_next(kept));
          const auto by_fresh = id_read(read_next(fresh));
          EXPECT_EQ(by_kept, step.expected) << where;
          EXPECT_EQ(by_fresh, step.expected) << where;
          break;
        }
        default: change(step, where); break;
      }
      ASSERT_TRUE(mm_check_mfile(file->file())) << where;
    }
  }

  std::unique_ptr<MemoryFileHarness> file;
  arb* writer = nullptr;
  arb* kept = nullptr;
  arb* fresh = nullptr;
};

TEST_F(MemoryFileKeyedReads, ConsecutiveAndRepeatedReadsAgreeWithASearch) {
  run({
      {Op::kRead, 10, 0, 10},  {Op::kRead, 10, 0, 10},  {Op::kRead, 20, 0, 20},  {Op::kRead, 30, 0, 30},
      {Op::kRead, 40, 0, 40},  {Op::kRead, 50, 0, 50},  {Op::kRead, 60, 0, 60},  {Op::kRead, 200, 0, 200},
      {Op::kRead, 10, 0, 10},  {Op::kRead, 30, 0, 30},  {Op::kRead, 20, 0, 20},
      // Keys that are not there: between, below and above the stream's place.
      {Op::kRead, 25, 0, {}},  {Op::kRead, 30, 0, 30},  {Op::kRead, 35, 0, {}},  {Op::kRead, 5, 0, {}},
      {Op::kRead, 200, 0, 200}, {Op::kRead, 210, 0, {}}, {Op::kRead, 200, 0, 200},
      // A read-next goes on after the record a keyed read found.
      {Op::kRead, 70, 0, 70},  {Op::kRead, 80, 0, 80},  {Op::kReadNext, 0, 0, 90}, {Op::kRead, 100, 0, 100},
      {Op::kReadNext, 0, 0, 110}, {Op::kRead, 110, 0, 110},
      // A leading part of the key, and another key in between.
      {Op::kRead, 120, 0, 120}, {Op::kReadPartial, 130, 0, 130}, {Op::kRead, 140, 0, 140},
      {Op::kReadGroup, 1, 0, 20}, {Op::kRead, 150, 0, 150}, {Op::kRead, 160, 0, 160},
  });
}

TEST_F(MemoryFileKeyedReads, ChangesBetweenReadsAreSeen) {
  run({
      // A record written right after the one the stream stands on, and one
      // written between it and the next.
      {Op::kRead, 40, 0, 40},  {Op::kWrite, 41, 0, {}}, {Op::kRead, 50, 0, 50},  {Op::kRead, 40, 0, 40},
      {Op::kRead, 41, 0, 41},  {Op::kRead, 50, 0, 50},  {Op::kWrite, 45, 0, {}}, {Op::kRead, 50, 0, 50},
      // The record the stream stands on, and the next one, deleted.
      {Op::kRead, 60, 0, 60},  {Op::kDelete, 60, 0, {}}, {Op::kRead, 60, 0, {}}, {Op::kRead, 70, 0, 70},
      {Op::kDelete, 80, 0, {}}, {Op::kRead, 80, 0, {}}, {Op::kRead, 90, 0, 90},
      // Rewritten to another key: the old key is gone, the new one found.
      {Op::kRead, 100, 0, 100}, {Op::kRewrite, 100, 105, {}}, {Op::kRead, 100, 0, {}}, {Op::kRead, 105, 0, 105},
      {Op::kRead, 110, 0, 110}, {Op::kRewrite, 120, 5, {}}, {Op::kRead, 120, 0, {}}, {Op::kRead, 5, 0, 5},
      {Op::kRead, 10, 0, 10},
      // Many writes after the stream's place split its block under it.
      {Op::kRead, 130, 0, 130}, {Op::kWrite, 131, 0, {}}, {Op::kWrite, 132, 0, {}}, {Op::kWrite, 133, 0, {}},
      {Op::kWrite, 134, 0, {}}, {Op::kWrite, 135, 0, {}}, {Op::kRead, 131, 0, 131}, {Op::kRead, 132, 0, 132},
      {Op::kReadNext, 0, 0, 133}, {Op::kRead, 134, 0, 134}, {Op::kRead, 135, 0, 135}, {Op::kRead, 140, 0, 140},
      // Everything after the stream's place deleted, then written again.
      {Op::kRead, 190, 0, 190}, {Op::kDelete, 200, 0, {}}, {Op::kRead, 200, 0, {}}, {Op::kRead, 190, 0, 190},
      {Op::kWrite, 200, 0, {}}, {Op::kRead, 200, 0, 200},
  });
}

}  // namespace
}  // namespace vorn::test
