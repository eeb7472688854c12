/*
 * Exercises the pool allocator: finding pools by name and level, their order inside a bucket, byte
 * and block counts, the release of whole levels, and the reports made for bad frees, bad arguments
 * and overwritten guards. The fixture clears three environment settings and starts a fresh engine
 * before each test. Tests that need a setting put it in the environment and call mm_init again,
 * since the engine was started without it. Tests that provoke errors set up a CapturedReports
 * first and then look at the collected texts. The byte counts rest on the block layout: a
 * BlockHeader, the size rounded up to even, then optional guards.
 */
#include "core/pool_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/control_block.h"
#include "support/test_env.h"

namespace vorn {
namespace {

class PoolMemory : public ::testing::Test {
 protected:
  // The settings go before the engine starts, so a value left in the shell cannot add guards and
  // upset the exact byte counts below.
  void SetUp() override {
    unsetenv("VORN_TRAILER_COUNT");
    unsetenv("VORN_ZERO_MALLOC");
    unsetenv("VORN_CHECK_MEM");
    test::fresh_engine();
  }
  void TearDown() override {
    unsetenv("VORN_TRAILER_COUNT");
    unsetenv("VORN_ZERO_MALLOC");
    unsetenv("VORN_CHECK_MEM");
  }
};

TEST_F(PoolMemory, PoolsAreFoundByNameAndLevel) {
  Pool* a2 = mm_get_pool(" IPPOOL    ", 2);
  Pool* a3 = mm_get_pool(" IPPOOL    ", 3);
  EXPECT_NE(a2, a3);
  EXPECT_EQ(mm_get_pool(" IPPOOL    ", 2), a2);
  EXPECT_EQ(mm_get_pool(" IPPOOL    ", 3), a3);
  // Unnamed requests always make a new pool.
  EXPECT_NE(mm_get_pool(nullptr, 2), mm_get_pool(nullptr, 2));
  EXPECT_TRUE(mm_check_pools());
}

TEST_F(PoolMemory, BucketsKeepLevelsHighestFirstThenNamesHighestFirst) {
  // Names that hash alike: only the last character differs by 2^k steps
  // that vanish mod 128 are hard to build, so check the order through the
  // bucket of one name at several levels instead.
  Pool* p2 = mm_get_pool(" SAME      ", 2);
  // Made in the order 2, 5, 3, so that inserting at the front (3, 5, 2) or at the back (2, 5, 3)
  // would both miss the expected 5, 3, 2.
  Pool* p5 = mm_get_pool(" SAME      ", 5);
  Pool* p3 = mm_get_pool(" SAME      ", 3);
  ASSERT_EQ(p2->bucket, p5->bucket);
  EXPECT_EQ(p2->bucket->first, p5);
  EXPECT_EQ(p5->bucket_link.next, p3);
  EXPECT_EQ(p3->bucket_link.next, p2);
  EXPECT_EQ(p2->bucket->last, p2);
  // A system-level pool lives in the lower half of the buckets.
  Pool* sys = mm_get_pool(" SAME      ", ctl.sys_level);
  EXPECT_NE(sys->bucket, p2->bucket);
}

TEST_F(PoolMemory, UnnamedPoolsGoAfterEveryPoolOfTheirLevelOrAHigherOne) {
  // Made in this order, they stand by level from the highest down, each
  // after the ones of its level made before it.
  const uint32_t levels[] = {3, 5, 2, 5, 4, 2, 6};
  std::vector<Pool*> made;
  for (uint32_t level : levels) made.push_back(mm_get_pool(nullptr, level));
  // By level this reads 6, 5, 5, 4, 3, 2, 2. The equal ones keep their making order: made[1]
  // before made[3], and made[2] before made[5].
  const std::vector<Pool*> expected = {made[6], made[1], made[3], made[4], made[0], made[2], made[5]};
  ListAnchor* bucket = made[0]->bucket;
  std::vector<Pool*> order;
  for (void* e = bucket->first; e; e = static_cast<Pool*>(e)->bucket_link.next) {
    Pool* p = static_cast<Pool*>(e);
    // The bucket may hold pools this test did not make, so the walk keeps just its own.
    if (std::find(made.begin(), made.end(), p) != made.end()) order.push_back(p);
  }
  EXPECT_EQ(order, expected);
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    // The back links are compared on the unfiltered list, so this also fails if a foreign pool
    // stands between two of the test's pools.
    EXPECT_EQ(static_cast<Pool*>(order[i + 1]->bucket_link.prev), order[i]) << i;
  }
  EXPECT_EQ(bucket->last, made[5]);
  EXPECT_TRUE(mm_check_pools());
}

TEST_F(PoolMemory, BlocksAreAlignedAndCounted) {
  Pool* pool = mm_get_pool(" ALIGN     ", 2);
  uint32_t total0, count0;
  // The engine may hold blocks of its own, so the totals over all pools are compared as
  // differences from this starting point.
  MM_ALLOC_INFO(nullptr, &total0, &count0);
  for (uint32_t size : {1u, 3u, 16u, 17u, 1000u}) {
    void* p = mm_alloc(pool, size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    std::memset(p, 0xAB, size);
  }
  uint32_t total, count;
  EXPECT_EQ(MM_ALLOC_INFO(nullptr, &total, &count), 1);
  EXPECT_EQ(count, count0 + 5);
  EXPECT_EQ(pool->blocks, 5u);
  // Header, size rounded up to even, no guards.
  const uint32_t expect = 5 * sizeof(BlockHeader) + 2 + 4 + 16 + 18 + 1000;
  EXPECT_EQ(pool->bytes, expect);
  EXPECT_EQ(total, total0 + expect);
  mm_free_pool(pool);
  MM_ALLOC_INFO(nullptr, &total, &count);
  EXPECT_EQ(total, total0);
  EXPECT_EQ(count, count0);
}

TEST_F(PoolMemory, FreeLevelFreesThatLevelAndAboveOnly) {
  Pool* sys = mm_get_pool(" KEEP      ", ctl.sys_level);
  Pool* l2 = mm_get_pool(" KEEP      ", 2);
  Pool* l3 = mm_get_pool(" GONE      ", 3);
  Pool* l4 = mm_get_pool(" KEEP      ", 4);
  // Both pools that are to go own a block, so the release of a level is tried on pools that are
  // not empty.
  mm_alloc(l3, 10);
  mm_alloc(l4, 10);
  const size_t before = mm_pool_count();
  mm_free_level(3);
  // The two pools gone are l3 and l4; their pointers must not be read from here on.
  EXPECT_EQ(mm_pool_count(), before - 2);
  EXPECT_EQ(sys->mark, kMarkLive);
  EXPECT_EQ(l2->mark, kMarkLive);
  EXPECT_EQ(mm_get_pool(" KEEP      ", 2), l2);
  EXPECT_TRUE(mm_check_pools());
  // Level 1 and below are never freed by a level's end.
  mm_free_level(1);
  EXPECT_EQ(sys->mark, kMarkLive);
}

TEST_F(PoolMemory, DoubleFreeIsReportedAndChangesNothing) {
  test::CapturedReports reports;
  Pool* pool = mm_get_pool(" TWICE     ", 2);
  void* p = mm_alloc(pool, 40);
  void* q = mm_alloc(pool, 40);
  mm_free(p);
  // Taken after the first free, so the comparison below shows what the second one alone did.
  const uint32_t bytes = pool->bytes, blocks = pool->blocks;
  mm_free(p);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"mm_free() - attempting to free freed memory"});
  EXPECT_EQ(reports.all()[0].module, "MM");
  EXPECT_EQ(pool->bytes, bytes);
  EXPECT_EQ(pool->blocks, blocks);
  // The list links block headers, not data addresses, so q is moved back by one header. With p
  // unlinked, q is the block left at the front.
  EXPECT_EQ(pool->block_list.first, reinterpret_cast<uint8_t*>(q) - sizeof(BlockHeader));
  EXPECT_TRUE(mm_check_pools());
}

TEST_F(PoolMemory, ForeignPointerAndBadArgumentsAreReported) {
  test::CapturedReports reports;
  alignas(16) uint8_t buffer[256] = {};
  // A block's header stands directly before its data. Aiming at the middle keeps that place inside
  // the zeroed array.
  mm_free(buffer + 128);
  Pool* pool = mm_get_pool(" ARGS      ", 2);
  EXPECT_EQ(mm_alloc(pool, 0), nullptr);
  EXPECT_EQ(mm_alloc(nullptr, 8), nullptr);
  mm_free_pool(pool);
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"mm_free() - attempting to free unallocated memory",
                                                        "mm_alloc() - zero bytes requested",
                                                        "mm_alloc() - no pool specified"}));
}

TEST_F(PoolMemory, TrailerCorruptionIsReportedAndTheFreeCompletes) {
  setenv("VORN_TRAILER_COUNT", "2", 1);
  mm_init();
  test::CapturedReports reports;
  Pool* pool = mm_get_pool(" GUARDS    ", 2);
  auto* p = static_cast<uint8_t*>(mm_alloc(pool, 7));
  // 7 bytes round up to 8, and two guards of 4 bytes add another 8. The first guard therefore
  // starts at p[8], right after the rounded data.
  EXPECT_EQ(pool->bytes, sizeof(BlockHeader) + 8 + 8);
  p[8] = 0;  // one byte past the even-rounded size
  EXPECT_TRUE(mm_check_pools());  // checks report, and the walk goes on
  EXPECT_TRUE(reports.contains("dbg_trailer() - corrupted trailer"));
  // Dropped so that the text from mm_free, which differs from the one of the pool check, can be
  // compared alone.
  reports.clear();
  mm_free(p);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"mm_free() - corrupted trailer"});
  EXPECT_EQ(pool->blocks, 0u);
  EXPECT_EQ(pool->block_list.first, nullptr);
}

TEST_F(PoolMemory, CheckingModeVerifiesOnEveryCall) {
  setenv("VORN_CHECK_MEM", "1", 1);
  setenv("VORN_TRAILER_COUNT", "1", 1);
  mm_init();
  test::CapturedReports reports;
  Pool* pool = mm_get_pool(" CHECKED   ", 2);
  auto* p = static_cast<uint8_t*>(mm_alloc(pool, 4));
  EXPECT_EQ(reports.count(), 0u);
  // With an even size of 4 there is no rounding byte, so p[4] already belongs to the guard.
  p[4] = 0x55;  // damage the guard
  mm_alloc(pool, 4);  // the next allocation's check finds it
  EXPECT_TRUE(reports.contains("dbg_trailer() - corrupted trailer"));
}

TEST_F(PoolMemory, ZeroFillOnRequest) {
  setenv("VORN_ZERO_MALLOC", "1", 1);
  mm_init();
  Pool* pool = mm_get_pool(" ZEROS     ", 2);
  // Dirty the heap first so a zero-filled block is not zero by chance.
  for (int i = 0; i < 4; ++i) std::memset(mm_alloc(pool, 200), 0xFF, 200);
  // Returning the blocks gives the heap the chance to hand the 0xFF bytes out again for the next
  // request.
  mm_free_pool(pool);
  pool = mm_get_pool(" ZEROS     ", 2);
  auto* p = static_cast<uint8_t*>(mm_alloc(pool, 200));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(PoolMemory, FreedPoolIsRefusedForAllocation) {
  test::CapturedReports reports;
  Pool* pool = mm_get_pool(" DEAD      ", 2);
  mm_free_pool(pool);
  EXPECT_EQ(mm_alloc(pool, 8), nullptr);
  mm_free_pool(pool);
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"mm_alloc() - invalid pool id",
                                                        "free_pool() - attempting to free freed memory"}));
}

TEST_F(PoolMemory, SystemPoolOfTheMemoryFiles) {
  ASSERT_NE(mm_system_pool(), nullptr);
  // The name is compared over its full width of 11 characters, blanks included, without relying on
  // a terminator.
  EXPECT_EQ(std::string(mm_system_pool()->name, 11), "   MMPOOL  ");
  EXPECT_EQ(mm_system_pool()->level, ctl.sys_level);
}

}  // namespace
}  // namespace vorn
