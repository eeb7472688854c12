// A query's pointer file on disk read by record number: records that cross
// the read window's edges, reading forwards, backwards and by jumps, and a
// work file written again after it was read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/types/query/pointer_file.h"
#include "runtime/types/query/work_file.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class DiskPointerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vorn-pointers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The position of record n: seven bytes that name it.
std::vector<uint8_t> position_of(uint32_t n) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0x5A, 1, 2, 3};
}

TEST_F(DiskPointerFile, EveryRecordReadsBackInAnyOrder) {
  // Thirteen-byte records: many lie across a 64 KiB edge of the window.
  constexpr uint32_t kCount = 16000;
  PointerFile pointers(7);
  ASSERT_TRUE(pointers.use_disk(path("pointers")));
  for (uint32_t n = 0; n < kCount; ++n)
    ASSERT_TRUE(pointers.append(static_cast<uint16_t>(n % 5), static_cast<uint16_t>(n % 3), position_of(n).data()));
  ASSERT_TRUE(pointers.finish());
  ASSERT_TRUE(pointers.on_disk());

  std::vector<uint32_t> order;
  for (uint32_t n = 0; n < kCount; ++n) order.push_back(n);                    // forwards
  for (uint32_t n = kCount; n-- > 0;) order.push_back(n);                      // backwards
  for (uint32_t n = 0; n < kCount; n += 977) order.push_back(kCount - 1 - n);  // jumps both ways
  for (uint32_t n = 5040; n < 5045; ++n) order.push_back(n);                   // around the first edge
  for (uint32_t n : order) {
    PointerRecord record;
    ASSERT_TRUE(pointers.read(n, &record)) << n;
    EXPECT_EQ(record.before, n % 5) << n;
    EXPECT_EQ(record.after, n % 3) << n;
    EXPECT_EQ(record.position, position_of(n)) << n;
  }
  PointerRecord past;
  EXPECT_FALSE(pointers.read(kCount, &past));
  EXPECT_TRUE(pointers.remove());
  EXPECT_FALSE(fs::exists(path("pointers")));
}

TEST_F(DiskPointerFile, AWorkFileWrittenAgainReadsItsNewBytes) {
  WorkFile file;
  ASSERT_TRUE(file.create(path("work")));
  const std::vector<uint8_t> first(100, 'a'), second(100, 'b');
  ASSERT_TRUE(file.write(first.data(), first.size()));
  ASSERT_TRUE(file.rewind());
  std::vector<uint8_t> got(10);
  ASSERT_TRUE(file.read_at(50, got.data(), got.size()));
  EXPECT_EQ(got, std::vector<uint8_t>(10, 'a'));
  EXPECT_FALSE(file.read_at(95, got.data(), got.size()));  // past the end

  ASSERT_TRUE(file.recreate());
  ASSERT_TRUE(file.write(second.data(), second.size()));
  ASSERT_TRUE(file.rewind());
  ASSERT_TRUE(file.read_at(50, got.data(), got.size()));
  EXPECT_EQ(got, std::vector<uint8_t>(10, 'b'));
  // A read larger than the window goes straight to the file.
  std::vector<uint8_t> big(200 * 1024, 'c');
  ASSERT_TRUE(file.recreate());
  ASSERT_TRUE(file.write(big.data(), big.size()));
  ASSERT_TRUE(file.rewind());
  std::vector<uint8_t> all(big.size());
  ASSERT_TRUE(file.read_at(0, all.data(), all.size()));
  EXPECT_EQ(all, big);
}

// The merge takes its entries where they lie in the file's buffer; a record
// that straddles the buffer's end comes gathered in the spare instead. Record
// lengths that divide the buffer and lengths that do not, over several
// buffers' worth of records.
TEST_F(DiskPointerFile, RecordsTakenInPlaceAreTheRecordsWritten) {
  for (size_t length : {12u, 14u, 23u, 4096u, 70000u}) {
    WorkFile file;
    ASSERT_TRUE(file.create(path("take")));
    const size_t count = 3 * 64 * 1024 / length + 3;
    auto record_of = [&](size_t n) {
      std::vector<uint8_t> record(length);
      for (size_t i = 0; i < length; ++i) record[i] = static_cast<uint8_t>(n * 31 + i);
      return record;
    };
    for (size_t n = 0; n < count; ++n) ASSERT_TRUE(file.write(record_of(n).data(), length));
    ASSERT_TRUE(file.rewind());
    std::vector<uint8_t> spare(length);
    for (size_t n = 0; n < count; ++n) {
      const uint8_t* taken = file.take(length, spare.data());
      ASSERT_NE(taken, nullptr) << length << " bytes, record " << n;
      ASSERT_EQ(std::vector<uint8_t>(taken, taken + length), record_of(n)) << length << " bytes, record " << n;
    }
    EXPECT_EQ(file.take(length, spare.data()), nullptr) << length;
    EXPECT_TRUE(file.at_end()) << length;
    EXPECT_TRUE(file.remove());
  }
}

}  // namespace
}  // namespace vorn
