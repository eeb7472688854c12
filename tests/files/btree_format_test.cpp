// The ".key" file byte for byte, index definitions, and damaged files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "btree_fixture.h"
#include "files/status/sys_error_text.h"

namespace vorn::test {
namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, size_t at, std::initializer_list<uint8_t> v) {
  for (uint8_t x : v) b[at++] = x;
}

// The expected bytes, written from the format's tables by hand.
Bytes expected_new_file() {
  Bytes f(1536 + 2048, 0);
  put(f, 0, {1, 0});                  // version 1
  put(f, 2, {2, 0});                  // age: written twice (new page, new index)
  put(f, 4, {0, 0, 0, 0});            // no free page
  put(f, 8, {0x00, 0x0E, 0, 0});      // end of file 3584
  put(f, 12, {0x00, 0x08});           // page size 2048
  put(f, 14, {1, 0});                 // one index
  put(f, 16, {0x00, 0x06, 0, 0});     // root at 1536
  put(f, 20, {0, 2, 20, 0});          // number 0, 2 segments, key length 20
  put(f, 24, {1, 16, 0, 0});          // bytes, 16, offset 0
  put(f, 28, {0x82, 4, 16, 0});       // binary descending, 4, offset 16
  std::fill(f.begin() + 1536, f.end(), 0x82);
  put(f, 1536, {0, 0, 0, 0, 0, 0, 2, 0});  // no parent, no key, age 2
  put(f, 1536 + 8, {0, 0, 0, 0});          // down pointer 0: a leaf
  return f;
}

TEST_F(KeyFileTest, NewFileHeaderAndRootPageAreByteExact) {
  ASSERT_EQ(open(), kBtNoFile);  // created: no header yet
  EXPECT_TRUE(bt_header_is_new(file_));
  EXPECT_TRUE(file_bytes().empty());
  bt_keydef k = keydef({{1, 16, 0}, {0x82, 4, 16}});
  ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex);
  EXPECT_EQ(k.number, 0);
  EXPECT_EQ(k.key_length, 20);
  EXPECT_EQ(file_bytes(), expected_new_file());

  // One key: entry 0 at page offset 12 (record seek, key), the down pointer
  // right of it at 8 + 28.
  Bytes record = twenty_byte_record(7);
  ASSERT_EQ(bt_add(access_, record.data(), 0x01020304), kBtOk);
  Bytes want = expected_new_file();
  put(want, 1536 + 4, {1, 0, 3, 0});  // one key, age 3
  put(want, 1536 + 12, {4, 3, 2, 1});
  std::copy(record.begin(), record.end(), want.begin() + 1536 + 16);
  put(want, 1536 + 36, {0, 0, 0, 0});
  EXPECT_EQ(file_bytes(), want);

  // Reopened, the file is valid and keeps its index.
  close();
  ASSERT_EQ(open(0), kBtOk);
  EXPECT_FALSE(bt_header_is_new(file_));
  bt_keydef again = keydef({{1, 16, 0}, {0x82, 4, 16}});
  EXPECT_EQ(bt_add_keydef(access_, &again, false), kBtOk);
  EXPECT_EQ(again.number, 0);
}

TEST_F(KeyFileTest, IndexDefinitionsAreFoundAddedAndLimited) {
  open();
  for (int i = 0; i < 16; ++i) {
    bt_keydef k = keydef({{1, uint8_t(4 + i), 0}});
    ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex) << i;
    EXPECT_EQ(k.number, i);
    EXPECT_EQ(access_->index, i);
  }
  bt_keydef same = keydef({{1, 9, 0}});
  EXPECT_EQ(bt_add_keydef(access_, &same, true), kBtOk);
  EXPECT_EQ(same.number, 5);
  EXPECT_EQ(access_->index, 5);

  struct Case {
    const char* what;
    bt_keydef def;
    bool create;
  } cases[] = {
      {"17th index", keydef({{1, 30, 0}}), true},
      {"unknown without create", keydef({{1, 9, 1}}), false},
      {"no segments", keydef({}), true},
      {"key over 255 bytes", keydef({{1, 200, 0}, {1, 56, 200}}), true},
  };
  for (Case& c : cases) EXPECT_EQ(bt_add_keydef(access_, &c.def, c.create), kBtNoIndex) << c.what;
  bt_keydef seventeen;
  seventeen.segment_count = 17;
  EXPECT_EQ(bt_add_keydef(access_, &seventeen, true), kBtNoIndex);
  EXPECT_EQ(file_bytes()[14], 16);
}

TEST_F(KeyFileTest, OpenFailuresGiveTheirStatuses) {
  uint16_t st = 0;
  EXPECT_EQ(bt_open(&st, path_.c_str(), 0), nullptr);
  EXPECT_EQ(st, kBtNoFile);
  // A directory cannot be opened read-write: any other error, text recorded.
  const std::string dir = root_.path() + "/dir.key";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  EXPECT_EQ(bt_open(&st, dir.c_str(), kBtCreate), nullptr);
  EXPECT_EQ(st, kBtOpenError);
  EXPECT_NE(last_system_error_text().find("dir.key"), std::string::npos);
}

// A tree of three levels of 20-byte keys to damage in various ways.
class DamagedKeyFile : public KeyFileTest {
 protected:
  void build() {
    open();
    bt_keydef k = twenty_byte_key();
    ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex);
    for (uint32_t n = 0; n < 300; ++n) ASSERT_EQ(bt_add(access_, twenty_byte_record(2 * n).data(), 512 + n), kBtOk);
    close();
  }
  void patch(long at, std::initializer_list<uint8_t> bytes) {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    for (uint8_t b : bytes) f.put(char(b));
  }
  uint32_t root_seek() {
    const Bytes f = file_bytes();
    return f[16] | f[17] << 8 | f[18] << 16 | f[19] << 24;
  }
};

TEST_F(DamagedKeyFile, DamageGivesAStatusAndAReportNeverACrash) {
  build();
  const uint32_t root = root_seek();
  std::remove(path_.c_str());
  struct Case {
    const char* what;
    long at;
    std::initializer_list<uint8_t> bytes;
    uint16_t open_status;
    uint16_t find_status;
  } cases[] = {
      {"version 2", 0, {2, 0}, kBtNoFile, kBtDamaged},
      {"page size 4096", 12, {0, 0x10}, kBtNoFile, kBtDamaged},
      {"17 indexes", 14, {17}, kBtNoFile, kBtDamaged},
      {"root beyond the end", 16, {0, 0, 0, 0x70}, kBtNoFile, kBtDamaged},
      {"root key count over m", long(root) + 4, {0xFF, 0x7F}, kBtOk, kBtDamaged},
      {"down pointer beyond the end", long(root) + 8, {0, 0, 0, 0x70}, kBtOk, kBtDamaged},
      {"down pointer between pages", long(root) + 8, {1, 7, 0, 0}, kBtOk, kBtDamaged},
      {"parent loop at the root", long(root), {uint8_t(root), uint8_t(root >> 8), 0, 0}, kBtOk, kBtDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    patch(c.at, c.bytes);
    CapturedReports reports;
    EXPECT_EQ(open(0), c.open_status);
    if (c.open_status == kBtNoFile) {
      EXPECT_EQ(reports.count(), 1u);
    }
    bt_slct_key(access_, 0);
    // Both reach the first leaf, through down pointer 0 of the root.
    const Bytes probe = twenty_byte_record(2);
    EXPECT_EQ(bt_find_rec(access_, kBtOpEqual, probe.data(), 20, true), c.find_status);
    EXPECT_EQ(bt_add(access_, twenty_byte_record(1).data(), 9), c.find_status);
    ASSERT_GE(reports.count(), 1u);
    EXPECT_EQ(reports.all().back().module, "BT.C");
    close();
    std::remove(path_.c_str());
  }
}

// Pages the header counts but the file no longer holds are damage, not a
// short index.
TEST_F(DamagedKeyFile, ATruncatedFileIsDamage) {
  build();
  ASSERT_EQ(truncate(path_.c_str(), 1536 + 2048), 0);
  open(0);
  bt_slct_key(access_, 0);
  EXPECT_EQ(bt_first(access_), kBtDamaged);
}

// A file cut under an open access, after a search mapped it whole: the next
// search, passing through pages the cut took (searched where they lie in
// the mapping, or read), answers damage and reports it, never a crash.
TEST_F(DamagedKeyFile, AFileCutUnderAnOpenAccessIsDamageToTheNextSearch) {
  build();
  open(0);
  bt_slct_key(access_, 0);
  const Bytes last = twenty_byte_record(598);  // through the root and an inner page
  ASSERT_EQ(bt_find_rec(access_, kBtOpEqual, last.data(), 20, true), kBtOk);
  ASSERT_EQ(truncate(path_.c_str(), 1536 + 2048), 0);
  CapturedReports reports;
  EXPECT_EQ(bt_find_rec(access_, kBtOpEqual, last.data(), 20, true), kBtDamaged);
  ASSERT_GE(reports.count(), 1u);
  EXPECT_EQ(reports.all().back().module, "BT.C");
}

}  // namespace
}  // namespace vorn::test
