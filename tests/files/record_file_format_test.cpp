// The ".dat" bytes of the three layouts, written out by hand: variable-length
// records, fixed-length records with an index (and a free-record block),
// and a bare array; and how freed space is reused.
#include <sstream>

#include "record_file_fixture.h"

namespace vorn::test {
namespace {

// Bytes from hex digits; blanks separate fields for the reader.
std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }
std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t from, size_t n) {
  return {b.begin() + long(from), b.begin() + long(from + n)};
}

class RecordFileFormat : public RecordFileTest {};

TEST_F(RecordFileFormat, VariableLengthRecordsFollowTheHeaderBlock) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  ASSERT_EQ(add("ABC"), kBrfOk);
  ASSERT_EQ(add("HELLO"), kBrfOk);
  close();
  //                 flags version reclen   free     end of file
  const auto header = cat({hex("0200 0200 00000000 00000000 28020000"), zeros(496)});
  //                    flags age length seek  recno    data   trailer
  const auto first = hex("00 00 0300 00020000 00000000 414243 03000000");
  const auto second = hex("00 00 0500 13020000 01000000 48454c4c4f 05000000");
  EXPECT_EQ(read_bytes(dat()), cat({header, first, second}));
}

TEST_F(RecordFileFormat, FixedLengthWithIndexPlacesRecordsAndAFreeBlockOnWholePlaces) {
  ASSERT_EQ(open(0, 100), kBrfNoFile);
  bt_keydef k = byte_key({{0, 4}});
  ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> r(100, uint8_t('a' + i));
    r[0] = 'R', r[1] = '0', r[2] = '0', r[3] = uint8_t('0' + i);
    ASSERT_EQ(add(access_, r), kBrfOk);
  }
  EXPECT_EQ(access_->last_seek, 860);  // record 3: 512 + 3 x 116
  std::string held;
  ASSERT_EQ(hold(1, &held), kBrfOk);
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  close();

  const auto f = read_bytes(dat());
  // Header: fixed, record length 100, free list 976, end of file 1556.
  EXPECT_EQ(slice(f, 0, 16), hex("0300 0200 64000000 d0030000 14060000"));
  // Record 1, deleted: flag 1, the end of its chain in the seek field.
  EXPECT_EQ(slice(f, 628, 12), hex("01 00 6400 00000000 01000000"));
  // Record 3 at 860.
  EXPECT_EQ(slice(f, 860, 12), hex("00 00 6400 5c030000 03000000"));
  // The block: 564 data bytes = 5 record places, record number 4; slot 0
  // holds the chain of length 100 starting at 628.
  EXPECT_EQ(slice(f, 976, 12), hex("02 00 3402 d0030000 04000000"));
  std::vector<uint8_t> data = zeros(564);
  set32(data, 4, 628);
  set16(data, 332, 100);
  EXPECT_EQ(slice(f, 988, 564), data);
  EXPECT_EQ(slice(f, 1552, 4), hex("34020000"));
  EXPECT_EQ(f.size(), 1556u);

  // The next add of a record reuses the space: age 1, its old number.
  ASSERT_EQ(open(0, 100), kBrfOk);
  ASSERT_EQ(brf_add_key(access_, &k, false, false, nullptr, 0), kBrfOk);
  std::vector<uint8_t> r(100, 'z');
  ASSERT_EQ(add(access_, r), kBrfOk);
  EXPECT_EQ(access_->last_seek, 628);
  EXPECT_EQ(access_->last_recno, 1);
  uint32_t next = 0;
  ASSERT_EQ(brf_next_recno(access_, &next), kBrfOk);
  EXPECT_EQ(next, 9u);  // 4 records and the 5 places of the block
  close();
  EXPECT_EQ(slice(read_bytes(dat()), 628, 12), hex("00 01 6400 74020000 01000000"));
  const DataFileReport report = check_data_file(dat());
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(report.live.size(), 4u);
}

TEST_F(RecordFileFormat, BareFileIsAnArrayOfRecords) {
  ASSERT_EQ(open(kBrfNoIndexFile, 8), kBrfNoFile);
  for (const char* r : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"}) ASSERT_EQ(add(r), kBrfOk);
  EXPECT_EQ(read_number(1), "BBBBBBBB");
  EXPECT_EQ(read_number(3), "#9");
  close();
  EXPECT_EQ(read_bytes(dat()), bytes("AAAAAAAABBBBBBBBCCCCCCCC"));

  // Ten whole records and a stray tail: the next record number is 10.
  std::vector<uint8_t> ten(83, 'x');
  write_bytes(dat(), ten);
  ASSERT_EQ(open(kBrfNoIndexFile, 8), kBrfOk);
  uint32_t next = 0;
  ASSERT_EQ(brf_next_recno(access_, &next), kBrfOk);
  EXPECT_EQ(next, 10u);
  std::string held;
  ASSERT_EQ(hold(2, &held), kBrfOk);
  EXPECT_EQ(brf_delete(access_, bytes(held).data()), kBrfDamaged);  // a bare file frees nothing
}

TEST_F(RecordFileFormat, FreedSpaceIsReusedByExactLengthOnly) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  for (const char* r : {"one", "three", "seven"}) ASSERT_EQ(add(r), kBrfOk);
  std::string held;
  ASSERT_EQ(hold(1, &held), kBrfOk);
  const int64_t freed = access_->locked_seek;
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  ASSERT_EQ(add("four"), kBrfOk);  // another length: appended
  EXPECT_GT(access_->last_seek, freed);
  ASSERT_EQ(add("THREE"), kBrfOk);  // the same length: the freed space
  EXPECT_EQ(access_->last_seek, freed);
  EXPECT_EQ(access_->last_recno, 1);
  EXPECT_EQ(read_number(1), "THREE");
  close();
  const DataFileReport report = check_data_file(dat());
  ASSERT_EQ(report.error, "");
  EXPECT_EQ(report.all[1].age, 1);
}

TEST_F(RecordFileFormat, The83rdDistinctFreeLengthStartsASecondBlock) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  for (int n = 1; n <= 83; ++n) ASSERT_EQ(add(std::string(size_t(n), 'a')), kBrfOk);
  for (int n = 0; n < 83; ++n) {
    std::string held;
    ASSERT_EQ(hold(n, &held), kBrfOk) << n;
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk) << n;
  }
  close();
  const DataFileReport report = check_data_file(dat());
  ASSERT_EQ(report.error, "");
  ASSERT_EQ(report.blocks.size(), 2u);
  EXPECT_EQ(report.deleted, 83u);
  const auto f = read_bytes(dat());
  // The second block's slot 0 collects length 83.
  EXPECT_EQ(le16(f, report.blocks[1] + 12 + 332), 83);
  EXPECT_EQ(le16(f, report.blocks[0] + 12 + 332 + 2 * 81), 82);
}

}  // namespace
}  // namespace vorn::test
