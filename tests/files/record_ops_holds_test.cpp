// Holds and lock waits between two access blocks of one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "files/front/record_ops_internal.h"
#include "record_ops_fixture.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

class RecordHolds : public RecordOps {};

TEST_F(RecordHolds, AHeldRecordIsTakenOverUnlessTheCallerRefuses) {
  Access x(file_with({"AA01", "BB01"}));
  Access y(attach(x.a));
  ASSERT_TRUE(x.read(kKeyEqual | kHold, "AA01"));
  EXPECT_FALSE(y.read(kKeyEqual | kHold | kRefuseHeld, "AA01"));
  EXPECT_EQ(y.status(), kFmHeldByOther);
  ASSERT_TRUE(y.read(kKeyEqual | kHold, "AA01")) << y.status();
  // Nothing told x that its hold was taken over; it learns so when its rewrite is refused.
  EXPECT_FALSE(x.rewrite("AA01new"));
  EXPECT_EQ(x.status(), kFmNotHeld);
  EXPECT_TRUE(y.rewrite("AA01new"));
}

TEST_F(RecordHolds, AScopedReadTestsTheRecordFirstAndThenTakesItOver) {
  arb* base = file_with({"AA01", "BB01"});
  Access x(base);
  // BB01 has to count as inside this range although it sorts after the bare "B", so the high bound
  // must match on its own one byte.
  scb range = key_range("A", "B");
  Access y(attach(base, &range));
  ASSERT_TRUE(x.read(kKeyEqual | kHold, "BB01"));
  EXPECT_FALSE(y.read(kKeyEqual | kHold | kRefuseHeld, "BB01"));
  EXPECT_EQ(y.status(), kFmHeldByOther);
  EXPECT_EQ(y.state(), kStrmPositioned);  // the record was delivered, then refused
  ASSERT_TRUE(y.read(kKeyEqual | kHold, "BB01")) << y.status();
  EXPECT_FALSE(x.rewrite("BB01new"));
  EXPECT_EQ(x.status(), kFmNotHeld);
}

TEST_F(RecordHolds, RecordsPassedOverByAScopeKeepTheirHolder) {
  arb* base = file_with({"AA01xy", "BB01", "CC01xy"});
  Access x(base);
  ASSERT_TRUE(x.read(kKeyEqual | kHold, "BB01"));
  // Field 3 is bytes 4-5. The padding of BB01 leaves zeros there instead of "xy", so the scope
  // passes over it.
  static const ScopeField field3{3, 4, 2};
  scb fields;
  fields.type = kScbConstFields;
  fields.fields = &field3;
  fields.field_count = 1;
  fields.consts = reinterpret_cast<const uint8_t*>("xy");
  fields.const_length = 2;
  Access y(attach(base, &fields));
  ASSERT_TRUE(y.start(kFirst));
  // The walk asks for a hold on what it reads, yet it must look at BB01 to reject it. Taking the
  // hold before the scope test would rob x of its record.
  EXPECT_EQ(y.rest(kHold), (std::vector<std::string>{"AA01", "CC01"}));
  EXPECT_TRUE(x.rewrite("BB01new")) << x.status();  // BB01 was only looked at
}

class OpsLockWaits : public RecordOps {
 protected:
  size_t read_next_calls() const {
    return static_cast<size_t>(std::count_if(test_driver.calls.begin(), test_driver.calls.end(),
                                              [](const DriverCall& c) { return c.slot == "rdnxt"; }));
  }
};

TEST_F(OpsLockWaits, ReadNextWaitsOutALockWhenAskedToAndReportsItOtherwise) {
  Access x(file_with({"AA01", "BB01", "CC01"}, "LOCKS", kDiskFile));
  ASSERT_TRUE(x.start(kFirst));
  // Drops the calls recorded so far, so that the counts below start at the read under test.
  test_driver.forget();
  // The next three rdnxt calls report a lock and the fourth delivers AA01, which makes the four
  // calls expected below.
  test_driver.fail_next["rdnxt"] = {kFmLocked, 3};
  x.a->lock_wait = kWaitForever;
  ASSERT_TRUE(x.next()) << x.status();
  EXPECT_EQ(x.key(), "AA01");
  EXPECT_EQ(read_next_calls(), 4u);

  test_driver.fail_next["rdnxt"] = {kFmLocked, 1};
  x.a->lock_wait = 0;
  EXPECT_FALSE(x.next());
  EXPECT_EQ(x.status(), kFmLocked);
  EXPECT_EQ(x.state(), kStrmPositioned);  // the caller may try again
  // The refused read must not have moved the position: this one gives BB01, not CC01.
  ASSERT_TRUE(x.next());
  EXPECT_EQ(x.key(), "BB01");
}

TEST_F(OpsLockWaits, KeyEqualReadingTestsWithoutWaitingAndReadsAgainWithTheCallersWait) {
  Access x(file_with({"AA01", "AA02"}, "LOCKS", kDiskFile));
  ASSERT_TRUE(x.start(0, "AA"));
  test_driver.forget();
  test_driver.fail_next["rdnxt"] = {kFmLocked, 1};
  x.a->lock_wait = kWaitForever;
  // next() points the block at this buffer without clearing it, so the key is still there when the
  // staged lock failure comes back and can be compared with "AA".
  std::memcpy(x.record.data(), "AA01", 4);  // a driver delivers the locked record
  ASSERT_TRUE(x.next(kKeyEqual)) << x.status();
  EXPECT_EQ(x.key(), "AA01");
  ASSERT_EQ(read_next_calls(), 2u);
  EXPECT_EQ(test_driver.calls[0].mode, kKeyEqual | kRefuseHeld);  // tested: holds of this process refused
  EXPECT_EQ(test_driver.calls[1].mode, kKeyEqual);                // read again as the caller asked
  // The testing pass ran with a changed mode, as calls[0] shows. The block belongs to the caller,
  // so its wait and mode must both be back as they were set.
  EXPECT_EQ(x.a->lock_wait, kWaitForever);
  EXPECT_EQ(x.a->mode, kKeyEqual);
}

}  // namespace
}  // namespace vorn::test
