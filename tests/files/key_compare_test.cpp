// Key comparison in every compare type and order, partial keys, the moving
// of keys between record and key form, and the access-block key routines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "files/keys/key_compare.h"
#include "key_test_fixture.h"

namespace vorn::test {
namespace {

class KeyCompare : public ::testing::Test {
 protected:
  // In the constructor, so that members of derived fixtures find the pools.
  KeyCompare() { fresh_engine(); }
};

int compare(const uint8_t* a, bool a_key, const uint8_t* b, bool b_key, const std::vector<CompareSegment>& segs,
            uint8_t partial = 0) {
  const CompareBlock blk = compare_block(const_cast<uint8_t*>(a), a_key, b, b_key, partial, segs.data(),
                                         static_cast<uint32_t>(segs.size()));
  return fm_cmp(&blk);
}

// A record of 16 bytes of filler with value at offset 5.
std::vector<uint8_t> record_with(const std::vector<uint8_t>& value, uint8_t filler) {
  std::vector<uint8_t> rec(16, filler);
  std::copy(value.begin(), value.end(), rec.begin() + 5);
  return rec;
}

TEST_F(KeyCompare, EveryTypeInBothOrdersAndForms) {
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<uint8_t> a, b;
    int ascending;  // the order of a against b under "+"
  };
  const Case cases[] = {
      {"u8 less", kPartU8, {0x01}, {0x02}, -1},
      {"u8 high byte is large", kPartU8, {0xFF}, {0x01}, 1},
      {"u16 little-endian", kPartU16, {0x00, 0x01}, {0xFF, 0x00}, 1},  // 256 > 255
      {"u16 equal", kPartU16, {0x34, 0x12}, {0x34, 0x12}, 0},
      {"u32 top bit unsigned", kPartU32, {0, 0, 0, 0x80}, {1, 0, 0, 0}, 1},
      {"packed positives", kPartPacked, {0x00, 0x12, 0x3C}, {0x00, 0x12, 0x4C}, -1},
      {"packed sign decides", kPartPacked, {0x00, 0x00, 0x5C}, {0x00, 0x00, 0x7D}, 1},
      {"packed negatives", kPartPacked, {0x00, 0x01, 0x2D}, {0x00, 0x01, 0x1D}, -1},
      {"i8 negative", kPartI8, {0xFF}, {0x01}, -1},
      {"i16 -5 against 3", kPartI16, {0xFB, 0xFF}, {0x03, 0x00}, -1},
      {"i32 -1 against 0", kPartI32, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, -1},
      {"i32 equal", kPartI32, {0x10, 0x20, 0x30, 0x40}, {0x10, 0x20, 0x30, 0x40}, 0},
      {"bytes", kPartBytes, bytes_of("ABC"), bytes_of("ABD"), -1},
      {"bytes unsigned", kPartBytes, {0x80}, {0x7F}, 1},
  };
  for (const Case& c : cases) {
    for (uint8_t order : {uint8_t('+'), uint8_t('-'), uint8_t(' ')}) {
      const int expected = order == '+' ? c.ascending : -c.ascending;
      const std::vector<CompareSegment> key_segs{{5, static_cast<uint16_t>(c.a.size()), c.type, order}};
      const auto ra = record_with(c.a, 0x11), rb = record_with(c.b, 0x99);
      EXPECT_EQ(compare(c.a.data(), true, c.b.data(), true, key_segs), expected) << c.what << " key/key " << order;
      EXPECT_EQ(compare(ra.data(), false, rb.data(), false, key_segs), expected) << c.what << " rec/rec " << order;
      EXPECT_EQ(compare(ra.data(), false, c.b.data(), true, key_segs), expected) << c.what << " rec/key " << order;
      EXPECT_EQ(compare(c.a.data(), true, rb.data(), false, key_segs), expected) << c.what << " key/rec " << order;
    }
  }
}

TEST_F(KeyCompare, SegmentsInTableOrderWithKeyFormPositions) {
  // Record: name at 6 (3 bytes), then a descending i16 at 0. In key form the
  // i16 follows the name. The first difference in table order decides.
  const std::vector<CompareSegment> segs{{6, 3, kPartBytes, '+'}, {0, 2, kPartI16, '-'}};
  struct Case {
    const char* name_a;
    int16_t num_a;
    const char* name_b;
    int16_t num_b;
    int expected;
  };
  const Case cases[] = {
      {"ABC", -5, "ABC", 3, 1},  // descending: -5 sorts after 3
      {"ABC", 3, "ABC", -5, -1},
      {"ABB", -5, "ABC", 3, -1},
      {"ABC", 7, "ABC", 7, 0},
  };
  for (const Case& c : cases) {
    uint8_t rec[10] = {}, key[5];
    put_i16(rec, 0, c.num_a);
    std::memcpy(rec + 6, c.name_a, 3);
    std::memcpy(key, c.name_b, 3);
    put_i16(key, 3, c.num_b);
    EXPECT_EQ(compare(rec, false, key, true, segs), c.expected) << c.name_a << c.num_a;
  }
}

TEST_F(KeyCompare, PartialKeys) {
  // Key form: bytes(3) i32(4) packed(3) bytes(2) = 12 bytes.
  const std::vector<CompareSegment> segs{
      {0, 3, kPartBytes, '+'}, {3, 4, kPartI32, '+'}, {7, 3, kPartPacked, '+'}, {10, 2, kPartBytes, '+'}};
  const std::vector<uint8_t> base{'A', 'B', 'C', 1, 0, 0, 0, 0x01, 0x23, 0x4C, 'X', 'Y'};
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    uint8_t partial;
    int expected;
  };
  const Case cases[] = {
      {"difference beyond a partial inside the first segment", 2, 'D', 2, 0},
      {"difference inside the partial", 1, 'C', 2, 1},
      {"integer cut by the partial is compared whole", 6, 0x01, 4, 1},
      {"integer beyond the partial takes no part", 6, 0x01, 3, 0},
      {"packed cut after two bytes: the third takes no part", 9, 0x9C, 9, 0},
      {"packed cut: the second byte is read with its sign nibble", 8, 0x24, 9, 1},
      {"packed cut: a negative nibble in the cut value", 8, 0x2D, 9, -1},
      {"bytes cut by the partial", 11, 'Z', 11, 0},
      {"whole key", 11, 'Z', 0, 1},
      {"partial beyond the key", 11, 'Z', 200, 1},
  };
  for (const Case& c : cases) {
    auto other = base;
    other[c.at] = c.value;
    // Exact-size copies: a comparison that read past its bytes would show.
    auto a = std::make_unique<uint8_t[]>(12), b = std::make_unique<uint8_t[]>(12);
    std::memcpy(a.get(), other.data(), 12);
    std::memcpy(b.get(), base.data(), 12);
    EXPECT_EQ(compare(a.get(), true, b.get(), true, segs, c.partial), c.expected) << c.what;
  }
}

TEST_F(KeyCompare, IntegerSegmentsShorterThanTheirTypeReadOnlyTheirBytes) {
  // A 3-byte unsigned binary maps to a 32-bit part; the key buffer ends with it.
  const std::vector<CompareSegment> segs{{0, 3, kPartU32, '+'}};
  auto a = std::make_unique<uint8_t[]>(3), b = std::make_unique<uint8_t[]>(3);
  const uint8_t va[3] = {0x00, 0x00, 0x01}, vb[3] = {0xFF, 0xFF, 0x00};
  std::memcpy(a.get(), va, 3);
  std::memcpy(b.get(), vb, 3);
  EXPECT_EQ(compare(a.get(), true, b.get(), true, segs), 1);
  const std::vector<CompareSegment> signed_segs{{0, 3, kPartI32, '+'}};
  const uint8_t neg[3] = {0xFF, 0xFF, 0xFF};  // -1 over three bytes
  std::memcpy(a.get(), neg, 3);
  std::memcpy(b.get(), va, 3);
  EXPECT_EQ(compare(a.get(), true, b.get(), true, signed_segs), -1);
}

TEST_F(KeyCompare, UnsignedBinarySegmentsCompareUnsigned) {
  // kdb type 8 is unsigned binary. The comparison here orders it unsigned;
  // the native index (its index definitions give type 8 its signed integer
  // comparison) orders the same bytes as a signed 136 segment does.
  KeyedFile file({{0, '+', 0, {seg(0, 4, kSegBinary)}}, {1, '+', 0, {seg(4, 1, kSegBinary)}},
                  {2, '+', 0, {seg(0, 4, 136)}}, {3, '+', 0, {seg(4, 1, 136)}}});
  ASSERT_EQ(file.status(), 0u);
  uint8_t high[5], low[5];
  put_u32(high, 0, 0xFFFFFFF0u);  // -16 when read signed
  high[4] = 0x90;                 // -112 when read signed
  put_u32(low, 0, 1);
  low[4] = 0x01;
  auto cmp_key = [&](uint8_t k) {
    const FileKey key = file.key(k);
    return compare(high, false, low, false, {key.parts->parts, key.parts->parts + key.parts->count});
  };
  EXPECT_EQ(cmp_key(0), 1) << "4-byte unsigned: 0xFFFFFFF0 after 1";
  EXPECT_EQ(cmp_key(1), 1) << "1-byte unsigned: 0x90 after 1";
  EXPECT_EQ(cmp_key(2), -1) << "the native index's order: signed";
  EXPECT_EQ(cmp_key(3), -1);
}

TEST_F(KeyCompare, UnknownCompareTypeIsAnInternalError) {
  CapturedReports reports;
  const uint8_t a[2] = {1, 2}, b[2] = {1, 3};
  EXPECT_EQ(compare(a, true, b, true, {{0, 2, 9, '+'}}), 0);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_NE(reports.all()[0].text.find("CMP_TYPE"), std::string::npos);
}

TEST_F(KeyCompare, TransfersBetweenRecordAndKeyForm) {
  const std::vector<CompareSegment> segs{{8, 2, kPartBytes, '+'}, {1, 3, kPartBytes, '+'}, {12, 2, kPartU16, '+'}};
  const std::vector<uint8_t> record = bytes_of("abcdefghijklmnop");
  auto xfer = [&](uint8_t* to, bool to_key, const uint8_t* from, bool from_key, uint8_t partial) {
    const CompareBlock blk =
        compare_block(to, to_key, from, from_key, partial, segs.data(), static_cast<uint32_t>(segs.size()));
    return fm_xfer_segs(&blk);
  };
  struct Case {
    uint8_t partial;
    std::string key;  // what the gather leaves in a key buffer of dots
    uint32_t left;
  };
  const Case cases[] = {
      {0, "ijbcdmn", 0},
      {4, "ijbc...", 0},  // stops inside the second segment
      {2, "ij.....", 0},  // stops at a segment's end
      {9, "ijbcdmn", 2},  // beyond the key: what is left comes back
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key(7, '.');
    EXPECT_EQ(xfer(key.data(), true, record.data(), false, c.partial), c.left) << int(c.partial);
    EXPECT_EQ(std::string(key.begin(), key.end()), c.key) << int(c.partial);
    // Scatter back into a blank record: the key's bytes land at their offsets.
    std::vector<uint8_t> back(16, '_');
    xfer(back.data(), false, key.data(), true, c.partial);
    std::vector<uint8_t> again(7, '.');
    xfer(again.data(), true, back.data(), false, c.partial);
    EXPECT_EQ(again, key) << "round trip " << int(c.partial);
  }
  // Record to record: segment by segment at the same offsets.
  std::vector<uint8_t> copy(16, '_');
  xfer(copy.data(), false, record.data(), false, 0);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), "_bcd____ij__mn__");
  // Key to key: one copy of the partial length, never more than the key.
  auto to = std::make_unique<uint8_t[]>(7);
  const auto from = bytes_of("1234567");
  std::memset(to.get(), '.', 7);
  xfer(to.get(), true, from.data(), true, 3);
  EXPECT_EQ(std::string(to.get(), to.get() + 7), "123....");
  xfer(to.get(), true, from.data(), true, 250);
  EXPECT_EQ(std::string(to.get(), to.get() + 7), "1234567");
}

TEST_F(KeyCompare, KeyPositionOfARecordByte) {
  const std::vector<CompareSegment> segs{{20, 3, kPartBytes, '+'}, {2, 8, kPartBytes, '+'}};
  uint8_t rec[32];
  struct Case {
    size_t byte;
    uint32_t pos;
  };
  const Case cases[] = {{20, 1}, {22, 3}, {5, 7}, {9, 11}, {10, 11}, {0, 11}, {31, 11}};
  for (const Case& c : cases)
    EXPECT_EQ(fm_key_pos(rec, rec + c.byte, 2, segs.data()), c.pos) << "byte " << c.byte;
  EXPECT_EQ(fm_key_pos(rec, rec + 5, 0, segs.data()), 0u);
}

class AccessKeys : public KeyCompare {
 protected:
  // Key 0: name (4 chars at 10) and number (u16 at 2); 6 bytes in key form.
  KeyedFile file{{{0, '+', 0, {seg(10, 4), seg(2, 2, kSegBinary)}}}};
  std::vector<uint8_t> record = bytes_of("..\x07\x01......WXYZ..");
  uint8_t key[6] = {};
  KeyAccess access() {
    KeyAccess a;
    a.file_keys = &file.keys();
    a.record = record.data();
    a.key = key;
    a.key_length = 6;
    return a;
  }
};

TEST_F(AccessKeys, CompressAndUncompressRoundTrip) {
  KeyAccess a = access();
  EXPECT_EQ(fm_cmprs(a), 6u);
  EXPECT_EQ(std::string(key, key + 6), "WXYZ\x07\x01");
  EXPECT_EQ(fm_key_cmp(a), 0);
  key[5] = 0x02;  // a larger number
  EXPECT_EQ(fm_key_cmp(a), -1);
  std::vector<uint8_t> blank(record.size(), '.');
  a.record = blank.data();
  fm_uncmprs(a);
  EXPECT_EQ(std::string(blank.begin(), blank.end()), std::string("..\x07\x02......WXYZ..", 16));

  // A partial key: the leading bytes only, both ways.
  std::memset(key, '#', 6);
  a.record = record.data();
  a.key_length = 3;
  EXPECT_EQ(fm_cmprs(a), 3u);
  EXPECT_EQ(std::string(key, key + 6), "WXY###");
  record[13] = 'Q';  // beyond the partial key
  EXPECT_EQ(fm_key_cmp(a), 0);
  // Key length 0 stands for the whole key.
  a.key_length = 0;
  EXPECT_EQ(fm_cmprs(a), 6u);
  EXPECT_EQ(std::string(key, key + 4), "WXYQ");
}

TEST_F(AccessKeys, LengthOfAKeyWithoutKeyBuffer) {
  KeyAccess a = access();
  a.key = nullptr;
  EXPECT_EQ(fm_cmprs(a), 6u);
  a.partial_key_end = record.data() + 11;  // the second byte of the name
  EXPECT_EQ(fm_cmprs(a), 2u);
  a.partial_key_end = record.data() + 3;  // the number's second byte
  EXPECT_EQ(fm_cmprs(a), 6u);
}

TEST_F(AccessKeys, MissingStreamOrKeyIsAnInternalError) {
  CapturedReports reports;
  KeyAccess a = access();
  a.file_keys = nullptr;
  EXPECT_EQ(fm_key_cmp(a), 0);
  EXPECT_EQ(fm_cmprs(a), 0u);
  fm_uncmprs(a);
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"fm_key_cmp() - missing current stream",
                                                       "fm_cmprs() - missing current stream",
                                                       "fm_uncmprs() - missing current stream"}));
  reports.clear();
  a = access();
  a.key_number = 4;
  EXPECT_EQ(fm_key_cmp(a), 0);
  EXPECT_EQ(reports.count(), 1u);
}

}  // namespace
}  // namespace vorn::test
