// Data files of the two older formats, made here from their description,
// converted to the current one; and the first header of a new file.
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

struct OldRecord {
  uint8_t flags;
  std::string data;  // "" with length: an old free-record block of zeros
  uint16_t length = 0;
};

// A version 0 or 1 file of variable-length records: the header (flag bit 1
// clear in version 0), then each record's 12-byte header, data and trailer.
// Version 0 keeps the length at offset 4 of the record header, version 1
// at offset 2. Deleted records carry a stale chain; the free list is stale.
std::vector<uint8_t> old_file(int version, const std::vector<OldRecord>& records) {
  std::vector<uint8_t> f(512, 0);
  set16(f, 0, version == 0 ? 0 : 2);
  set16(f, 2, uint16_t(version));
  set32(f, 8, 4242);  // a free list the conversion must not trust
  uint32_t recno = 0;
  for (const OldRecord& r : records) {
    const uint32_t seek = uint32_t(f.size());
    const uint16_t len = r.data.empty() ? r.length : uint16_t(r.data.size());
    std::vector<uint8_t> head(12, 0);
    head[0] = r.flags;
    if (version == 0) set16(head, 4, len);
    else {
      set16(head, 2, len);
      set32(head, 4, (r.flags & 1) ? 77 : seek);
    }
    set32(head, 8, recno++);
    f.insert(f.end(), head.begin(), head.end());
    if (r.data.empty()) f.insert(f.end(), len, 0);
    else f.insert(f.end(), r.data.begin(), r.data.end());
    std::vector<uint8_t> trailer(4, 0);
    set32(trailer, 0, len);
    f.insert(f.end(), trailer.begin(), trailer.end());
  }
  set32(f, 12, uint32_t(f.size()));
  return f;
}

class RecordFileConvert : public RecordFileTest {};

TEST_F(RecordFileConvert, VersionZeroAndOneFilesBecomeCurrentWithRebuiltFreeChains) {
  const std::vector<OldRecord> records = {
      {0, "alpha"}, {1, "beta"}, {0, "gamma"}, {1, "delta"}, {2, "", 496}, {0, "omega!"},
  };
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    path_ = root_.path() + "/v" + std::to_string(version);
    write_bytes(dat(), old_file(version, records));
    uint16_t st = 0;
    file_ = brf_open(&st, path_.c_str(), kBrfNoIndexFile, 0);
    ASSERT_NE(file_, nullptr);
    EXPECT_EQ(file_->header.version, version);
    access_ = brfaccess(&st, file_, 0);
    ASSERT_EQ(brf_convert(access_), kBrfOk);
    EXPECT_EQ(file_->header.version, 2);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"alpha", "gamma", "omega!"}));
    EXPECT_EQ(read_number(2), "gamma");
    // The deleted spaces, and the old block's, are taken again by length.
    ASSERT_EQ(add("BETA"), kBrfOk);
    EXPECT_EQ(access_->last_recno, 1);
    ASSERT_EQ(add("DELTA"), kBrfOk);
    EXPECT_EQ(access_->last_recno, 3);
    ASSERT_EQ(add(std::string(496, 'b')), kBrfOk);
    EXPECT_EQ(access_->last_recno, 4);
    // A second conversion finds nothing to do.
    ASSERT_EQ(brf_convert(access_), kBrfOk);
    close();
    const DataFileReport report = check_data_file(dat());
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.live.size(), 6u);
    EXPECT_EQ(report.deleted, 0u);
  }
}

TEST_F(RecordFileConvert, ANewFileGetsItsFirstHeaderAndAnUnknownVersionIsRefused) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);  // the fixture converts a new file
  close();
  EXPECT_EQ(read_bytes(dat()).size(), 512u);
  EXPECT_EQ(check_data_file(dat()).error, "");

  std::vector<uint8_t> f = read_bytes(dat());
  set16(f, 2, 7);
  write_bytes(dat(), f);
  uint16_t st = 0;
  file_ = brf_open(&st, path_.c_str(), kBrfNoIndexFile, 0);
  access_ = brfaccess(&st, file_, 0);
  EXPECT_EQ(brf_convert(access_), kBrfBadIndex);
  close();
  EXPECT_EQ(read_bytes(dat()), f);
}

}  // namespace
}  // namespace vorn::test
