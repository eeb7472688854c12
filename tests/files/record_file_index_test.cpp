// Indexes defined on files that already hold records.
#include <cstring>

#include "key_file_checker.h"
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

// Checks indexes that are created by brf_add_key, in most cases after records have been added or
// deleted. The tests add records by number, define a key, then compare lookups, ordered reads and
// the key file's own entries with what the live records should give. The tests depend on the
// status: kBrfNewIndex means the index was built by this call, kBrfOk that the definition was
// already there.
class RecordFileIndex : public RecordFileTest {
 protected:
  // The first 7 bytes of a numbered record, which match the {0, 7} key. It can stand in for a
  // whole record in find only because that key starts at offset 0.
  static std::vector<uint8_t> key_of(int n) {
    std::vector<uint8_t> k = numbered(n);
    k.resize(7);
    return k;
  }
};

TEST_F(RecordFileIndex, AnIndexAddedToAFileOf10000RecordsFindsEveryRecord) {
  constexpr int kRecords = 10000;
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  for (int n = 0; n < kRecords; ++n) ASSERT_EQ(add(access_, numbered(n)), kBrfOk) << n;
  // Every tenth goes again: deleted records stay out of the new index.
  for (int n = 5; n < kRecords; n += 10) {
    // Records are numbered in the order they were added, so record n holds numbered(n).
    std::string held;
    ASSERT_EQ(hold(n, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  }
  bt_keydef k = byte_key({{0, 7}});
  ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
  ASSERT_EQ(k.number, 0);
  brf_slct_key(access_, 0);
  for (int n = 0; n < kRecords; ++n) {
    std::string got;
    const uint16_t st = find(0, key_of(n), &got);
    if (n % 10 == 5) {
      ASSERT_EQ(st, kBrfNotFound) << n;
    } else {
      ASSERT_EQ(st, kBrfOk) << n;
      ASSERT_EQ(bytes(got), numbered(n)) << n;
    }
  }
  const KeyFileReport keys = check_key_file(key(), 0, [](const uint8_t* x, const uint8_t* y) { return std::memcmp(x, y, 7); });
  EXPECT_EQ(keys.error, "");
  // 1,000 records (5, 15, ... 9995) were deleted, so 9,000 entries remain.
  EXPECT_EQ(keys.entries.size(), size_t(kRecords - kRecords / 10));
  // Defined again, it is found, not filled twice.
  bt_keydef again = byte_key({{0, 7}});
  EXPECT_EQ(brf_add_key(access_, &again, true, false, nullptr, 0), kBrfOk);
  EXPECT_EQ(again.number, 0);
}

TEST_F(RecordFileIndex, ANewIndexThatSuppressesTheNullKeyLeavesSuchRecordsOutFromTheStart) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  for (const char* r : {"A       x", "B0000001x", "C       y", "D0000002y"}) ASSERT_EQ(add(r), kBrfOk);
  // Only bytes 1 to 7 form the key, so the question marks don't matter: the blanks match the A and
  // C records.
  const std::vector<uint8_t> null_record = bytes("?       ?");
  bt_keydef by_code = byte_key({{1, 7}});
  ASSERT_EQ(brf_add_key(access_, &by_code, true, true, null_record.data(), uint32_t(null_record.size())), kBrfNewIndex);
  brf_slct_key(access_, 0);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"B0000001x", "D0000002y"}));
  // Deleting a null-key record leaves nothing behind in the index.
  std::string held;
  ASSERT_EQ(hold(0, &held), kBrfOk);
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  ASSERT_EQ(add("E0000003z"), kBrfOk);
  const KeyFileReport keys = check_key_file(key(), 0, [](const uint8_t* x, const uint8_t* y) { return std::memcmp(x, y, 7); });
  ASSERT_EQ(keys.error, "");
  // B, D and E: the deleted record had no entry to remove.
  ASSERT_EQ(keys.entries.size(), 3u);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"B0000001x", "D0000002y", "E0000003z"}));
}

TEST_F(RecordFileIndex, AKeyDefinitionNotFoundWithoutCreateOrBeyondSixteenIndexes) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  bt_keydef missing = byte_key({{0, 3}});
  // The refused definition takes up no number, since sixteen more still fit below.
  EXPECT_EQ(brf_add_key(access_, &missing, false, false, nullptr, 0), kBrfNoIndex);
  for (uint16_t i = 0; i < 16; ++i) {
    bt_keydef k = byte_key({{i, 1}});
    ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex) << i;
  }
  // Offset 20 differs from the sixteen before it, so this can't match an existing index.
  bt_keydef seventeenth = byte_key({{20, 1}});
  EXPECT_EQ(brf_add_key(access_, &seventeenth, true, false, nullptr, 0), kBrfNoIndex);
  EXPECT_EQ(brf_slct_key(access_, 16), kBrfNoIndex);
  // A record shorter than the furthest key segment is indexed as if zero-filled.
  ASSERT_EQ(add("abc"), kBrfOk);
  // The buffer is laid out like a record: 16 bytes just reach offset 15, index 15's only byte.
  EXPECT_EQ(find(15, std::vector<uint8_t>(16, 0)), kBrfOk);
}

}  // namespace
}  // namespace vorn::test
