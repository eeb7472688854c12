// The key section of a physical file block: normalised key copies, driver key
// parts and their merging, the key-number table, the minimum record length.
#include <gtest/gtest.h>

#include "files/keys/key_structures.h"
#include "key_test_fixture.h"

namespace vorn::test {
namespace {

// GoogleTest builds a new fixture for each test, so each one starts from its own fresh_engine call
// and pool block counts don't depend on test order.
class KeyStructures : public ::testing::Test {
 protected:
  KeyStructures() { fresh_engine(); }
};

TEST_F(KeyStructures, SegmentTypeMapsToDriverPartTypeAndOrder) {
  struct Case {
    uint8_t seg_type, length, seg_order, key_order;
    uint8_t part_type, part_order;
  };
  // The segment and key orders combine like signs: equal ones give '+', different ones '-'. A
  // blank segment order also forces a byte compare, so the 4-byte binary with a blank order is
  // expected as kPartBytes, not kPartU32.
  const Case cases[] = {
      {kSegChars, 5, '+', '+', kPartBytes, '+'},
      {2, 5, '-', '+', kPartBytes, '-'},               // any bit of 0x3: bytes
      {kSegBinary, 4, ' ', '+', kPartBytes, ' '},       // blank order: bytes
      {4, 5, '+', '+', kPartPacked, '+'},              // bit 0x4: packed
      {12, 9, '+', '+', kPartPacked, '+'},
      {kSegBinary, 1, '+', '+', kPartBytes, '+'},      // unsigned byte compares as a byte
      {kSegBinary, 2, '+', '+', kPartU16, '+'},
      {kSegBinary, 4, '+', '+', kPartU32, '+'},
      {kSegBinary, 3, '+', '+', kPartU32, '+'},        // any other length: 32-bit
      {136, 1, '+', '+', kPartI8, '+'},
      {136, 2, '+', '+', kPartI16, '+'},
      {136, 4, '+', '+', kPartI32, '+'},
      {kSegChars, 5, '+', ' ', kPartBytes, '+'},       // a blank key order keeps the segment's
      {kSegChars, 5, '+', '-', kPartBytes, '-'},       // a descending key turns each segment
      {kSegChars, 5, '-', '-', kPartBytes, '+'},
      {kSegBinary, 4, ' ', '-', kPartBytes, '-'},
  };
  for (const Case& c : cases) {
    kdb key;
    key.order = c.key_order;
    key_seg s = seg(7, c.length, c.seg_type, c.seg_order);
    CompareSegment part;
    // This calls the mapping directly, without the section builder, so a blank segment order has
    // not yet been replaced by the key's. That is why blank under a '-' key gives '-' here but '+'
    // in the descending key test below.
    fm_key_seg_type(key, s, part);
    EXPECT_EQ(part, (CompareSegment{7, c.length, c.part_type, c.part_order}))
        << "type " << int(c.seg_type) << " length " << int(c.length) << " order '" << char(c.seg_order)
        << "' key order '" << char(c.key_order) << "'";
  }
}

TEST_F(KeyStructures, NeighbouringCharacterPartsOfOneOrderMerge) {
  struct Case {
    const char* what;
    std::vector<key_seg> segs;
    std::vector<CompareSegment> parts;
  };
  // Parts merge only if both are byte parts, have the same order, and the second starts where the
  // first ends. Offset 0 length 3 followed by offset 3 length 5 gives one part of length 8; with
  // the second at offset 4 they stay apart.
  const Case cases[] = {
      {"two adjacent character segments",
       {seg(0, 3), seg(3, 5)},
       {{0, 8, kPartBytes, '+'}}},
      {"three adjacent, the middle with the key's (blank) order",
       {seg(0, 3), seg(3, 2, kSegChars, ' '), seg(5, 1)},
       {{0, 6, kPartBytes, '+'}}},
      {"character then adjacent 4-byte binary",
       {seg(0, 3), seg(3, 4, kSegBinary)},
       {{0, 3, kPartBytes, '+'}, {3, 4, kPartU32, '+'}}},
      {"a gap between them",
       {seg(0, 3), seg(4, 2)},
       {{0, 3, kPartBytes, '+'}, {4, 2, kPartBytes, '+'}}},
      {"out of record order",
       {seg(3, 2), seg(0, 3)},
       {{3, 2, kPartBytes, '+'}, {0, 3, kPartBytes, '+'}}},
      {"adjacent with different orders",
       {seg(0, 3), seg(3, 2, kSegChars, '-')},
       {{0, 3, kPartBytes, '+'}, {3, 2, kPartBytes, '-'}}},
      {"1-byte unsigned binaries are byte parts and merge",
       {seg(0, 1, kSegBinary), seg(1, 1, kSegBinary), seg(2, 2, kSegBinary)},
       {{0, 2, kPartBytes, '+'}, {2, 2, kPartU16, '+'}}},
  };
  for (const Case& c : cases) {
    KeyedFile file({{0, '+', 0, c.segs}});
    // An ASSERT leaves the whole test, so after a failed build the remaining cases don't run and
    // parts() isn't asked for a key that was never built.
    ASSERT_EQ(file.status(), 0u) << c.what;
    EXPECT_EQ(file.parts(0), c.parts) << c.what;
  }
}

TEST_F(KeyStructures, DescendingKeyTurnsItsSegmentsRound) {
  // A blank segment first takes the key's "-" and is then turned like any
  // other: the native index definitions read the copies the same way.
  KeyedFile file({{0, '-', 0, {seg(0, 4, kSegChars, '+'), seg(4, 4, kSegBinary, '-'), seg(8, 2, kSegChars, ' ')}}});
  ASSERT_EQ(file.status(), 0u);
  EXPECT_EQ(file.parts(0), (std::vector<CompareSegment>{
                               {0, 4, kPartBytes, '-'}, {4, 4, kPartU32, '+'}, {8, 2, kPartBytes, '+'}}));
  // The stored segment copy holds the inherited '-', while its driver part above holds the turned
  // '+'. Only the part carries the final direction.
  EXPECT_EQ(file.key(0).description->segs[2].order, '-');
}

TEST_F(KeyStructures, KeyCopiesTableAndMinimumRecordLength) {
  // Key 2 is listed before key 0 and key 1 is left out, so key numbers and list positions differ.
  KeyedFile file({{2, '+', kKeyDup, {seg(10, 4), seg(30, 2, kSegBinary)}},
                  {0, '+', 0, {seg(0, 6)}, 6}});
  ASSERT_EQ(file.status(), 0u);
  const PfbKeys& k = file.keys();
  EXPECT_EQ(k.key_count, 2);
  // The furthest segment end over both keys: 10 + 4 = 14, 30 + 2 = 32 and 0 + 6 = 6, so 32.
  EXPECT_EQ(k.min_record_length, 32);
  // The table is indexed by key number and runs to the highest one, so key 2 makes three slots.
  // Each slot holds the position in the key list, or kNoKey for a gap.
  ASSERT_EQ(k.key_table_size, 3u);
  EXPECT_EQ(k.key_table[0], 1);
  EXPECT_EQ(k.key_table[1], kNoKey);
  EXPECT_EQ(k.key_table[2], 0);
  FileKey none;
  // Key 1 falls on the gap in the table and key 3 lies past its end; both must be refused.
  EXPECT_FALSE(find_file_key(k, 1, none));
  EXPECT_FALSE(find_file_key(k, 3, none));
  const FileKey key2 = file.key(2);
  // No length was declared for key 2, so this is the segment sum 4 + 2.
  EXPECT_EQ(key2.description->key_len, 6);
  EXPECT_EQ(key2.description->flags, kKeyDup);
  // The copies live in the section, not in the caller's arrays.
  EXPECT_NE(key2.description, file.description().keys);
  EXPECT_NE(key2.description->segs, file.description().keys[0].segs);
  EXPECT_EQ(file.key(0).parts->count, 1u);
}

TEST_F(KeyStructures, RefusedKeyLengths) {
  struct Case {
    const char* what;
    std::vector<KeyDef> keys;
    uint32_t status;
  };
  std::vector<key_seg> long_key;
  // The sum is one more than a byte can hold. Cut down to a byte it would become 0, which is how
  // an undeclared length looks.
  for (int i = 0; i < 4; ++i) long_key.push_back(seg(static_cast<uint16_t>(i * 64), 64));  // 256 bytes
  const Case cases[] = {
      {"declared length equal to the segments", {{0, '+', 0, {seg(0, 3), seg(3, 5)}, 8}}, 0},
      {"declared length differs", {{0, '+', 0, {seg(0, 3), seg(3, 5)}, 7}}, kFmKeyLength},
      {"second key differs", {{0, '+', 0, {seg(0, 3)}}, {1, '+', 0, {seg(3, 5)}, 9}}, kFmKeyLength},
      {"sum beyond a key length", {{0, '+', 0, long_key}}, kFmKeyLength},
  };
  for (const Case& c : cases) {
    // Counted before the build and compared while the file still exists, so a refused build has to
    // give back its own memory without help from the destructor.
    const size_t blocks = fm_test_pool()->blocks;
    KeyedFile file(c.keys);
    EXPECT_EQ(file.status(), c.status) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(file.keys().key_count, 0) << c.what;
      EXPECT_EQ(file.keys().key_parts, nullptr) << c.what;
      EXPECT_EQ(fm_test_pool()->blocks, blocks) << c.what;
    }
  }
}

TEST_F(KeyStructures, FilesWithoutKeySection) {
  // Organisation 2 without keys, and an organisation without a key bit whose
  // fdb still lists keys: neither gets keys to walk.
  KeyedFile plain({}, kOrgPlain);
  EXPECT_EQ(plain.status(), 0u);
  EXPECT_EQ(plain.keys().key_count, 0);
  EXPECT_EQ(plain.keys().min_record_length, 1);
  EXPECT_EQ(plain.keys().key_table_size, 0u);

  // Organisation 4 gets a valid key description, so the empty result can only come from the
  // organisation.
  KeyedFile odd({{0, '+', 0, {seg(0, 4)}}}, 4);
  EXPECT_EQ(key_section_size(odd.description()), 0u);
  EXPECT_EQ(odd.status(), 0u);
  EXPECT_EQ(odd.keys().key_count, 0);
  EXPECT_EQ(odd.keys().keys, nullptr);
}

TEST_F(KeyStructures, MissingSegmentsAreAnInternalError) {
  CapturedReports reports;
  kdb key;
  // Two segments are announced but the segment pointer is null.
  kd_init(key, 0, '+', 0, nullptr, 2);
  fdb fd;
  fd_init(fd, kDiskFile, 50, 0, &key, 1);
  PfbKeys out;
  uint64_t area[8];
  EXPECT_EQ(fm_bld_key_section(fd, area, sizeof area, fm_test_pool(), out), kFmKeyLength);
  EXPECT_TRUE(reports.contains("fm_bld_struct() - key descriptions missing"));
  EXPECT_EQ(out.key_count, 0);
}

TEST_F(KeyStructures, PartListsAreOneBlockFreedWithTheSection) {
  const size_t blocks = fm_test_pool()->blocks;
  {
    KeyedFile file({{0, '+', 0, {seg(0, 3)}}, {1, '+', 0, {seg(3, 4, kSegBinary)}}});
    // Two keys add a single block, so the part lists of all keys share one allocation. Leaving the
    // inner scope runs the destructor, which must bring the count back.
    EXPECT_EQ(fm_test_pool()->blocks, blocks + 1);
  }
  EXPECT_EQ(fm_test_pool()->blocks, blocks);
}

}  // namespace
}  // namespace vorn::test
