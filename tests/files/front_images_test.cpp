// Record images: assembled from INITIAL, shared, given back.
#include <gtest/gtest.h>

#include <cstring>

#include "core/control_block.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

// Checks that fm_cache joins the numbered INITIAL pieces of a record image into one block, hands
// that same block to later callers and drops it once its last use is given back. The fixture
// writes the pieces of BIG; each test then asks for an image through a description whose record
// length must equal their sum. Each successful fm_cache is one use, to be matched by one
// fm_uncache. The test driver's call log tells whether INITIAL was read again.
std::vector<uint8_t> filled(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i * 7);
  return v;
}

class FrontImages : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    seed_dictionary();
    // BIG: a NULL image of 2048 bytes in three pieces, an INITIAL image in two.
    piece1 = filled(1000, 1);
    piece2 = filled(1000, 2);
    piece3 = filled(48, 3);
    // The 2 after the name marks the pieces that come back as kImageNull, the 1 in the next lines
    // those of kImageInitial; n is the piece's number. 1000 + 1000 + 48 makes the 2048 bytes that
    // big(2048) declares.
    for (auto [n, piece] : {std::pair{1u, &piece1}, {2u, &piece2}, {3u, &piece3}})
      ASSERT_TRUE(write_bytes(tst_initial, initial_record("BIG", 2, n, *piece)));
    for (uint32_t n : {1u, 2u}) ASSERT_TRUE(write_bytes(tst_initial, initial_record("BIG", 1, n, filled(1000, 9))));
    ASSERT_TRUE(write_bytes(tst_initial, initial_record("BIG", 1, 3, filled(48, 9))));
  }
  Description big(uint16_t record_length) {
    Description d = data_file("BIG");
    d.fd.rec_len = record_length;
    return d;
  }
  std::vector<uint8_t> piece1, piece2, piece3;
};

TEST_F(FrontImages, AnImageSplitOverSeveralRecordsIsAssembledWhole) {
  Description d = big(2048);
  const uint8_t* image = fm_cache(d.fd, kImageNull);
  ASSERT_NE(image, nullptr) << d.fd.status;
  std::vector<uint8_t> expected = piece1;
  expected.insert(expected.end(), piece2.begin(), piece2.end());
  expected.insert(expected.end(), piece3.begin(), piece3.end());
  EXPECT_EQ(std::vector<uint8_t>(image, image + 2048), expected);
  const uint8_t* initial = fm_cache(d.fd, kImageInitial);
  ASSERT_NE(initial, nullptr) << d.fd.status;
  EXPECT_NE(initial, image);
  // Each piece starts its pattern afresh, so byte 1000 must be 9 again; one unbroken pattern would
  // have 9 + 7000, cut to a byte, which is 97.
  EXPECT_EQ(std::vector<uint8_t>(initial + 1000, initial + 2000), filled(1000, 9));
}

TEST_F(FrontImages, PiecesThatDoNotAddUpToTheRecordLengthAreRefused) {
  // One length is 8 bytes short of the pieces' sum, the other 2 bytes over it.
  for (uint16_t length : {2040, 2050}) {
    Description d = big(length);
    EXPECT_EQ(fm_cache(d.fd, kImageNull), nullptr) << length;
    EXPECT_EQ(d.fd.status, kFmImageLength) << length;
  }
  Description missing = data_file("NOIMAGE");
  EXPECT_EQ(fm_cache(missing.fd, kImageNull), nullptr);
  EXPECT_NE(missing.fd.status, 0u);
}

TEST_F(FrontImages, ImagesAreSharedAndLeaveWithTheirLastUse) {
  Description d = big(2048);
  const uint8_t* first = fm_cache(d.fd, kImageNull);
  test_driver.forget();
  const uint8_t* second = fm_cache(d.fd, kImageNull);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(test_driver.calls.empty());  // INITIAL is read only once
  // Another record length for the same image is refused.
  Description other = big(1000);
  EXPECT_EQ(fm_cache(other.fd, kImageNull), nullptr);
  EXPECT_EQ(other.fd.status, kFmImageLength);

  EXPECT_TRUE(fm_uncache(first));
  EXPECT_EQ(fm_cache(d.fd, kImageNull), first);  // still cached: three uses were taken, one given
  EXPECT_TRUE(fm_uncache(first));
  // Two uses taken, one given back, one taken again, two given back: none is left. Had the refused
  // request of length 1000 counted as a use, the image would still be cached and INITIAL not read
  // below.
  EXPECT_TRUE(fm_uncache(first));
  test_driver.forget();
  ASSERT_NE(fm_cache(d.fd, kImageNull), nullptr);
  EXPECT_TRUE(test_driver.called("read", "INITIAL") || test_driver.called("start", "INITIAL"));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(FrontImages, NoImagesForFilesWithoutStructureChecks) {
  Description d = big(2048);
  d.fd.options = fm_option::kNoStructChecks;
  // A status set beforehand shows that fm_cache clears it: here a null result with status 0 means
  // there is no image, not that the call failed.
  d.fd.status = 1;
  EXPECT_EQ(fm_cache(d.fd, kImageNull), nullptr);
  EXPECT_EQ(d.fd.status, 0u);
}

// A variable-length file takes its NULL image when it is opened, and gives
// it back when its physical file goes.
TEST_F(FrontImages, AVariableLengthFileHoldsItsNullImageWhileOpen) {
  Description d = memory_file("BIG", 2048);
  d.fd.var_len = 1;
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
  const uint8_t* held = current_stream(d.fd.arb)->file->physical->record_image;
  ASSERT_NE(held, nullptr);
  Description probe = big(2048);
  // The probe's use is given back at once, so the open file's own use is the last one when the
  // file closes.
  EXPECT_EQ(fm_cache(probe.fd, kImageNull), held);
  EXPECT_TRUE(fm_uncache(held));
  ASSERT_TRUE(fm_close(d.fd.arb, 0));
  test_driver.forget();
  EXPECT_NE(fm_cache(probe.fd, kImageNull), nullptr);
  EXPECT_FALSE(test_driver.calls.empty());  // it had left the cache: read again
}

}  // namespace
}  // namespace vorn::test
