// Record operations: positioning, key-equal reading, the search by position
// and the statuses callers test.
#include <gtest/gtest.h>

#include <cstring>

#include "core/control_block.h"
#include "record_ops_fixture.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

class RecordReading : public RecordOps {};

// A read-next that fails for a damaged record (200650, the driver's
// system-error line naming it) leaves the stream positioned: the caller may
// go on, and the driver decides where. Another failure unpositions it.
TEST_F(RecordReading, ADamagedRecordLeavesTheStreamPositioned) {
  Access x(file_with({"AA01", "BB01", "CC01"}, "DAMAGE", kDiskFile));
  ASSERT_TRUE(x.start(kFirst));
  ASSERT_TRUE(x.next());
  test_driver.fail_next["rdnxt"] = {kFmOtherError, 1};
  EXPECT_FALSE(x.next());
  EXPECT_EQ(x.status(), kFmOtherError);
  EXPECT_EQ(x.state(), kStrmPositioned);
  ASSERT_TRUE(x.next()) << x.status();
  EXPECT_EQ(x.key(), "BB01");
  test_driver.fail_next["rdnxt"] = {kFmWriteFailed, 1};
  EXPECT_FALSE(x.next());
  EXPECT_EQ(x.state(), kStrmOpen);
}

TEST_F(RecordReading, ReadNextNeedsAPositionAndAWriteTakesItAway) {
  Access x(file_with({"AA01", "BB01"}));
  EXPECT_FALSE(x.next());
  EXPECT_EQ(x.status(), kFmNotPositioned);
  ASSERT_TRUE(x.start(kFirst));
  EXPECT_EQ(x.state(), kStrmPositioned);
  ASSERT_TRUE(x.next());
  EXPECT_EQ(x.key(), "AA01");
  ASSERT_TRUE(x.write("CC01"));
  EXPECT_EQ(x.state(), kStrmOpen);
  EXPECT_FALSE(x.next());
  EXPECT_EQ(x.status(), kFmNotPositioned);
}

TEST_F(RecordReading, KeyEqualReadingStopsAtAnotherKeyUnpositionedAndWithoutItsHold) {
  Access x(file_with({"AA01", "AA02", "AB01"}));
  ASSERT_TRUE(x.start(0, "AA"));
  EXPECT_EQ(x.rest(kKeyEqual | kHold), (std::vector<std::string>{"AA01", "AA02"}));
  EXPECT_EQ(x.status(), kFmNotFound);
  EXPECT_EQ(x.state(), kStrmOpen);
  EXPECT_FALSE(x.next(kKeyEqual));
  EXPECT_EQ(x.status(), kFmNotPositioned);
  // The record that ended the reading is not left held.
  Access y(attach(x.a));
  EXPECT_TRUE(y.read(kKeyEqual | kHold | kRefuseHeld, "AB01")) << y.status();
}

class SearchByPosition : public RecordOps {
 protected:
  void SetUp() override {
    RecordOps::SetUp();
    x = Access(file_with({"K0K0", "K1K1a", "K1K1b", "K1K1c", "K2K2"}));
    ASSERT_TRUE(x.start(kFirst));
    while (x.next()) positions[x.text().substr(0, 5)].assign(x.a->position, x.a->position + x.a->position_length);
    ASSERT_EQ(positions.size(), 5u);
  }
  // Reads key K1K1 (from the key buffer, or from the record) searching for
  // the position of the record named.
  bool search(const std::string& name, bool key_from_record) {
    std::vector<uint8_t>& p = positions[name];
    x.a->position = p.data();
    x.a->position_length = static_cast<uint16_t>(p.size());
    if (!key_from_record) return x.read(kKeyEqual | kByPosition, "K1K1");
    std::memcpy(x.record.data(), "K1K1", 4);
    x.a->key = nullptr;
    return x.read(kKeyEqual | kByPosition);
  }
  Access x;
  std::map<std::string, std::vector<uint8_t>> positions;
};

TEST_F(SearchByPosition, FindsTheRecordAmongEqualKeys) {
  for (bool from_record : {false, true}) {
    for (const char* name : {"K1K1a", "K1K1b", "K1K1c"}) {
      ASSERT_TRUE(search(name, from_record)) << name << " " << x.status();
      EXPECT_EQ(x.text().substr(0, 5), name);
      EXPECT_EQ(x.state(), kStrmPositioned);
    }
  }
  // Reading goes on from the record found.
  ASSERT_TRUE(search("K1K1b", false));
  ASSERT_TRUE(x.next());
  EXPECT_EQ(x.text().substr(0, 5), "K1K1c");
}

TEST_F(SearchByPosition, APositionOfAnotherKeyIsNotFound) {
  for (bool from_record : {false, true}) {
    EXPECT_FALSE(search("K2K2", from_record));
    EXPECT_EQ(x.status(), kFmKeyNotFound);
    EXPECT_EQ(x.state(), kStrmOpen);
  }
  // The caller's key comes back into the record when the key came from it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x.record.data()), 4), "K1K1");
}

TEST_F(RecordReading, EveryCallWithoutAStreamAnswers200480) {
  arb lone;
  for (bool (*call)(arb*) : {fm_read, fm_rdnxt, fm_start, fm_write, fm_rewrite, fm_del, fm_release}) {
    lone.status = 0;
    EXPECT_FALSE(call(&lone));
    EXPECT_EQ(lone.status, kFmNoStream);
  }
}

TEST_F(RecordReading, DeleteNeedsAKeyedFile) {
  Description d;
  fd_init(d.fd, kMemoryFile, kOpsRecord, 0, nullptr, 0);
  fd_name_db(d.fd, "   ", "TST", "00", "PLAIN", kDirData);
  Access x(make_file(d, {record_of(kOpsRecord, "AA01")}));
  ASSERT_TRUE(x.start(kFirst));
  ASSERT_TRUE(x.next(kHold));
  EXPECT_FALSE(fm_del(x.a));
  EXPECT_EQ(x.status(), kFmNotKeyed);
  EXPECT_TRUE(fm_release(x.a));
}

TEST_F(RecordReading, ReleaseWithoutAHoldIsRefusedByTheDriver) {
  Access x(file_with({"AA01"}));
  EXPECT_FALSE(fm_release(x.a));
  EXPECT_EQ(x.status(), kFmNotHeld);
  ASSERT_TRUE(x.read(kKeyEqual | kHold, "AA01"));
  EXPECT_TRUE(fm_release(x.a));
}

}  // namespace
}  // namespace vorn::test
