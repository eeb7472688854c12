// Splits, shedding, merges and root collapse, page reuse, the searches'
// edge cases and partial keys, on 20-byte keys (m = 72).
#include <cstdlib>
#include <cstring>

#include "btree_fixture.h"
#include "key_file_checker.h"

namespace vorn::test {
namespace {

uint32_t u32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
int count_at(const std::vector<uint8_t>& f, uint32_t page) { return f[page + 4] | f[page + 5] << 8; }
int age_at(const std::vector<uint8_t>& f, uint32_t page) { return f[page + 6] | f[page + 7] << 8; }
uint32_t down_at(const std::vector<uint8_t>& f, uint32_t page, int i) { return u32(f, page + 8 + size_t(i) * 28); }

int order20(const uint8_t* x, const uint8_t* y) {
  const int c = std::memcmp(x, y, 16);
  if (c) return c;
  int32_t a, b;
  std::memcpy(&a, x + 16, 4);
  std::memcpy(&b, y + 16, 4);
  return a < b ? -1 : a > b;
}

class IndexShapes : public TwentyByteIndex {
 protected:
  uint16_t find(int op, uint32_t n, int length = 20) {
    return bt_find_rec(access_, op, twenty_byte_record(n).data(), length, true);
  }
  KeyFileReport check() {
    KeyFileReport r = check_key_file(path_, 0, order20);
    EXPECT_EQ(r.error, "");
    return r;
  }
};

TEST_F(IndexShapes, TheSeventySecondKeySplitsTheRootIntoThirtySixAndThirtyFive) {
  for (uint32_t n = 0; n < 71; ++n) ASSERT_EQ(add(n), kBtOk);
  EXPECT_EQ(check().depth, 1);
  ASSERT_EQ(add(71), kBtOk);
  const KeyFileReport r = check();
  const std::vector<uint8_t> f = file_bytes();
  ASSERT_EQ(r.depth, 2);
  EXPECT_EQ(count_at(f, r.root), 1);
  EXPECT_EQ(count_at(f, down_at(f, r.root, 0)), 36);
  EXPECT_EQ(count_at(f, down_at(f, r.root, 1)), 35);
  EXPECT_EQ(r.entries.size(), 72u);
}

TEST_F(IndexShapes, AFullLastChildShedsFifteenKeysToALeftSiblingOfForty) {
  for (uint32_t n = 0; n < 72; ++n) ASSERT_EQ(add(n * 10), kBtOk);  // 36 | 360 | 35
  for (uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(add(n), kBtOk);       // left: 40
  for (uint32_t n = 711; n < 711 + 36; ++n) ASSERT_EQ(add(n), kBtOk);
  std::vector<uint8_t> f = file_bytes();
  const uint32_t root = u32(f, 16);
  ASSERT_EQ(count_at(f, down_at(f, root, 1)), 71);
  const uint32_t end_before = u32(f, 8);
  ASSERT_EQ(add(747), kBtOk);  // the right leaf reaches 72
  f = file_bytes();
  EXPECT_EQ(u32(f, 8), end_before);  // no new page
  EXPECT_EQ(count_at(f, root), 1);
  EXPECT_EQ(count_at(f, down_at(f, root, 0)), 55);
  EXPECT_EQ(count_at(f, down_at(f, root, 1)), 57);
  check();
}

TEST_F(IndexShapes, DeletingToOneChildCollapsesTheRootAndFreedPagesAreReused) {
  for (uint32_t n = 0; n < 400; ++n) ASSERT_EQ(add(n), kBtOk);
  const KeyFileReport full = check();
  ASSERT_EQ(full.depth, 2);
  const uint32_t old_root = full.root;
  for (uint32_t n = 0; n < 380; ++n) ASSERT_EQ(del(n), kBtOk);
  const KeyFileReport small = check();
  EXPECT_EQ(small.depth, 1);
  EXPECT_NE(small.root, old_root);
  ASSERT_FALSE(small.free_pages.empty());
  EXPECT_EQ(small.free_pages.front(), old_root);  // freed last, first in the list
  EXPECT_EQ(small.entries.size(), 20u);
  EXPECT_EQ(u32(file_bytes(), 0 + 4), old_root);

  // The first new page is the list's head, and it keeps counting its age (a
  // reader that buffered it in its earlier life must see it as changed).
  const int freed_age = age_at(file_bytes(), old_root);
  bt_keydef second = keydef({{1, 8, 0}});
  ASSERT_EQ(bt_add_keydef(access_, &second, true), kBtNewIndex);
  EXPECT_EQ(u32(file_bytes(), 16 + 72), old_root);
  EXPECT_EQ(age_at(file_bytes(), old_root), freed_age + 2);  // written new, then as root
  bt_slct_key(access_, 0);

  // New pages come from the free list; the file grows only once it is empty.
  const size_t free_before = small.free_pages.size() - 1;
  for (uint32_t n = 0; n < 300; ++n) ASSERT_EQ(add(n), kBtOk);
  const KeyFileReport again = check();
  EXPECT_EQ(again.end_of_file, small.end_of_file);
  EXPECT_LT(again.free_pages.size(), free_before);
  EXPECT_EQ(again.entries.size(), 320u);
}

TEST_F(IndexShapes, SearchEdgesAnswerTheRightStatuses) {
  EXPECT_EQ(find(kBtOpEqual, 5), kBtNotFound);  // empty index
  EXPECT_EQ(find(kBtOpGreater, 5), kBtEnd);
  EXPECT_EQ(find(kBtOpGreaterEqual, 5), kBtEnd);
  EXPECT_EQ(bt_first(access_), kBtEnd);
  EXPECT_EQ(bt_next(access_), kBtEnd);
  for (uint32_t n = 0; n < 300; ++n) ASSERT_EQ(add(2 * n), kBtOk);
  struct Case {
    int op;
    uint32_t n;
    uint16_t status;
    int64_t record;  // -1: no check
  } cases[] = {
      {kBtOpEqual, 100, kBtOk, 512 + 100},       {kBtOpEqual, 101, kBtNotFound, -1},
      {kBtOpGreaterEqual, 101, kBtOk, 512 + 102}, {kBtOpGreaterEqual, 100, kBtOk, 512 + 100},
      {kBtOpGreater, 100, kBtOk, 512 + 102},     {kBtOpGreater, 101, kBtOk, 512 + 102},
      {kBtOpEqual, 999, kBtNotFound, -1},        {kBtOpGreater, 999, kBtEnd, -1},
      {kBtOpGreater, 598, kBtNotFound, -1},      {kBtOpGreaterEqual, 598, kBtOk, 512 + 598},
      {0, 4, kBtOk, 512 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + " key " + std::to_string(c.n));
    EXPECT_EQ(find(c.op, c.n), c.status);
    if (c.record >= 0) {
      EXPECT_EQ(access_->cur_rec, c.record);
    }
  }
  // Stepping from the first key visits every key once, in order.
  ASSERT_EQ(bt_first(access_), kBtOk);
  for (uint32_t n = 1; n < 300; ++n) {
    ASSERT_EQ(bt_next(access_), kBtOk);
    ASSERT_EQ(access_->cur_rec, 512 + 2 * n);
  }
  EXPECT_EQ(bt_next(access_), kBtEnd);
}

TEST_F(IndexShapes, APartialKeyFindsTheFirstEqualKeyAcrossPages) {
  // 250 keys share their first segment: they span several pages.
  for (uint32_t n = 0; n < 250; ++n) {
    std::vector<uint8_t> r = twenty_byte_record(n);
    std::memcpy(r.data(), "SAME-FIRST-SEGMT", 16);
    ASSERT_EQ(bt_add(access_, r.data(), 10000 + n), kBtOk);
  }
  for (uint32_t n = 0; n < 100; ++n) ASSERT_EQ(add(n), kBtOk);  // "K..." sorts before "S..."
  ASSERT_GE(check().depth, 2);
  std::vector<uint8_t> key(20, 0);
  std::memcpy(key.data(), "SAME-FIRST-SEGMT", 16);
  ASSERT_EQ(bt_find_rec(access_, kBtOpEqual, key.data(), 16, true), kBtOk);
  EXPECT_EQ(access_->cur_rec, 10000);
  // Nothing after the equal keys: an equal key was met, so "not found".
  ASSERT_EQ(bt_find_rec(access_, kBtOpGreater, key.data(), 16, true), kBtNotFound);
  ASSERT_EQ(bt_find_rec(access_, kBtOpGreaterEqual, key.data(), 16, true), kBtOk);
  EXPECT_EQ(access_->cur_rec, 10000);
}

TEST_F(IndexShapes, AKeyCutInsideASegmentIsALeadingPartUnlessPartSegIsSet) {
  for (uint32_t n = 0; n < 100; ++n) ASSERT_EQ(add(n), kBtOk);
  // "K00000042......." cut after 5 bytes: "K0000", which the keys of 0 to
  // 99 begin with; an equal search finds the first of them.
  EXPECT_EQ(find(kBtOpEqual, 42, 5), kBtOk);
  EXPECT_EQ(access_->cur_rec, 512);
  EXPECT_EQ(bt_next(access_), kBtOk);
  EXPECT_EQ(access_->cur_rec, 512 + 1);
  EXPECT_EQ(find(kBtOpGreaterEqual, 42, 5), kBtOk);
  EXPECT_EQ(access_->cur_rec, 512);
  // "K9000000" begins no key.
  std::vector<uint8_t> nine = twenty_byte_record(0);
  nine[1] = '9';
  EXPECT_EQ(bt_find_rec(access_, kBtOpEqual, nine.data(), 8, true), kBtNotFound);

  setenv("VORN_PART_SEG", "1", 1);
  bt_init();
  EXPECT_EQ(find(kBtOpEqual, 42, 5), kBtOk);  // the whole first segment taken
  EXPECT_EQ(access_->cur_rec, 512 + 42);
  unsetenv("VORN_PART_SEG");
  bt_init();

  uint8_t built[256];
  EXPECT_EQ(bt_mkkey(file_, 0, twenty_byte_record(42).data(), 16, built, true), 1);
  EXPECT_EQ(bt_mkkey(file_, 0, twenty_byte_record(42).data(), 17, built, true), 2);
  EXPECT_EQ(built[16], 42);
  EXPECT_EQ(built[17], 0);  // zero-filled past the given length
}

// Whether a record carries a key is what building its key (the record
// zero-padded past its end) and comparing would say: records of every
// length up to past the last segment, keys built from them or differing in
// one byte, also in a byte a short record does not reach.
TEST_F(KeyFileTest, ARecordHasTheKeyItsBuiltKeyWouldEqual) {
  ASSERT_EQ(open(), kBtNoFile);
  // Out of record order, one binary segment, a gap between segments.
  bt_keydef k = keydef({{keyfile::kCmpBytes, 4, 10}, {keyfile::kCmpBinary, 2, 2}, {keyfile::kCmpBytes, 6, 30}});
  ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex);
  const int key_length = 12;
  uint64_t dice = 7;
  auto roll = [&](int n) {
    dice = dice * 6364136223846793005ULL + 1442695040888963407ULL;
    return int((dice >> 33) % uint64_t(n));
  };
  for (int round = 0; round < 2000; ++round) {
    const uint32_t length = uint32_t(roll(40));
    std::vector<uint8_t> padded(64, 0);
    for (uint32_t i = 0; i < length; ++i) padded[i] = uint8_t(roll(3));  // few values: equal keys are common
    uint8_t key[256] = {};
    ASSERT_EQ(bt_mkkey(file_, 0, padded.data(), kBtWholeRecord, key, false), 3);
    if (roll(2)) key[roll(key_length)] ^= uint8_t(1 + roll(2));
    uint8_t built[256] = {};
    bt_mkkey(file_, 0, padded.data(), kBtWholeRecord, built, false);
    const bool expected = std::memcmp(built, key, key_length) == 0;
    const std::vector<uint8_t> record(padded.begin(), padded.begin() + length);  // nothing past it is read
    EXPECT_EQ(bt_record_has_key(file_, 0, record.data(), length, key), expected)
        << "round " << round << ", record of " << length << " bytes";
  }
  uint8_t key[256] = {};
  EXPECT_FALSE(bt_record_has_key(file_, 1, key, 0, key)) << "no such index";
}

// Two records with the same bytes under every segment give the same key, so
// a rewrite can leave such an index alone: a byte changed under a segment
// (first, middle or last byte, in each segment) says "not the same", a
// byte in a gap or past the segments does not; whenever it says "same" the
// built keys are equal. An index the file does not define is never "same".
TEST_F(KeyFileTest, RecordsWithTheSameSegmentBytesGiveTheSameKey) {
  ASSERT_EQ(open(), kBtNoFile);
  // Out of record order, a gap between segments, bytes past the last.
  bt_keydef k = keydef({{keyfile::kCmpBytes, 4, 10}, {keyfile::kCmpBinary, 2, 2}, {keyfile::kCmpBytes, 6, 30}});
  ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex);
  struct Case {
    int changed_byte;
    bool same;
  };
  const Case cases[] = {{0, true},   {1, true},   {2, false},  {3, false},  {4, true},  {9, true},
                        {10, false}, {13, false}, {14, true},  {29, true},  {30, false}, {33, false},
                        {35, false}, {36, true},  {63, true}};
  std::vector<uint8_t> base(64);
  for (size_t i = 0; i < base.size(); ++i) base[i] = uint8_t(0x20 + i);
  for (const Case& c : cases) {
    std::vector<uint8_t> other = base;
    other[c.changed_byte] ^= 0x01;
    EXPECT_EQ(bt_same_key_bytes(file_, 0, base.data(), other.data()), c.same) << "byte " << c.changed_byte;
    uint8_t a[256] = {}, b[256] = {};
    bt_mkkey(file_, 0, base.data(), kBtWholeRecord, a, false);
    bt_mkkey(file_, 0, other.data(), kBtWholeRecord, b, false);
    EXPECT_EQ(std::memcmp(a, b, 12) == 0, c.same) << "byte " << c.changed_byte;
  }
  EXPECT_FALSE(bt_same_key_bytes(file_, 1, base.data(), base.data())) << "no such index";
}

// Whole keys of byte segments in ascending order compare as their bytes
// (unsigned, first byte first) in one pass; partial keys and keys with a
// descending segment still compare segment by segment. Keys of 13 bytes
// differing in one byte, on either side of the eight-byte words, with bytes
// above 0x7F, against memcmp's order.
TEST_F(KeyFileTest, WholeByteKeysCompareAsTheirBytesAndOtherKeysBySegment) {
  ASSERT_EQ(open(), kBtNoFile);
  bt_keydef plain = keydef({{keyfile::kCmpBytes, 5, 0}, {keyfile::kCmpBytes, 8, 5}});
  ASSERT_EQ(bt_add_keydef(access_, &plain, true), kBtNewIndex);
  bt_keydef down = keydef({{keyfile::kCmpBytes, 5, 0}, {keyfile::kCmpBytes | keyfile::kCmpDescending, 8, 5}});
  ASSERT_EQ(bt_add_keydef(access_, &down, true), kBtNewIndex);
  auto sign = [](int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; };
  const uint8_t values[][2] = {{0x00, 0x01}, {0x7F, 0x80}, {0x80, 0xFF}, {0x41, 0x41}};
  for (int at = 0; at < 13; ++at) {
    for (const auto& v : values) {
      uint8_t x[256] = {}, y[256] = {};
      for (int i = 0; i < 13; ++i) x[i] = y[i] = uint8_t(0x30 + i);
      x[at] = v[0];
      y[at] = v[1];
      const int bytes = sign(std::memcmp(x, y, 13));
      EXPECT_EQ(sign(bkeycmp(file_, plain.number, x, y, 2)), bytes) << "byte " << at;
      EXPECT_EQ(sign(bkeycmp(file_, plain.number, y, x, 2)), -bytes) << "byte " << at;
      EXPECT_EQ(sign(bkeycmp(file_, plain.number, x, y, 1)), at < 5 ? bytes : 0) << "byte " << at;
      EXPECT_EQ(sign(bkeycmp(file_, down.number, x, y, 2)), at < 5 ? bytes : -bytes) << "byte " << at;
    }
  }
}

TEST_F(IndexShapes, ABinarySegmentOfAnOddLengthIsReported) {
  bt_keydef odd = keydef({{2, 3, 0}});
  ASSERT_EQ(bt_add_keydef(access_, &odd, true), kBtNewIndex);
  CapturedReports reports;
  const uint8_t a[3] = {1, 2, 3}, b[3] = {3, 2, 1};
  EXPECT_EQ(bkeycmp(file_, odd.number, a, b, 1), 0);
  EXPECT_TRUE(reports.contains("bt.c bkeycmp, invalid switch case"));
}

TEST_F(IndexShapes, AFreedAccessIsRefused) {
  uint16_t st = 0;
  bt_access* other = baccess(&st, file_, 7);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->flags, kBtInUse | 7);
  EXPECT_EQ(bt_free_access(other), 0);
  EXPECT_FALSE(bt_close(file_));  // access_ is still open
  bt_access idle;
  idle.file = file_;
  EXPECT_EQ(bt_free_access(&idle), -1);
  EXPECT_EQ(bt_first(&idle), kBtNotInUse);
}

}  // namespace
}  // namespace vorn::test
