// A data file's header is outside input: a record length above the largest
// record, or one that is not the file's description, fails the open instead
// of sizing reads, buffers and writes; adds and rewrites take only the
// caller's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "files/utilities/flat_file.h"
#include "files/utilities/record_analyser.h"
#include "native_driver_fixture.h"
#include "record_file_fixture.h"

namespace vorn {
namespace {

// Rewrites the first 8 header bytes of path + ".dat".
void patch_header(const std::string& path, uint16_t flags, uint16_t version, uint32_t record_length) {
  uint8_t bytes[8];
  put_u16(bytes, 0, flags);
  put_u16(bytes, 2, version);
  put_u32(bytes, 4, record_length);
  std::fstream file(path + ".dat", std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.is_open()) << path;
  file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

using RecordFileHeader = test::RecordFileTest;

// Before: a length of 0xFFFFFFF0 wrapped 16 + length and crashed `-e`; one
// of 0x7FFFFFF0 made it allocate gigabytes; `-v` passed such a file.
TEST_F(RecordFileHeader, ARecordLengthAboveTheLargestRecordIsDamage) {
  struct Case {
    uint16_t flags, version;
    uint32_t record_length;
  };
  const Case cases[] = {
      {3, 2, 0x7FFFFFF0}, {3, 2, 0xFFFFFFF0}, {3, 2, 0x10000},  // current format
      {3, 1, 0xFFFFFFF0}, {3, 1, 0x7FFFFFF0},                  // version 1
      {1, 0, 0xFFFFFFF0},                                       // version 0
  };
  for (const Case& c : cases) {
    ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
    ASSERT_EQ(add("first record"), kBrfOk);
    ASSERT_EQ(add("second"), kBrfOk);
    close();
    patch_header(path_, c.flags, c.version, c.record_length);
    const std::string what = "version " + std::to_string(c.version) + " length " + std::to_string(c.record_length);

    uint16_t st = 0;
    EXPECT_EQ(brf_open(&st, path_.c_str(), kBrfNoIndexFile, 0), nullptr) << what;
    EXPECT_EQ(st, kBrfDamaged) << what;
    EXPECT_FALSE(brf_unload(path_.c_str())) << what;
    EXPECT_FALSE(brf_anal(path_.c_str(), AnalyseMode::verify)) << what;
    std::remove((path_ + ".dat").c_str());
    std::remove(path_.c_str());
  }
}

// Before: the open took the header's length, so every add read the header's
// length from the caller's shorter buffer and wrote those bytes into the file.
TEST_F(RecordFileHeader, TheHeadersLengthMustBeTheDescriptions) {
  ASSERT_EQ(open(0, 100), kBrfNoFile);  // the header written, no records yet
  close();
  patch_header(path_, 3, 2, 200);

  uint16_t st = 0;
  EXPECT_EQ(brf_open(&st, path_.c_str(), 0, 100), nullptr);
  EXPECT_EQ(st, kBrfWrongFormat);
  EXPECT_EQ(brf_open(&st, path_.c_str(), 0, 300), nullptr);
  EXPECT_EQ(st, kBrfWrongFormat);

  // A caller that gives no length (the utilities) opens the file; an add of
  // a shorter record writes the caller's bytes and pads the rest.
  file_ = brf_open(&st, path_.c_str(), 0, 0);
  ASSERT_NE(file_, nullptr);
  access_ = brfaccess(&st, file_, 0);
  const std::vector<uint8_t> shorter(100, 'b');  // exactly the caller's bytes
  ASSERT_EQ(add(access_, shorter), kBrfOk);
  const std::string back = read_number(int32_t(access_->cur_recno));
  EXPECT_EQ(back, std::string(100, 'b') + std::string(100, '\0'));
  // A rewrite likewise.
  const std::vector<uint8_t> rewritten(50, 'c');
  ASSERT_EQ(brf_rewrite(access_, rewritten.data(), uint32_t(rewritten.size())), kBrfOk);
  EXPECT_EQ(read_number(int32_t(access_->cur_recno)), std::string(50, 'c') + std::string(150, '\0'));
}

uint16_t flags_on_disk(const std::string& path) {
  std::ifstream file(path + ".dat", std::ios::binary);
  uint8_t bytes[2] = {};
  file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  return get_u16(bytes, 0);
}

// Before: a variable-length file with an index was written with flags 6, a
// bit the format does not define, which other copies sharing the files
// meet as a header they do not know.
TEST_F(RecordFileHeader, AHeaderCarriesOnlyTheFormatsFlags) {
  struct Case {
    const char* what;
    int open_flags;
    uint32_t record_length;
    bool add_index;
    uint16_t flags;
  };
  const Case cases[] = {
      {"variable-length without index", kBrfNoIndexFile, 0, false, 2},
      {"variable-length with an index", 0, 0, true, 2},
      {"fixed-length with an index", 0, 12, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(open(c.open_flags, c.record_length), kBrfNoFile);
    if (c.add_index) {
      bt_keydef k = test::byte_key({{0, 4}});
      ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
    }
    for (const char* text : {"first record", "second one.."}) ASSERT_EQ(add(text), kBrfOk);
    close();
    EXPECT_EQ(flags_on_disk(path_), c.flags);
    EXPECT_TRUE(brf_anal(path_.c_str(), AnalyseMode::verify));
    std::remove(dat().c_str());
    std::remove(key().c_str());
  }
}

// A header an earlier build marked as keyed (flags 6) is read as before: the
// file opens, its next header written drops the mark, and while it carries
// the mark a lost ".key" fails the verification. Without the mark the
// header cannot tell, but the change page can: the sizes its last change
// left name an index file, so a lost ".key" still fails.
TEST_F(RecordFileHeader, AnEarlierBuildsKeyedMarkIsReadAndNoLongerWritten) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  bt_keydef k = test::byte_key({{0, 4}});
  ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
  for (const char* text : {"aaaa one", "bbbb two"}) ASSERT_EQ(add(text), kBrfOk);
  close();
  fd_cache_shutdown();
  patch_header(path_, 6, 2, 0);
  EXPECT_TRUE(brf_anal(path_.c_str(), AnalyseMode::verify));

  const std::string key_file = key() + ".kept";
  ASSERT_EQ(std::rename(key().c_str(), key_file.c_str()), 0);
  EXPECT_FALSE(brf_anal(path_.c_str(), AnalyseMode::verify)) << "the mark says the file had a .key";
  ASSERT_EQ(std::rename(key_file.c_str(), key().c_str()), 0);

  uint16_t st = 0;
  file_ = brf_open(&st, path_.c_str(), 0, 0);
  ASSERT_NE(file_, nullptr) << st;
  access_ = brfaccess(&st, file_, 0);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"aaaa one", "bbbb two"}));
  ASSERT_EQ(add("cccc three"), kBrfOk);
  close();
  fd_cache_shutdown();
  EXPECT_EQ(flags_on_disk(path_), 2);

  std::remove(key().c_str());
  EXPECT_FALSE(brf_anal(path_.c_str(), AnalyseMode::verify)) << "the change page says the file had a .key";
}

using native_test::NativeDriverTest;
using native_test::NativeFile;

TEST_F(NativeDriverTest, AFileWhoseHeaderIsNotItsDescriptionFailsToOpen) {
  native_test::NativeSpec spec = native_test::two_key_spec();
  NativeFile& f = file(spec);
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a));
  ASSERT_TRUE(native_test::write(a, native_test::record("A1", 1)));
  ASSERT_TRUE(f.close(a));
  patch_header(f.path(), 3, 2, 104);
  EXPECT_FALSE(f.open(a));
  EXPECT_EQ(a->status, 200510u);
  EXPECT_TRUE(reports_.contains("brf_open() - " + f.path() + ".dat holds records of length 104, not 100"))
      << (reports_.count() ? reports_.texts().back() : "");
}

}  // namespace
}  // namespace vorn
