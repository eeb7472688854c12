// Memory files: the file block, its pools and pages, and the key indexes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/control_block.h"
#include "core/pool_memory.h"
#include "memory_file_test_records.h"

namespace vorn::test {
namespace {

using MemoryFileBlocks = MemoryFileTest;

TEST_F(MemoryFileBlocks, SizeHintGivesRecordsPerPage) {
  const struct {
    uint32_t hint, n;
  } cases[] = {{0, 25}, {1, 1}, {7, 7}, {500, 500}, {1000, 500}};
  for (const auto& c : cases) {
    FileSpec spec = two_key_file(c.hint);
    spec.name = "HINT" + std::to_string(c.hint);
    MemoryFileHarness file(spec);
    EXPECT_EQ(file.file()->n, c.n) << "hint " << c.hint;
  }
}

TEST_F(MemoryFileBlocks, SameNameAndLevelShareOneFileOtherLevelsDoNot) {
  MemoryFileHarness a(two_key_file(0, 2));
  arb* w = a.open_stream();
  ASSERT_TRUE(a.create(w));
  ASSERT_TRUE(write_record(w, rec(1)));
  MemoryFileHarness same(two_key_file(0, 2));
  EXPECT_EQ(same.file(), a.file());
  EXPECT_EQ(ids(all_records(same, 0)), std::vector<uint32_t>{1});
  MemoryFileHarness deeper(two_key_file(0, 3));
  EXPECT_NE(deeper.file(), a.file());
  // A design file's memory copy is named by its target application.
  FileSpec design = two_key_file(0, 2);
  design.application = "0AD";
  design.target_application = "TST";
  MemoryFileHarness by_target(design);
  EXPECT_EQ(by_target.file(), a.file());
}

TEST_F(MemoryFileBlocks, NeverCreatedFileIsFreedWholeByFreeId) {
  const size_t pools = mm_pool_count();
  uint32_t bytes0, blocks0;
  MM_ALLOC_INFO(nullptr, &bytes0, &blocks0);
  {
    MemoryFileHarness file(two_key_file());
    EXPECT_EQ(mm_pool_count(), pools + 2);  // data pool and page pool
  }
  uint32_t bytes1, blocks1;
  MM_ALLOC_INFO(nullptr, &bytes1, &blocks1);
  EXPECT_EQ(mm_pool_count(), pools);
  EXPECT_EQ(blocks1, blocks0);
}

// A created file outlives its users; when its level ends the data pool goes
// and takes the page pool and the file block along, and the next allocation
// of that name and level builds a new file.
TEST_F(MemoryFileBlocks, CreatedFileGoesWithItsLevelWholly) {
  const size_t pools = mm_pool_count();
  uint32_t bytes0, blocks0;
  MM_ALLOC_INFO(nullptr, &bytes0, &blocks0);
  mfb* old = nullptr;
  {
    MemoryFileHarness file(two_key_file(4, 3));
    arb* w = file.open_stream();
    ASSERT_TRUE(file.create(w));
    for (uint32_t i = 1; i <= 30; ++i) ASSERT_TRUE(write_record(w, rec(i)));
    old = file.file();
  }
  EXPECT_EQ(mm_pool_count(), pools + 2);
  mm_free_level(3);
  uint32_t bytes1, blocks1;
  MM_ALLOC_INFO(nullptr, &bytes1, &blocks1);
  EXPECT_EQ(mm_pool_count(), pools);
  EXPECT_EQ(blocks1, blocks0);
  MemoryFileHarness again(two_key_file(4, 3));
  EXPECT_EQ(again.file()->created, 0);
  EXPECT_EQ(again.file()->record_count, 0u);
  (void)old;
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MemoryFileBlocks, IndexBlocksFillToNThenOpenAnotherAndFreeItAgain) {
  MemoryFileHarness file(two_key_file(4));
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  MemoryKey* key0 = key_of(file.file(), 0);
  for (uint32_t i = 1; i <= 4; ++i) ASSERT_TRUE(write_record(w, rec(i * 10)));
  ASSERT_EQ(key0->blocks.first, key0->blocks.last);
  EXPECT_EQ(static_cast<mib*>(key0->blocks.first)->sequence, 1u);
  ASSERT_TRUE(write_record(w, rec(50)));
  auto* second = static_cast<mib*>(key0->blocks.last);
  ASSERT_NE(second, key0->blocks.first);
  EXPECT_EQ(second->sequence, 2u);
  EXPECT_EQ(file.file()->page_count, 2u);

  ASSERT_TRUE(read_key(w, 0, u32_key(50), arb_mode::kKeyEqual | arb_mode::kHold));
  ASSERT_TRUE(delete_record(w));
  EXPECT_EQ(key0->blocks.first, key0->blocks.last);
  EXPECT_EQ(key0->entry_count, 4u);
  EXPECT_TRUE(mm_check_mfile(file.file()));
  // A middle delete pulls the next block's first entry back.
  ASSERT_TRUE(write_record(w, rec(50)));
  ASSERT_TRUE(read_key(w, 0, u32_key(20), arb_mode::kKeyEqual | arb_mode::kHold));
  ASSERT_TRUE(delete_record(w));
  EXPECT_EQ(ids(all_records(file, 0)), (std::vector<uint32_t>{10, 30, 40, 50}));
  EXPECT_EQ(key0->blocks.first, key0->blocks.last);
  EXPECT_TRUE(mm_check_mfile(file.file()));
}

TEST_F(MemoryFileBlocks, SearchAtBlockEndsAndAcrossEqualKeys) {
  MemoryFileHarness file(two_key_file(4));
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  for (uint32_t i = 1; i <= 8; ++i) ASSERT_TRUE(write_record(w, rec(i * 10, i <= 2 ? "AA" : "BB")));
  MemoryKey* key0 = key_of(file.file(), 0);
  arb* r = file.open_stream();
  // 40 is the last entry of block 1: an equal search stops there...
  ASSERT_TRUE(start_key(r, 0, u32_key(40), 0));
  EXPECT_EQ(file.position_of(r)->block, key0->blocks.first);
  EXPECT_EQ(file.position_of(r)->mpb_ndx, 3u);
  // ...a strictly-greater one goes on to the next block.
  ASSERT_TRUE(start_key(r, 0, u32_key(40), arb_mode::kGreater));
  EXPECT_EQ(file.position_of(r)->block, key0->blocks.last);
  EXPECT_EQ(file.position_of(r)->mpb_ndx, 0u);
  EXPECT_EQ(id_of(*read_next(r)), 50u);
  // Six equal keys "BB" run from block 1 into block 2: the first is found.
  auto first_bb = read_key(r, 1, group_key("BB"), arb_mode::kKeyEqual);
  ASSERT_TRUE(first_bb);
  EXPECT_EQ(id_of(*first_bb), 30u);
  // A key below everything, exact: not found; a partial key of 1 byte finds the first "B".
  EXPECT_FALSE(read_key(r, 1, group_key("AB"), arb_mode::kKeyEqual));
  EXPECT_EQ(r->status, kFmKeyNotFound);
  auto partial = read_key(r, 1, {'B'}, arb_mode::kKeyEqual);
  ASSERT_TRUE(partial);
  EXPECT_EQ(id_of(*partial), 30u);
  EXPECT_FALSE(read_key(r, 1, group_key("CC"), arb_mode::kKeyEqual));
  EXPECT_EQ(r->status, kFmKeyNotFound);
}

TEST_F(MemoryFileBlocks, StaleKeyIsRebuiltInOrderAtFirstUse) {
  MemoryFileHarness file(two_key_file(4));
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  const char* groups[] = {"DD", "AA", "CC", "BB", "AA", "EE", "CC", "BB", "DD", "AA", "ZZ"};
  // With 0x4000 and no stream on a key, writes leave both keys stale.
  for (uint32_t i = 0; i < 11; ++i) ASSERT_TRUE(write_record(w, rec(100 + i, groups[i]), arb_mode::kDeleteAll));
  MemoryKey* key0 = key_of(file.file(), 0);
  MemoryKey* key1 = key_of(file.file(), 1);
  EXPECT_TRUE(key0->flags & kKeyFlagStale);
  EXPECT_TRUE(key1->flags & kKeyFlagStale);
  // The exact read rebuilds key 0 and leaves w positioned on it: the delete
  // keeps key 0 current and leaves key 1 stale.
  ASSERT_TRUE(read_key(w, 0, u32_key(105), arb_mode::kKeyEqual | arb_mode::kHold));
  EXPECT_FALSE(key0->flags & kKeyFlagStale);
  ASSERT_TRUE(delete_record(w, arb_mode::kDeleteAll));
  EXPECT_FALSE(key0->flags & kKeyFlagStale);
  EXPECT_TRUE(key1->flags & kKeyFlagStale);
  const auto by_group = all_records(file, 1);
  EXPECT_FALSE(key1->flags & kKeyFlagStale);
  EXPECT_EQ(key1->entry_count, file.file()->record_count);
  ASSERT_EQ(by_group.size(), 10u);
  for (size_t i = 1; i < by_group.size(); ++i)
    EXPECT_LE(std::string(by_group[i - 1].begin() + 4, by_group[i - 1].begin() + 6),
              std::string(by_group[i].begin() + 4, by_group[i].begin() + 6));
  EXPECT_TRUE(mm_check_mfile(file.file()));
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
