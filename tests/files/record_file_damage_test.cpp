// Damaged files met by reads: every damage answers a damage status (with a
// system-error line), never the end of the file, and a scan over a damaged
// tree ends.
#include <string>
#include <vector>

#include "record_file_fixture.h"
#include "support/test_env.h"
#include "versioned_records.h"

namespace vorn::test {
namespace {

class RecordFileDamage : public RecordFileTest {
 protected:
  // 40 records: index 1 (18 keys a page) has a root above its leaves.
  void build() {
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
    close();
  }
  // Scans index in key order on a fresh open: the records read and the
  // status the scan ended with.
  uint16_t scan(int index, int* records) {
    fd_cache_shutdown();
    OpenedFile o(path_);
    *records = 0;
    if (!o.access) return 0xFFFF;
    brf_slct_key(o.access, index);
    std::vector<uint8_t> buf(400);
    uint32_t len = 0;
    uint16_t st = brf_read_first(o.access, buf.data(), uint32_t(buf.size()), &len);
    for (; st == kBrfOk && *records <= 1000; ++*records) st = brf_read_next(o.access, buf.data(), uint32_t(buf.size()), &len);
    return st;
  }
  static bool mentions(const CapturedReports& reports, const std::string& text) {
    for (const std::string& t : reports.texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  uint32_t root_of(int index) { return le32(read_bytes(key()), 16 + size_t(index) * 72); }
};

TEST_F(RecordFileDamage, AnIndexFileCutToItsHeaderIsDamageNotAnEmptyFile) {
  build();
  std::vector<uint8_t> k = read_bytes(key());
  k.resize(1536);
  write_bytes(key(), k);
  CapturedReports reports;
  for (int index : {0, 1}) {
    int records = 0;
    EXPECT_EQ(scan(index, &records), kBrfBadIndex) << "index " << index;
    EXPECT_EQ(records, 0);
  }
  EXPECT_TRUE(mentions(reports, "damaged index file"));
}

TEST_F(RecordFileDamage, AScanOverAPageWithAWrongParentEndsWithDamage) {
  build();
  std::vector<uint8_t> k = read_bytes(key());
  const uint32_t root = root_of(1);
  const uint32_t first_leaf = le32(k, root + 8);
  const uint32_t second_leaf = le32(k, root + 8 + 108);
  ASSERT_NE(first_leaf, 0u);
  // Each case: the first leaf's parent pointer made to name a page that
  // does not hold it (itself, its sibling).
  for (uint32_t wrong : {first_leaf, second_leaf}) {
    SCOPED_TRACE("parent " + std::to_string(wrong));
    std::vector<uint8_t> damaged = k;
    set32(damaged, first_leaf, wrong);
    write_bytes(key(), damaged);
    CapturedReports reports;
    int records = 0;
    EXPECT_EQ(scan(1, &records), kBrfBadIndex);
    EXPECT_LT(records, 40);
    EXPECT_GE(reports.count(), 1u);
  }
}

TEST_F(RecordFileDamage, ADamagedRecordIsDamageToAScanInEitherOrder) {
  build();
  std::vector<uint8_t> d = read_bytes(dat());
  // The third record's trailer no longer matches its length.
  const uint32_t first = 512, second = first + 16 + le16(d, first + 2), third = second + 16 + le16(d, second + 2);
  set32(d, third + 12 + le16(d, third + 2), 7);
  write_bytes(dat(), d);
  CapturedReports reports;
  int records = 0;
  EXPECT_EQ(scan(0, &records), kBrfDamaged);
  EXPECT_EQ(records, 2);
  EXPECT_EQ(scan(1, &records), kBrfDamaged);
  EXPECT_TRUE(mentions(reports, "damaged record"));
}

}  // namespace
}  // namespace vorn::test
