// Record operations under record scopes: key ranges and constant fields.
#include <gtest/gtest.h>

#include "record_ops_fixture.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

// Attaches scoped accesses to one keyed file and checks which of its seven records each can reach.
// The file is loaded through base, which has no scope. A read or start first has its key judged
// against the scopes and may be moved or refused; next() and rest() then deliver matching records
// until none is left, which leaves the stream open but unpositioned.
class RecordScoped : public RecordOps {
 protected:
  arb* base = nullptr;
  void SetUp() override {
    RecordOps::SetUp();
    base = file_with({"AA01xy", "BB01", "BB02xy", "BC01", "CC01xy", "DD01", "EE01"});
  }
  Access scoped(scb s) { return Access(attach(base, &s)); }
  std::vector<std::string> all_from_first(Access& r) {
    // A failed start returns a text no record has, so it cannot pass for a scope without records.
    if (!r.start(kFirst)) return {"start failed"};
    return r.rest();
  }
};

TEST_F(RecordScoped, ReadsBelowAKeyRangeMoveToItsStartAndReadsAboveAreRefused) {
  Access r = scoped(key_range("B", "D"));
  ASSERT_TRUE(r.read(0, "AA01")) << r.status();
  EXPECT_EQ(r.key(), "BB01");
  ASSERT_TRUE(r.read(kFirst));
  EXPECT_EQ(r.key(), "BB01");
  ASSERT_TRUE(r.read(kKeyEqual, "CC01"));
  EXPECT_EQ(r.key(), "CC01");
  // EE01 lies above D, even though the bound D takes DD01, so both modes are refused instead of
  // moved.
  for (uint16_t mode : {uint16_t{0}, kKeyEqual}) {
    EXPECT_FALSE(r.read(mode, "EE01"));
    EXPECT_EQ(r.status(), kFmKeyNotFound);
  }
}

TEST_F(RecordScoped, ReadingInKeyOrderStaysInsideTheRange) {
  // A bound is compared over its own length: high D still takes DD01, while high CC01 with
  // kRangeHighExclusive ends the reading at BC01. With kRangePrefix the low value alone limits
  // both ends.
  struct Case {
    const char* low;
    const char* high;
    uint8_t flags, high_flags;
    std::vector<std::string> records;
  } cases[] = {
      {"B", "D", 0, 0, {"BB01", "BB02", "BC01", "CC01", "DD01"}},
      {"B", "", kRangePrefix, 0, {"BB01", "BB02", "BC01"}},
      {"BB02", "CC01", 0, kRangeHighExclusive, {"BB02", "BC01"}},
      {"BB02", "CC01", kRangeLowExclusive, 0, {"BC01", "CC01"}},
      {"", "BB", 0, 0, {"AA01", "BB01", "BB02"}},
  };
  for (const Case& c : cases) {
    Access r = scoped(key_range(c.low, c.high, c.flags, c.high_flags));
    EXPECT_EQ(all_from_first(r), c.records) << c.low << ".." << c.high;
    EXPECT_EQ(r.status(), kFmNotFound);
    EXPECT_EQ(r.state(), kStrmOpen);
  }
}

TEST_F(RecordScoped, AStartInAnEmptyRangePositionsAgainAtTheNextReadNext) {
  Access r = scoped(key_range("X", "Y"));
  ASSERT_TRUE(r.start(kFirst));
  EXPECT_EQ(r.state(), kStrmStartPending);
  EXPECT_FALSE(r.next());
  EXPECT_EQ(r.status(), kFmNotFound);
  EXPECT_FALSE(r.start(kFirst | kStartMustFind));
  EXPECT_EQ(r.state(), kStrmStartPending);
  // A record written meanwhile is found by the repositioning.
  Access w(base);
  ASSERT_TRUE(w.write("XX01"));
  EXPECT_EQ(r.rest(), (std::vector<std::string>{"XX01"}));
  EXPECT_EQ(r.status(), kFmNotFound);
}

TEST_F(RecordScoped, AStartAboveTheRangeAnswersTrueUnlessItMustFind) {
  Access r = scoped(key_range("B", "C"));
  // Above the range nothing stays pending, unlike a start in an empty range, so the read next that
  // follows finds no position.
  EXPECT_TRUE(r.start(0, "DD"));
  EXPECT_EQ(r.state(), kStrmOpen);
  EXPECT_FALSE(r.next());
  EXPECT_EQ(r.status(), kFmNotPositioned);
  EXPECT_FALSE(r.start(kStartMustFind, "DD"));
  ASSERT_TRUE(r.start(0, "A"));  // moved to the range's start
  EXPECT_EQ(r.rest(), (std::vector<std::string>{"BB01", "BB02", "BC01", "CC01"}));  // "C" takes every C key
}

// Fields 1 and 2 form key 0; field 3 (bytes 4-5) is no key.
const ScopeField kField1{1, 0, 2};
const ScopeField kField3{3, 4, 2};

// The scope keeps the caller's pointers, so fields and values must outlive its use; strlen ends
// the values at a zero byte.
scb const_fields(const ScopeField* fields, uint16_t count, const char* values) {
  scb s;
  s.type = kScbConstFields;
  s.fields = fields;
  s.field_count = count;
  s.consts = reinterpret_cast<const uint8_t*>(values);
  s.const_length = static_cast<uint16_t>(std::strlen(values));
  return s;
}

TEST_F(RecordScoped, ConstantKeyFieldsPositionAtTheirValuesAndStopAfterThem) {
  Access r = scoped(const_fields(&kField1, 1, "BB"));
  EXPECT_EQ(all_from_first(r), (std::vector<std::string>{"BB01", "BB02"}));
  ASSERT_TRUE(r.read(0, "AA01"));
  EXPECT_EQ(r.key(), "BB01");
  ASSERT_TRUE(r.read(kFirst));
  EXPECT_EQ(r.key(), "BB01");
  EXPECT_FALSE(r.read(0, "CC01"));
  EXPECT_EQ(r.status(), kFmKeyNotFound);
}

TEST_F(RecordScoped, ConstantFieldsOutsideTheKeyPassRecordsOver) {
  // Field 3 gives the key no bounds, so the reading covers the whole file and leaves out the four
  // records without xy.
  Access r = scoped(const_fields(&kField3, 1, "xy"));
  EXPECT_EQ(all_from_first(r), (std::vector<std::string>{"AA01", "BB02", "CC01"}));
  ASSERT_TRUE(r.read(0, "BB01"));  // not BB01 itself: it has no "xy"
  EXPECT_EQ(r.key(), "BB02");
}

TEST_F(RecordScoped, TwoScopesMustBothHold) {
  scb fields = const_fields(&kField3, 1, "xy");
  scb range = key_range("B", "D");
  // AA01 has xy but lies below B, and DD01 is in the range without xy; each is turned away by one
  // scope alone.
  range.next = &fields;
  Access r(attach(base, &range));
  EXPECT_EQ(all_from_first(r), (std::vector<std::string>{"BB02", "CC01"}));
}

}  // namespace
}  // namespace vorn::test
