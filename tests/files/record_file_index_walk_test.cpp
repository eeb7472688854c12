// The walk over one index's entries (brf_walk_index): every live record's
// key once, in key order across leaves, each with the number its record is
// read by; the access's own index and position as they were; refused where
// record numbers do not follow from the entries; the walk a leaf's run at a
// time (brf_walk_index_runs) and what it meets mid-leaf.
#include <algorithm>
#include <cstring>
#include <random>

#include "record_file_fixture.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

constexpr uint32_t kLength = 12;  // region 0-1, number 2-5, the rest

class RecordFileIndexWalk : public RecordFileTest {
 protected:
  static std::string record(int n) {
    static const char* regions[] = {"WE", "  ", "EA", "NO"};
    char text[32];
    std::snprintf(text, sizeof text, "%s%04d%-6s", regions[n % 4], n, "x");
    return std::string(text, kLength);
  }
  // Records 0 to count - 1, added in an order the seed shuffles.
  void add_shuffled(int count, unsigned seed) {
    std::vector<int> numbers(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) numbers[size_t(n)] = n;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    for (int n : numbers) ASSERT_EQ(add(record(n)), kBrfOk);
  }
  // The region key's walk over an index file whose bytes are put in place
  // of the closed file's: its status and how many entries it handed out.
  // What it reports goes to the count, not to the test's output.
  struct DamagedWalk {
    uint16_t status = 0;
    size_t seen = 0;
    size_t reports = 0;
  };
  DamagedWalk walk_with_index_bytes(const std::vector<uint8_t>& bytes) {
    write_bytes(key(), bytes);
    fd_cache_shutdown();
    DamagedWalk walk;
    walk.status = 0xFFFF;  // no walk's answer: the open failed
    if (open(0, kLength) != kBrfOk) {
      ADD_FAILURE() << "the file with the index bytes put in place does not open";
      return walk;
    }
    CapturedReports reports;
    walk.status = brf_walk_index(access_, 1, [&](const uint8_t*, int, uint32_t) {
      ++walk.seen;
      return uint16_t{kBrfOk};
    });
    walk.reports = reports.count();
    return walk;
  }
  // Key 0 on the number; key 1 on the region with the number after it.
  void open_keyed() {
    ASSERT_EQ(open(0, kLength), kBrfNoFile);
    bt_keydef number = byte_key({{2, 4}});
    ASSERT_EQ(brf_add_key(access_, &number, true, false, nullptr, 0), kBrfNewIndex);
    bt_keydef region = byte_key({{0, 2}, {2, 4}});
    ASSERT_EQ(brf_add_key(access_, &region, true, false, nullptr, 0), kBrfNewIndex);
  }
};

TEST_F(RecordFileIndexWalk, EveryEntryComesInKeyOrderWithTheNumberItsRecordIsReadBy) {
  open_keyed();
  ASSERT_NO_FATAL_FAILURE(add_shuffled(600, 7));
  // One record deleted: its key leaves the walk.
  ASSERT_EQ(find(0, bytes(record(123))), kBrfOk);
  std::string held;
  ASSERT_EQ(hold(access_->cur_recno, &held), kBrfOk);
  ASSERT_EQ(held, record(123));
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  brf_slct_key(access_, 0);

  // The access stands on key 0's second record; the walk leaves it there.
  std::vector<uint8_t> buf(kLength);
  uint32_t len = 0;
  ASSERT_EQ(brf_read_first(access_, buf.data(), kLength, &len), kBrfOk);

  std::vector<std::string> expected;
  for (int n = 0; n < 600; ++n)
    if (n != 123) expected.push_back(record(n));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> walked;
  const uint16_t st = brf_walk_index(access_, 1, [&](const uint8_t* key, int key_length, uint32_t recno) {
    EXPECT_EQ(key_length, 6);
    const std::string read = read_number(int32_t(recno));
    EXPECT_EQ(read.substr(0, 6), std::string(reinterpret_cast<const char*>(key), 6)) << recno;
    walked.push_back(read);
    return uint16_t{kBrfOk};
  });
  EXPECT_EQ(st, kBrfOk);
  EXPECT_EQ(walked, expected);

  ASSERT_EQ(brf_read_next(access_, buf.data(), kLength, &len), kBrfOk);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), record(1)) << "key 0's read goes on where it stood";
}

TEST_F(RecordFileIndexWalk, AVisitEndsTheWalkWithItsStatusAndSomeFilesAreNotWalked) {
  open_keyed();
  for (int n = 0; n < 10; ++n) ASSERT_EQ(add(record(n)), kBrfOk);
  int seen = 0;
  EXPECT_EQ(brf_walk_index(access_, 1, [&](const uint8_t*, int, uint32_t) { return ++seen == 3 ? kBrfEnd : kBrfOk; }),
            kBrfEnd);
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(brf_walk_index(access_, 2, [](const uint8_t*, int, uint32_t) { return uint16_t{kBrfOk}; }), kBrfNoIndex)
      << "an index the file does not define";
  close();
  std::remove(dat().c_str());
  std::remove(key().c_str());
  // Variable-length records: a record's number stands only in its header.
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  bt_keydef k = byte_key({{0, 2}});
  ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
  ASSERT_EQ(add("WE0001"), kBrfOk);
  EXPECT_EQ(brf_walk_index(access_, 0, [](const uint8_t*, int, uint32_t) { return uint16_t{kBrfOk}; }), kBrfNoIndex);
}

// Key 1's keys are the region (two bytes) and the number (four): 14 bytes
// an entry on a page, 145 to a page.
constexpr size_t kEntry = 6 + 8;

TEST_F(RecordFileIndexWalk, RunsAcrossManyLeavesGiveEveryEntryOnceAndAVisitMayStopInsideOne) {
  open_keyed();
  // Four regions among 3,000 records: each region's entries fill leaves
  // and run across their boundaries.
  ASSERT_NO_FATAL_FAILURE(add_shuffled(3000, 11));
  std::vector<std::string> expected;
  for (int n = 0; n < 3000; ++n) expected.push_back(record(n).substr(0, 6));
  std::sort(expected.begin(), expected.end());

  std::vector<std::string> keys;
  std::vector<uint32_t> recnos;
  size_t runs = 0, longest = 0;
  ASSERT_EQ(brf_walk_index_runs(access_, 1,
                                [&](const IndexEntries& run) {
                                  EXPECT_GT(run.count, 0);
                                  EXPECT_EQ(run.key_length, 6);
                                  for (int i = 0; i < run.count; ++i) {
                                    keys.emplace_back(reinterpret_cast<const char*>(run.keys + i * run.key_stride), 6);
                                    recnos.push_back(run.recnos[i]);
                                  }
                                  ++runs;
                                  longest = std::max(longest, size_t(run.count));
                                  return uint16_t{kBrfOk};
                                }),
            kBrfOk);
  EXPECT_EQ(keys, expected);
  for (size_t i = 0; i < keys.size(); i += 97) EXPECT_EQ(read_number(int32_t(recnos[i])).substr(0, 6), keys[i]);
  EXPECT_GT(longest, 50u) << "a leaf goes to the visit in one run";
  EXPECT_LT(runs, keys.size() / 20);

  // Stopping inside a run, in either form, ends the walk there with the
  // visit's answer; key 0's read goes on where it stood.
  std::vector<uint8_t> buf(kLength);
  uint32_t len = 0;
  brf_slct_key(access_, 0);
  ASSERT_EQ(brf_read_first(access_, buf.data(), kLength, &len), kBrfOk);
  for (const size_t stop : {size_t{1}, size_t{70}, size_t{1234}}) {
    SCOPED_TRACE(stop);
    size_t seen = 0;
    EXPECT_EQ(brf_walk_index(access_, 1, [&](const uint8_t*, int, uint32_t) { return ++seen == stop ? kBrfEnd : kBrfOk; }),
              kBrfEnd);
    EXPECT_EQ(seen, stop);
    seen = 0;
    EXPECT_EQ(brf_walk_index_runs(access_, 1,
                                  [&](const IndexEntries& run) {
                                    if (seen + size_t(run.count) < stop) {
                                      seen += size_t(run.count);
                                      return uint16_t{kBrfOk};
                                    }
                                    return uint16_t{kBrfLockFailed};
                                  }),
              kBrfLockFailed);
  }
  ASSERT_EQ(brf_read_next(access_, buf.data(), kLength, &len), kBrfOk);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), record(1));
}

TEST_F(RecordFileIndexWalk, DamageMetInsideALeafEndsTheWalkAfterTheEntriesBeforeIt) {
  open_keyed();
  for (int n = 0; n < 600; ++n) ASSERT_EQ(add(record(n)), kBrfOk);
  close();
  const std::vector<uint8_t> sound = read_bytes(key());
  // Key 1's leftmost leaf: down its first pointers from its root.
  uint32_t leaf = le32(sound, 16 + 72);
  while (le32(sound, leaf + 8) != 0) leaf = le32(sound, leaf + 8);
  ASSERT_GT(le32(sound, leaf + 4) & 0xFFFF, 10u);
  const auto entry = [&](int slot) { return leaf + 12 + size_t(slot) * kEntry; };
  struct Case {
    const char* name;
    uint16_t status;
    size_t seen;  // entries handed out before the walk ends
  };
  const Case cases[] = {
      {"slot 5's record seek names no record", kBrfDamaged, 5},
      {"slots 5 and 6 out of order", kBrfBadIndex, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> k = sound;
    if (c.status == kBrfDamaged) {
      set32(k, entry(5), le32(k, entry(5)) + 1);
    } else {
      std::swap_ranges(k.begin() + long(entry(5)), k.begin() + long(entry(5) + kEntry - 4), k.begin() + long(entry(6)));
    }
    const DamagedWalk walk = walk_with_index_bytes(k);
    EXPECT_EQ(walk.status, c.status);
    EXPECT_EQ(walk.seen, c.seen);
    EXPECT_GE(walk.reports, 1u);
    close();
  }
}

// Keys whose segments are not all ascending bytes: the walk's run checks
// their order segment by segment, so a leaf with two keys out of that order
// is damage, and a sound one is walked in the order reads give. The
// records: a region in bytes 0-1, a signed 32-bit number (some below zero)
// in bytes 2-5.
TEST_F(RecordFileIndexWalk, TypedSegmentsKeepTheirOrderAndTwoKeysOutOfItAreDamage) {
  using keyfile::kCmpBinary;
  using keyfile::kCmpBytes;
  using keyfile::kCmpDescending;
  using keyfile::kCmpUnsigned;
  struct Case {
    const char* name;
    std::vector<bt_segment> segments;  // type, length, offset
  };
  const std::vector<Case> cases = {
      {"bytes, signed integer", {{kCmpBytes, 2, 0}, {kCmpBinary, 4, 2}}},
      {"bytes, unsigned integer descending", {{kCmpBytes, 2, 0}, {kCmpBinary | kCmpUnsigned | kCmpDescending, 4, 2}}},
      {"two-byte integer, four bytes", {{kCmpBinary, 2, 0}, {kCmpBytes, 4, 2}}},
      {"bytes descending, three bytes, a byte", {{kCmpBytes | kCmpDescending, 2, 0}, {kCmpBytes, 3, 2}, {kCmpBytes, 1, 5}}},
      {"a byte's unsigned integer descending, a byte, signed integer",
       {{kCmpBinary | kCmpUnsigned | kCmpDescending, 1, 0}, {kCmpBytes, 1, 1}, {kCmpBinary, 4, 2}}},
      {"bytes, signed integer, six bytes: longer than eight", {{kCmpBytes, 2, 0}, {kCmpBinary, 4, 2}, {kCmpBytes, 6, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close();
    std::remove(dat().c_str());
    std::remove(key().c_str());
    ASSERT_EQ(open(0, kLength), kBrfNoFile);
    bt_keydef number = byte_key({{2, 4}});
    ASSERT_EQ(brf_add_key(access_, &number, true, false, nullptr, 0), kBrfNewIndex);
    bt_keydef typed;
    size_t entry = 8;  // a page's entry: record seek, key, down pointer
    for (const bt_segment& g : c.segments) {
      typed.segments[typed.segment_count++] = g;
      entry += g.length;
    }
    ASSERT_EQ(brf_add_key(access_, &typed, true, false, nullptr, 0), kBrfNewIndex);
    for (int n = 0; n < 600; ++n) {
      std::string r = record(n);
      const int32_t value = (n % 3 == 0 ? -1 : 1) * n * 7919;
      std::memcpy(r.data() + 2, &value, 4);
      ASSERT_EQ(add(r), kBrfOk);
    }
    brf_slct_key(access_, 1);
    const std::vector<std::string> read = read_all();
    ASSERT_EQ(read.size(), 600u);
    std::vector<std::string> walked;
    EXPECT_EQ(brf_walk_index(access_, 1,
                             [&](const uint8_t*, int, uint32_t recno) {
                               walked.push_back(read_number(int32_t(recno)));
                               return uint16_t{kBrfOk};
                             }),
              kBrfOk);
    EXPECT_EQ(walked, read);
    close();

    // Two neighbours of the leftmost leaf exchanged.
    std::vector<uint8_t> k = read_bytes(key());
    uint32_t leaf = le32(k, 16 + 72);
    while (le32(k, leaf + 8) != 0) leaf = le32(k, leaf + 8);
    const size_t fifth = leaf + 12 + 5 * entry;
    std::swap_ranges(k.begin() + long(fifth), k.begin() + long(fifth + entry - 4), k.begin() + long(fifth + entry));
    const DamagedWalk walk = walk_with_index_bytes(k);
    EXPECT_EQ(walk.status, kBrfBadIndex);
    EXPECT_EQ(walk.seen, 6u);
  }
}

}  // namespace
}  // namespace vorn::test
