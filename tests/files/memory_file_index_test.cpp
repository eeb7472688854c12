// Memory-file indexes: the key prefixes that searches compare first, and a
// large index through many splits and merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "files/keys/key_compare.h"
#include "memory_file_test_records.h"

namespace vorn::test {
namespace {

struct PrefixCase {
  const char* what;
  std::vector<CompareSegment> segments;
  bool holds_key;  // the prefix holds the whole key
};

// A prefix that differs must order two keys as the key compare does, and
// equal keys must have equal prefixes, whichever form the key is in. Where
// the prefix holds the whole key, equal prefixes must be equal keys: the
// index then never compares the records.
TEST(MemoryFileKeyPrefix, OrderAgreesWithTheKeyCompare) {
  const PrefixCase cases[] = {
      {"u8", {segment(3, 1, kPartU8)}, true},
      {"u16 descending", {segment(0, 2, kPartU16, '-')}, true},
      {"u32", {segment(1, 4, kPartU32)}, true},
      {"u32 over 6 bytes", {segment(0, 6, kPartU32)}, true},
      {"u32 over 3 bytes", {segment(2, 3, kPartU32)}, true},
      {"u16 over 2 bytes", {segment(7, 2, kPartU16)}, true},
      {"i32 over 2 bytes", {segment(1, 2, kPartI32)}, true},
      {"i8", {segment(2, 1, kPartI8)}, true},
      {"i16 over 1 byte", {segment(0, 1, kPartI16)}, true},
      {"i32 descending", {segment(4, 4, kPartI32, '-')}, true},
      {"bytes 3", {segment(5, 3, kPartBytes)}, true},
      {"bytes 8", {segment(2, 8, kPartBytes)}, true},
      {"bytes 12", {segment(0, 12, kPartBytes)}, false},
      {"bytes descending, then u16", {segment(6, 5, kPartBytes, '-'), segment(0, 2, kPartU16)}, true},
      {"i16 descending, u32, bytes", {segment(0, 2, kPartI16, '-'), segment(2, 4, kPartU32), segment(6, 6, kPartBytes)},
       false},
      {"u32 and i32, eight bytes", {segment(0, 4, kPartU32), segment(4, 4, kPartI32)}, true},
      {"bytes 6, then u32 cut at the eighth byte", {segment(0, 6, kPartBytes), segment(6, 4, kPartU32)}, false},
      {"bytes 7 descending, then i16 cut", {segment(0, 7, kPartBytes, '-'), segment(8, 2, kPartI16, '-')}, false},
      {"bytes, packed, u8", {segment(0, 2, kPartBytes), segment(2, 3, kPartPacked), segment(5, 1, kPartU8)}, false},
      {"packed first", {segment(0, 3, kPartPacked), segment(3, 4, kPartBytes)}, false},
      {"packed alone", {segment(1, 3, kPartPacked)}, false},
      {"bytes 2 descending", {segment(9, 2, kPartBytes, '-')}, true},
  };
  // Few byte values, so that equal keys and equal leading parts are common.
  const uint8_t values[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
  std::mt19937 rng(5);
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryKey key;
    key.segments = c.segments.data();
    key.segment_count = static_cast<uint16_t>(c.segments.size());
    EXPECT_EQ(prefix_holds_key(&key), c.holds_key);
    std::vector<std::vector<uint8_t>> records(300, std::vector<uint8_t>(16));
    for (auto& r : records)
      for (auto& b : r) b = values[rng() % 5];
    // A key of one field has a way of its own, worked out when the file is
    // made: it must give what the general way gives.
    MemoryKey general = key;
    set_single_field_form(&key);
    EXPECT_EQ(key.single_field_bytes != 0, c.segments.size() == 1 && c.segments[0].type != kPartPacked);
    std::vector<uint64_t> prefixes;
    for (auto& r : records) {
      std::vector<uint8_t> key_form(16);
      const CompareBlock to_key = compare_block(key_form.data(), true, r.data(), false, 0, key.segments,
                                                key.segment_count);
      fm_xfer_segs(&to_key);
      prefixes.push_back(key_prefix(&key, r.data(), false));
      ASSERT_EQ(key_prefix(&key, key_form.data(), true), prefixes.back());
      ASSERT_EQ(key_prefix(&general, r.data(), false), prefixes.back());
    }
    for (size_t a = 0; a < records.size(); ++a) {
      for (size_t b = 0; b < records.size(); ++b) {
        const int order = compare_records(&key, records[a].data(), records[b].data());
        if (prefixes[a] < prefixes[b]) ASSERT_LT(order, 0) << a << " " << b;
        if (order == 0) ASSERT_EQ(prefixes[a], prefixes[b]) << a << " " << b;
        if (c.holds_key && prefixes[a] == prefixes[b]) ASSERT_EQ(order, 0) << a << " " << b;
      }
    }
  }
}

class MemoryFileIndexTest : public MemoryFileTest {};

// Thousands of entries in blocks of 16, written in a shuffled order and
// deleted again half by half: the index stays in order, every block but the
// last of a pair keeps the pair from fitting into one block, and a stream
// standing in the index through all of it reads on from where it stood.
TEST_F(MemoryFileIndexTest, LargeIndexThroughSplitsAndMerges) {
  MemoryFileHarness file(two_key_file(16));
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  std::vector<uint32_t> order(3000);
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = 2 * i + 2;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (uint32_t id : order) ASSERT_TRUE(write_record(w, rec(id, id % 3 ? "AA" : "BB")));

  arb* reader = file.open_stream();
  ASSERT_TRUE(start_key(reader, 0, u32_key(3001), 0));  // before 3002
  auto neighbours_do_not_fit = [&] {
    const MemoryKey* key = key_of(file.file(), 0);
    for (mib* b = first_block(key); b && next_block(b); b = next_block(b))
      if (b->count + next_block(b)->count <= file.file()->n) return false;
    return true;
  };
  EXPECT_TRUE(neighbours_do_not_fit());
  EXPECT_TRUE(mm_check_mfile(file.file()));

  // Delete every id not divisible by 4, then those divisible by 8.
  for (int round = 0; round < 2; ++round) {
    for (uint32_t id : order) {
      const bool goes = round == 0 ? id % 4 != 0 : id % 8 == 0;
      if (!goes) continue;
      ASSERT_TRUE(read_key(w, 0, u32_key(id), arb_mode::kKeyEqual | arb_mode::kHold)) << id;
      ASSERT_TRUE(delete_record(w)) << id;
    }
    ASSERT_TRUE(mm_check_mfile(file.file()));
    EXPECT_TRUE(neighbours_do_not_fit());
  }
  // Left: 4, 12, 20, ... (4 mod 8). The reader stood before 3002, now gone:
  // it goes on at the first key above it.
  auto next = read_next(reader);
  ASSERT_TRUE(next);
  EXPECT_EQ(id_of(*next), 3004u);
  const auto by_id = ids(all_records(file, 0));
  ASSERT_EQ(by_id.size(), 750u);
  for (size_t i = 0; i < by_id.size(); ++i) ASSERT_EQ(by_id[i], 8 * i + 4);
  EXPECT_EQ(reports.count(), 0u);
}

// A file emptied and filled again over and over, as a batch run's message
// list is for every record: the block that left each index comes back as
// its next block, so the data pool does not grow and the indexes stay in
// order, also when the file refills past one block and in another order.
TEST_F(MemoryFileIndexTest, EmptiedAndRefilledIndexesReuseTheirBlocks) {
  MemoryFileHarness file(two_key_file(16));
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  auto empty_file = [&](const std::vector<uint32_t>& ids_written) {
    for (uint32_t id : ids_written) {
      ASSERT_TRUE(read_key(w, 0, u32_key(id), arb_mode::kKeyEqual | arb_mode::kHold)) << id;
      ASSERT_TRUE(delete_record(w)) << id;
    }
  };
  ASSERT_TRUE(write_record(w, rec(1, "AA")));
  empty_file({1});
  const uint32_t pool_blocks = file.file()->data_pool->blocks;
  for (uint32_t round = 0; round < 50; ++round) {
    const mib* kept[2] = {key_of(file.file(), 0)->spare, key_of(file.file(), 1)->spare};
    ASSERT_TRUE(kept[0] && kept[1]);
    ASSERT_TRUE(write_record(w, rec(round + 2, "BB")));
    EXPECT_EQ(first_block(key_of(file.file(), 0)), kept[0]);
    EXPECT_EQ(first_block(key_of(file.file(), 1)), kept[1]);
    ASSERT_EQ(ids(all_records(file, 0)), std::vector<uint32_t>{round + 2});
    empty_file({round + 2});
    ASSERT_EQ(file.file()->data_pool->blocks, pool_blocks) << round;
  }
  std::vector<uint32_t> many(40);
  for (uint32_t i = 0; i < many.size(); ++i) many[i] = 100 - i;  // descending: every write a new first entry
  for (int round = 0; round < 3; ++round) {
    for (uint32_t id : many) ASSERT_TRUE(write_record(w, rec(id, id % 2 ? "AA" : "BB")));
    ASSERT_TRUE(mm_check_mfile(file.file()));
    const auto by_id = ids(all_records(file, 0));
    ASSERT_EQ(by_id.size(), many.size());
    EXPECT_TRUE(std::is_sorted(by_id.begin(), by_id.end()));
    EXPECT_EQ(all_records(file, 1).size(), many.size());
    empty_file(many);
    ASSERT_TRUE(mm_check_mfile(file.file()));
    EXPECT_TRUE(all_records(file, 0).empty());
  }
  EXPECT_EQ(reports.count(), 0u);
}

// Searches of a key whose prefix holds it (eight bytes), which halve the
// directory and the blocks by prefix alone, at the ends of the prefixes'
// range and between blocks of two entries; a leading part of the key still
// goes to the records. Each case starts on a key and reads the next record.
TEST_F(MemoryFileIndexTest, SearchesByPrefixAtTheEdgesOfTheRange) {
  FileSpec spec;
  spec.size_hint = 2;
  spec.keys = {{0, 0, {segment(0, 8, kPartBytes)}}};
  MemoryFileHarness file(spec);
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  auto key8 = [](uint8_t first, uint8_t rest, uint8_t last) {
    std::vector<uint8_t> k(8, rest);
    k[0] = first;
    k[7] = last;
    return k;
  };
  const std::vector<uint8_t> lowest = key8(0x00, 0x00, 0x00), one = key8(0x01, 0x00, 0x00),
                             below_half = key8(0x7f, 0xff, 0xff), half = key8(0x80, 0x00, 0x00),
                             below_top = key8(0xff, 0xff, 0xfe), top = key8(0xff, 0xff, 0xff);
  for (const auto* k : {&half, &top, &lowest, &below_top, &one, &below_half}) {
    std::vector<uint8_t> r(16, ' ');
    std::copy(k->begin(), k->end(), r.begin());
    ASSERT_TRUE(write_record(w, r));
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> search;
    uint16_t mode;
    std::optional<std::vector<uint8_t>> first;
  };
  const Case cases[] = {
      {"at least the lowest", lowest, 0, lowest},
      {"above the lowest", lowest, arb_mode::kGreater, one},
      {"at least the highest", top, 0, top},
      {"above the highest prefix there is", top, arb_mode::kGreater, std::nullopt},
      {"above the one below the highest", below_top, arb_mode::kGreater, top},
      {"at least a key between two blocks", key8(0x80, 0x00, 0x01), 0, below_top},
      {"at least a leading part", {0x7f}, 0, below_half},
      {"above a leading part", {0x7f}, arb_mode::kGreater, half},
  };
  arb* reader = file.open_stream();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start_key(reader, 0, c.search, c.mode));
    const auto got = read_next(reader);
    ASSERT_EQ(got.has_value(), c.first.has_value());
    if (got) EXPECT_EQ(std::vector<uint8_t>(got->begin(), got->begin() + 8), *c.first);
  }
  EXPECT_TRUE(read_key(reader, 0, top, arb_mode::kKeyEqual));
  EXPECT_FALSE(read_key(reader, 0, key8(0x80, 0x00, 0x01), arb_mode::kKeyEqual));
  EXPECT_TRUE(mm_check_mfile(file.file()));
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
