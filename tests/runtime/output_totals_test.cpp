// Summary totals: adding one bucket into another (scales, the carry past
// 15 digits, the overflow that must not wrap the scale), the roll of a
// chain's current level outward and into an ancestor's total, and the
// interpreter's summary operands on the chain; the subtotal records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conversions/conversion_test_support.h"
#include "conversions/numeric_test_support.h"
#include "files/front/record_access.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/level_breaks.h"
#include "runtime/report/output/standard_headings.h"
#include "runtime/report/output/subtotal_records.h"
#include "runtime_fixture.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/summary_buckets.h"
#include "runtime/report/output/summary_chain.h"
#include "support/seam_guard.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

// Packed values take their sign nibbles from the control block, as os_init
// leaves it.
class SummaryBuckets : public ::testing::Test {
 protected:
  void SetUp() override { fresh_engine(); }
};
using SummaryRolls = SummaryBuckets;

Bucket bucket(__int128 value, uint8_t scale) {
  Bucket b{};
  EXPECT_TRUE(set_bucket(b.data(), value, scale));
  return b;
}

constexpr __int128 kFifteenNines = 999'999'999'999'999;

// An overflow that would need fraction digits the sum does not have keeps
// the destination as it was, instead of wrapping its scale.
TEST_F(SummaryBuckets, AddAlignsOnTheLargerScaleDropsFractionDigitsPastFifteenDigitsOrReportsTheOverflow) {
  struct Case {
    const char* what;
    __int128 destination;
    uint8_t destination_scale;
    __int128 source;
    uint8_t source_scale;
    RollOutcome outcome;
    __int128 sum;  // with kOverflow: unused, the destination stays
    uint8_t scale;
  } cases[] = {
      {"same scale", 1250, 2, 75, 2, RollOutcome::kAdded, 1325, 2},
      {"the source's larger scale wins", 12, 0, 5, 1, RollOutcome::kAdded, 125, 1},
      {"the destination keeps its larger scale", 5, 3, 2, 1, RollOutcome::kAdded, 205, 3},
      {"negative and positive", -300, 2, 125, 2, RollOutcome::kAdded, -175, 2},
      {"a carry at 15 digits drops one fraction digit", kFifteenNines, 2, 1, 2, RollOutcome::kAdded,
       100'000'000'000'000, 1},
      {"a negative carry the same way", -kFifteenNines, 3, -9, 3, RollOutcome::kAdded, -100'000'000'000'000, 2},
      {"the dropped digit is cut, not rounded", kFifteenNines, 1, 9, 1, RollOutcome::kAdded, 100'000'000'000'000,
       0},
      {"16 digits at scale 0", kFifteenNines, 0, 1, 0, RollOutcome::kOverflow, 0, 0},
      {"17 digits at scale 1: two to drop, one fraction digit", kFifteenNines, 1, kFifteenNines, 0,
       RollOutcome::kOverflow, 0, 0},
  };
  for (const Case& c : cases) {
    Bucket d = bucket(c.destination, c.destination_scale);
    const Bucket before = d;
    const Bucket s = bucket(c.source, c.source_scale);
    EXPECT_EQ(add_bucket(d.data(), s.data()), c.outcome) << c.what;
    if (c.outcome == RollOutcome::kOverflow) {
      EXPECT_EQ(d, before) << c.what;
      continue;
    }
    EXPECT_TRUE(bucket_value(d.data()) == c.sum) << c.what << ": " << static_cast<long long>(bucket_value(d.data()));
    EXPECT_EQ(bucket_scale(d.data()), c.scale) << c.what;
  }
}

// A process with a chain of one entry per given bucket count (0: an entry
// without buckets) over `levels` levels.
struct FreeProcess {
  void operator()(ProcessControl* p) const { pcb_free(p); }
};
using Process = std::unique_ptr<ProcessControl, FreeProcess>;

Process process_with_chain(std::initializer_list<size_t> bucket_counts) {
  Process p(pcb_new());
  SummaryChain& chain = output_state(*p).sums;
  for (size_t n : bucket_counts) {
    SumEntry e;
    for (size_t i = 0; i < n; ++i) e.buckets.push_back(bucket(0, 0));
    e.top_level = static_cast<uint16_t>(n ? n - 1 : 0);
    chain.entries.push_back(e);
    chain.slots.push_back({});
  }
  chain.own_count = static_cast<uint16_t>(chain.entries.size());
  return p;
}

TEST_F(SummaryRolls, ARollMovesTheCurrentLevelOutwardAndAtLevelZeroIntoTheTargetOrNowhere) {
  CapturedReports reports;
  auto parent = process_with_chain({1});
  auto child = process_with_chain({3, 3});
  SummaryChain& c = find_output_state(*child)->sums;
  c.entries[0].target = &find_output_state(*parent)->sums.entries[0];
  c.entries[0].buckets = {bucket(100, 0), bucket(20, 1), bucket(5, 2)};
  c.entries[1].buckets = {bucket(7, 0), bucket(0, 0), bucket(0, 0)};

  c.level = 2;
  op_roll_totals(*child);
  EXPECT_TRUE(bucket_value(c.entries[0].buckets[1].data()) == 205);
  EXPECT_EQ(bucket_scale(c.entries[0].buckets[1].data()), 2);
  EXPECT_TRUE(bucket_value(c.entries[0].buckets[2].data()) == 0);
  EXPECT_EQ(bucket_scale(c.entries[0].buckets[2].data()), 0);

  c.level = 1;
  op_roll_totals(*child);
  EXPECT_TRUE(bucket_value(c.entries[0].buckets[0].data()) == 10205);

  c.level = 0;
  op_roll_totals(*child);
  const uint8_t* parent_total = find_output_state(*parent)->sums.entries[0].buckets[0].data();
  EXPECT_TRUE(bucket_value(parent_total) == 10205);
  EXPECT_EQ(bucket_scale(parent_total), 2);
  // The second entry has no target: its level-0 total is cleared, added
  // nowhere.
  EXPECT_TRUE(bucket_value(c.entries[1].buckets[0].data()) == 0);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(SummaryRolls, AnOverflowingRollIsReportedAndLeavesTheOuterTotal) {
  CapturedReports reports;
  auto p = process_with_chain({2});
  SummaryChain& c = find_output_state(*p)->sums;
  c.entries[0].buckets = {bucket(kFifteenNines, 0), bucket(1, 0)};
  c.level = 1;
  op_roll_totals(*p);
  EXPECT_TRUE(bucket_value(c.entries[0].buckets[0].data()) == kFifteenNines);
  EXPECT_TRUE(bucket_value(c.entries[0].buckets[1].data()) == 0);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.texts()[0].rfind("op_roll_totals() - total beyond 15 digits - ", 0), 0u) << reports.texts()[0];
}

TEST_F(SummaryRolls, TheSummaryOperandsReachEntriesAndTheBucketOfTheCurrentLevel) {
  SavedGlobal<ProcessSeams> guard(process_seams);
  install_summary_seams();
  auto parent = process_with_chain({1});
  auto p = process_with_chain({2, 0});
  SummaryChain& c = find_output_state(*p)->sums;
  c.entries[1].target = &find_output_state(*parent)->sums.entries[0];

  uint8_t* first = process_seams.sum_entry(p.get(), 0);
  uint8_t* second = process_seams.sum_entry(p.get(), 1);
  ASSERT_NE(first, nullptr);
  // An occurrence moves the operand on by one 28-byte entry.
  EXPECT_EQ(second, first + kSumEntrySlotSize);
  EXPECT_EQ(process_seams.sum_entry(p.get(), 2), nullptr);

  c.level = 1;
  EXPECT_EQ(process_seams.sum_accumulator(p.get(), first), c.entries[0].buckets[1].data());
  c.level = 0;
  EXPECT_EQ(process_seams.sum_accumulator(p.get(), first), c.entries[0].buckets[0].data());
  // Without buckets of its own an entry adds into its target's innermost.
  EXPECT_EQ(process_seams.sum_accumulator(p.get(), second), find_output_state(*parent)->sums.entries[0].buckets[0].data());
  // An address that is not an entry's start names nothing.
  EXPECT_EQ(process_seams.sum_accumulator(p.get(), first + 1), nullptr);
  Process none(pcb_new());
  EXPECT_EQ(process_seams.sum_entry(none.get(), 0), nullptr);
}

// A total item shows its bucket through the item's own edit, whatever form
// its field is stored in: the bucket's ninth byte is the value's scale,
// never a digit (a zero total once showed as 1.20).
TEST(TotalDisplay, ABucketShowsThroughTheItemsEditWithItsOwnScale) {
  const ConversionEngine engine;
  use_language('.', ',', "$");
  ElementRecord e(8, 5);
  e.set("digits", 7).set("decimals", 2).text("edit_mask", "9,999,999.99-").text("signed", "1");
  sitm s;
  ASSERT_TRUE(cv_bld_sitm(s, e.bytes.data(), nullptr, "APP", "01"));
  cnv compiled;
  ASSERT_TRUE(cv_cmpl(compiled, s, nullptr)) << compiled.status;
  const struct {
    __int128 value;
    uint8_t scale;
    const char* shown;
  } cases[] = {
      {0, 0, ".00          "},  // a cleared bucket
      {255000, 2, "2,550.00     "},
      {-75, 2, ".75-         "},
  };
  for (const auto& c : cases) {
    Bucket b{};
    ASSERT_TRUE(set_bucket(b.data(), c.value, c.scale));
    cnv block = compiled;
    convert_from_bucket(block, b.data());
    std::string shown(block.display_size, '#');
    block.display = shown.data();
    EXPECT_TRUE(cv_to_ext(block)) << block.status;
    EXPECT_EQ(shown, c.shown) << static_cast<long long>(c.value) << " scale " << int(c.scale);
  }
}

// STDTSUM as the standard subtotal reads it, on the runtime's seeded root
// (the messages of language "00").
class SubtotalRecords : public RuntimeTest {
 protected:
  // The records of the owner's STDTSUM.
  std::vector<std::string> records(ProcessControl& owner) {
    std::vector<std::string> out;
    arb* file = output_state(owner).stdtsum;
    EXPECT_NE(file, nullptr);
    if (!file || !start_at(file, 0, nullptr, 0)) return out;
    StdtsumRecord r{};
    uint16_t length = 0;
    while (read_next_into(file, r.data(), static_cast<uint16_t>(r.size()), &length))
      out.emplace_back(reinterpret_cast<const char*>(r.data()), r.size());
    return out;
  }
};

TEST_F(SubtotalRecords, HeaderRecordsNameTheGroupAndItsTotal) {
  Process p(pcb_new());
  output_state(*p).owner = p.get();
  std::array<uint8_t, kLevelBreakSize> range{};
  std::memset(range.data() + level_break::kTitle, ' ', 30);
  p->breaks.push_back(range);
  std::memcpy(range.data() + level_break::kTitle, "REGION", 6);
  p->breaks.push_back(range);

  fill_osum(*p, 1);
  const std::string zero4(4, '\0');
  EXPECT_EQ(records(*p), (std::vector<std::string>{zero4 + "REGION" + std::string(24, ' '),
                                                   zero4 + "Records printed." + std::string(14, ' ')}));
  // The report level of the owner: a blank label; the file is made anew.
  fill_osum(*p, 0);
  EXPECT_EQ(records(*p), (std::vector<std::string>{zero4 + std::string(30, ' '),
                                                   zero4 + "No records were printed." + std::string(6, ' ')}));
  remove_std_files(*p);
  EXPECT_EQ(output_state(*p).stdtsum, nullptr);
}

TEST(SubtotalRecordBytes, ColumnWidthAndTextCutToThirty) {
  const StdtsumRecord r = stdtsum_record(12, 9, std::string(40, 'x'));
  EXPECT_EQ(get_u16(r.data(), 0), 12u);
  EXPECT_EQ(get_u16(r.data(), 2), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 4, 30), std::string(30, 'x'));
}

}  // namespace
}  // namespace vorn::test
