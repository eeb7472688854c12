// Variable-length records: trailing bytes equal to the file's record image
// (zeros without one) are not stored, and come back when the record is read.
#include <gtest/gtest.h>

#include <numeric>

#include "record_ops_fixture.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

constexpr uint16_t kVarLength = 32;

std::string image_text() {
  std::string s(kVarLength, ' ');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

class VariableLength : public RecordOps {
 protected:
  // A variable-length memory file; with_image: its NULL image is image_text().
  Access open_var(bool with_image, uint16_t buffer = 64) {
    if (with_image) {
      seed_dictionary();
      const std::string image = image_text();
      EXPECT_TRUE(write_bytes(tst_initial, initial_record("VAR", 2, 1, std::vector<uint8_t>(image.begin(), image.end()))));
    }
    Description d = ops_file("VAR", kMemoryFile, kVarLength, 1);
    // Without option 0x80: files without structure checks take no image.
    Access x(make_file(d, {}, with_image ? fm_option::kKeepOpen : 0x882), buffer);
    EXPECT_EQ(current_stream(x.a)->file->physical->record_image != nullptr, with_image);
    return x;
  }
  // The stored length of the record with that key: a locate read is not padded.
  uint16_t stored_length(Access& x, const std::string& key) {
    EXPECT_TRUE(x.read(kKeyEqual | kLocate, key)) << x.status();
    return x.a->record_length;
  }
  // Reads the record into a buffer first filled with '#'.
  std::string read_padded(Access& x, const std::string& key) {
    std::fill(x.record.begin(), x.record.end(), '#');
    EXPECT_TRUE(x.read(kKeyEqual, key)) << x.status();
    return std::string(reinterpret_cast<char*>(x.record.data()), kVarLength);
  }
};

TEST_F(VariableLength, TrailingImageBytesAreLeftOutAndReadBackFromTheImage) {
  Access x = open_var(true);
  const std::string image = image_text();
  const std::string record = "AA01" + std::string(18, 'Q') + image.substr(22);  // last 10 bytes as the image
  ASSERT_TRUE(x.write(record, kVarLength, true)) << x.status();
  EXPECT_EQ(x.a->record_length, 0);  // the computed length is not left behind
  EXPECT_EQ(stored_length(x, "AA01"), 22);
  EXPECT_EQ(read_padded(x, "AA01"), record);
  EXPECT_EQ(x.a->record_length, 22);  // padding leaves the length read

  // Never shorter than the keys.
  const std::string keys_only = "BB01" + image.substr(4);
  ASSERT_TRUE(x.write(keys_only, kVarLength, true));
  EXPECT_EQ(stored_length(x, "BB01"), 4);
  EXPECT_EQ(read_padded(x, "BB01"), keys_only);

  // A length given by the caller is stored as given.
  ASSERT_TRUE(x.write("CC01" + image.substr(4), kVarLength, false));
  EXPECT_EQ(stored_length(x, "CC01"), kVarLength);
}

TEST_F(VariableLength, RewritesAreTrimmedTheSameWay) {
  Access x = open_var(true);
  const std::string image = image_text();
  ASSERT_TRUE(x.write("AA01" + std::string(28, 'Q'), kVarLength, true));
  ASSERT_TRUE(x.read(kKeyEqual | kHold, "AA01"));
  const std::string changed = "AA01QQQQQQ" + image.substr(10);
  ASSERT_TRUE(x.rewrite(changed, kVarLength, true)) << x.status();
  EXPECT_EQ(stored_length(x, "AA01"), 10);
  EXPECT_EQ(read_padded(x, "AA01"), changed);
}

TEST_F(VariableLength, WithoutAnImageTheTailReadsAsZerosNotAsThePreviousRecord) {
  Access x = open_var(false);
  ASSERT_TRUE(x.write("AA01" + std::string(28, 'z'), kVarLength, true));
  ASSERT_TRUE(x.write("BB01wxyz", kVarLength, true));  // zeros from byte 8 on
  EXPECT_EQ(stored_length(x, "BB01"), 8);
  ASSERT_TRUE(x.read(kKeyEqual, "AA01"));  // the buffer now holds AA01's 'z's
  ASSERT_TRUE(x.read(kKeyEqual, "BB01"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.record.data()), kVarLength),
            "BB01wxyz" + std::string(24, '\0'));
  // Read next pads as well.
  ASSERT_TRUE(x.start(0, "AA01"));
  ASSERT_TRUE(x.next());
  ASSERT_TRUE(x.next());
  EXPECT_EQ(x.key(), "BB01");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.record.data()) + 8, 24), std::string(24, '\0'));
}

TEST_F(VariableLength, PaddingStopsAtTheCallersBuffer) {
  Access x = open_var(true, 20);  // the buffer is exactly 20 bytes: the sanitizer sees any overrun
  ASSERT_TRUE(x.write("AA01" + image_text().substr(4, 16), 20, true));
  EXPECT_EQ(stored_length(x, "AA01"), 4);
  std::fill(x.record.begin(), x.record.end(), '#');
  ASSERT_TRUE(x.read(kKeyEqual, "AA01"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.record.data()), 20), "AA01" + image_text().substr(4, 16));
}

}  // namespace
}  // namespace vorn::test
