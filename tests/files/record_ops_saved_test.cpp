// fm_save_fdbs: the descriptions of the open data files, written for a
// suspended session.
#include <gtest/gtest.h>

#include <algorithm>

#include "record_ops_fixture.h"

namespace vorn::test {
namespace {

class SavedDescriptions : public RecordOps {
 protected:
  // A memory file of 72-byte records keyed on the 28 identity bytes.
  arb* save_file() {
    Description d;
    kd_set_seg(d.segs[0], 1, 0, kFdbIdentitySize, kSegChars, '+');
    kd_init(d.keys[0], 0, '+', 0, d.segs, 1);
    fd_init(d.fd, kMemoryFile, kFdbImageSize, 0, d.keys, 1);
    fd_name_db(d.fd, "   ", "TST", "00", "SAVED", kDirData);
    return make_file(d, {});
  }
  std::vector<fdb> saved(arb* file) {
    std::vector<fdb> out;
    for (const auto& r : read_all(file))
      out.push_back(decode_fdb(std::span<const uint8_t, kFdbImageSize>(r.data(), kFdbImageSize)));
    return out;
  }
  static std::string name_of(const fdb& fd) { return std::string(fd.name, 8); }
};

TEST_F(SavedDescriptions, OpenDataFilesAreSavedOnceEach) {
  arb* cust = file_with({"AA01"}, "CUST", kDiskFile);
  ASSERT_NE(cust, nullptr);
  arb* out = save_file();
  ASSERT_TRUE(fm_save_fdbs(out));
  ASSERT_TRUE(fm_save_fdbs(out));  // a second save replaces what the first wrote
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
  EXPECT_EQ(current_stream(out)->state, kStrmPositioned);  // left at its first record

  const std::vector<fdb> all = saved(out);
  const auto cust_fd = std::find_if(all.begin(), all.end(), [](const fdb& fd) { return name_of(fd) == "CUST    "; });
  ASSERT_NE(cust_fd, all.end());
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const fdb& fd) { return name_of(fd) == "CUST    "; }), 1);
  EXPECT_EQ(std::string(cust_fd->appl, 3), "TST");
  EXPECT_EQ(std::string(cust_fd->db, 3), "DB1");
  EXPECT_EQ(cust_fd->rec_len, kOpsRecord);
  EXPECT_EQ(cust_fd->key_count, 1);
  EXPECT_EQ(cust_fd->kind, kDiskFile);
  EXPECT_EQ(cust_fd->org, kOrgKeyed);
  EXPECT_EQ(cust_fd->access, 1);
  EXPECT_EQ(cust_fd->share, 15);
  EXPECT_EQ(cust_fd->options, 0x881u);
  EXPECT_EQ(cust_fd->size_hint, 0u);
  for (const fdb& fd : all) {
    EXPECT_EQ(fd.dir_kind, kDirData);
    EXPECT_NE(fd.appl[0], ' ');  // work files are not saved
  }
}

}  // namespace
}  // namespace vorn::test
