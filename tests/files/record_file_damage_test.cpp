// Damaged files met by reads: every damage answers a damage status (with a
// system-error line), never the end of the file, a scan over a damaged
// tree ends, and a scan goes on past a damaged record.
#include <algorithm>
#include <string>
#include <vector>

#include "files/record_file/record_file_format.h"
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

// One damaged record in the middle of 1,000 costs only itself: a scan in
// file order, in key order or from a preloaded image reports it (17 and a
// system-error line naming its seek) and goes on with the other 999.
class DamagedMiddleRecord : public RecordFileTest {
 protected:
  static std::string text(int k) { return "record " + std::to_string(k) + std::string(size_t(k % 7), '.'); }
  // 1,000 records (of 30 bytes when fixed); keyed on bytes 0-11.
  void build(uint32_t record_length, bool keyed) {
    ASSERT_EQ(open(keyed ? 0 : kBrfNoIndexFile, record_length), kBrfNoFile);
    if (keyed) {
      bt_keydef k = byte_key({{0, 12}});
      ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
    }
    for (int k = 0; k < 1000; ++k) {
      std::string r = text(k);
      if (record_length) r.resize(record_length, ' ');
      ASSERT_EQ(add(r), kBrfOk);
    }
    close();
    fd_cache_shutdown();
  }
  // The seek of record n in file order.
  uint32_t seek_of(const std::vector<uint8_t>& d, int n) {
    uint32_t at = 512;
    for (int i = 0; i < n; ++i) at += 16 + le16(d, at + 2);
    return at;
  }
  // Scans a fresh open (index 0 or file order, preloaded or not): the
  // records read, trimmed, and how many reads answered 17.
  std::vector<std::string> scan(bool by_key, bool preloaded, int* damaged, uint16_t* end) {
    fd_cache_shutdown();
    uint16_t st = 0;
    file_ = brf_open(&st, path_.c_str(), by_key ? 0 : kBrfNoIndexFile, 0);
    EXPECT_NE(file_, nullptr);
    if (!file_) return {};
    access_ = brfaccess(&st, file_, 0);
    brf_slct_key(access_, by_key ? 0 : -1);
    if (preloaded) brf_preload(access_);
    std::vector<std::string> out;
    std::vector<uint8_t> buf(100);
    uint32_t len = 0;
    *damaged = 0;
    st = brf_read_first(access_, buf.data(), uint32_t(buf.size()), &len);
    // A preloaded read-first only goes back to the start.
    if (preloaded && st == kBrfOk) st = brf_read_next(access_, buf.data(), uint32_t(buf.size()), &len);
    for (int guard = 0; guard < 2000 && (st == kBrfOk || st == kBrfDamaged); ++guard) {
      if (st == kBrfOk) out.emplace_back(buf.begin(), buf.begin() + len);
      else ++*damaged;
      st = brf_read_next(access_, buf.data(), uint32_t(buf.size()), &len);
    }
    *end = st;
    close();
    for (std::string& r : out) r.erase(r.find_last_not_of(' ') + 1);
    return out;
  }
};

TEST_F(DamagedMiddleRecord, AScanReportsItAndGoesOnWithTheOther999) {
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& d, uint32_t seek);
  };
  const Damage damages[] = {
      {"a trailer byte", [](std::vector<uint8_t>& d, uint32_t seek) { d[seek + 12 + le16(d, seek + 2) + 1] ^= 0x5A; }},
      {"a length byte", [](std::vector<uint8_t>& d, uint32_t seek) { d[seek + 2] ^= 0x5A; }},
      {"a length of 0", [](std::vector<uint8_t>& d, uint32_t seek) { set16(d, seek + 2, 0); }},
  };
  struct Layout {
    const char* what;
    uint32_t record_length;
    bool keyed;
  };
  const Layout layouts[] = {{"fixed-length, keyed", 30, true}, {"variable-length", 0, false},
                            {"variable-length, keyed", 0, true}};
  std::vector<std::string> expected;
  for (int k = 0; k < 1000; ++k)
    if (k != 500) expected.push_back(text(k));
  for (const Layout& layout : layouts) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(layout.what) + ", " + damage.what);
      build(layout.record_length, layout.keyed);
      std::vector<uint8_t> d = read_bytes(dat());
      const uint32_t middle = seek_of(d, 500);
      damage.apply(d, middle);
      write_bytes(dat(), d);
      for (const auto& [by_key, preloaded] : {std::pair{false, false}, {false, true}, {true, false}}) {
        if (by_key && !layout.keyed) continue;
        if (preloaded && layout.keyed) continue;  // only a file without index is preloaded
        SCOPED_TRACE(by_key ? "key order" : preloaded ? "preloaded" : "file order");
        CapturedReports reports;
        int damaged = 0;
        uint16_t end = 0;
        std::vector<std::string> got = scan(by_key, preloaded, &damaged, &end);
        EXPECT_EQ(end, kBrfEnd);
        EXPECT_EQ(damaged, 1);
        if (by_key) std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
          return std::stoi(a.substr(7)) < std::stoi(b.substr(7));
        });
        EXPECT_EQ(got, expected);
        const std::vector<std::string> texts = reports.texts();
        EXPECT_EQ(texts.size(), 1u);
        EXPECT_NE(texts.empty() ? std::string::npos : texts[0].find("t.dat at seek " + std::to_string(middle)),
                  std::string::npos);
      }
      std::remove(dat().c_str());
      std::remove(key().c_str());
    }
  }
}

// A header claiming records far past the file's bytes: an add there is
// refused as damage instead of leaving a hole of gigabytes, and the records
// the file does hold are all read.
TEST_F(DamagedMiddleRecord, AnEndPastTheFilesBytesRefusesAnAddAndKeepsTheRecords) {
  // (A fixed-length file without an index has no header.)
  for (uint32_t record_length : {0u, 30u}) {
    SCOPED_TRACE(record_length ? "fixed-length, keyed" : "variable-length");
    const bool keyed = record_length != 0;
    build(record_length, keyed);
    std::vector<uint8_t> d = read_bytes(dat());
    const size_t size = d.size();
    set32(d, datafile::kHdrEndOfFile, 0x7FFF0000u);
    write_bytes(dat(), d);
    CapturedReports reports;
    uint16_t st = 0;
    file_ = brf_open(&st, path_.c_str(), keyed ? 0 : kBrfNoIndexFile, record_length);
    ASSERT_NE(file_, nullptr);
    access_ = brfaccess(&st, file_, 0);
    EXPECT_EQ(add(std::string(record_length ? record_length : 20, 'x')), kBrfDamaged);
    close();
    fd_cache_shutdown();
    EXPECT_EQ(read_bytes(dat()).size(), size);
    int damaged = 0;
    uint16_t end = 0;
    EXPECT_EQ(scan(false, false, &damaged, &end).size(), 1000u);
    std::remove(dat().c_str());
    std::remove(key().c_str());
  }
}

}  // namespace
}  // namespace vorn::test
