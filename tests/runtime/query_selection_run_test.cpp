// The first read of a query over a primary file: event points and the
// compiled selection decide which records are sorted, a record held
// elsewhere is still taken, and a failed read ends the selection with its
// status; the driver then positions on each record by its address.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/status/file_status.h"
#include "runtime/types/query/query_progress.h"
#include "runtime/types/query/query_selection_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Records of 4 characters read in file order; the position is the record
// number (4 bytes). fail_at names a record whose read fails with fail_status.
struct FakePrimary {
  std::vector<std::string> records;
  size_t next = 0;
  int fail_at = -1;
  uint32_t fail_status = 0;
  uint8_t buffer[4] = {};
  uint8_t position[4] = {};

  arb access() {
    arb a;
    a.record = buffer;
    a.buffer_size = 4;
    a.position = position;
    a.position_length = 4;
    return a;
  }
  bool read_next(arb& a) {
    if (next == records.size()) {
      a.status = kFmNotFound;
      return false;
    }
    uint32_t n = static_cast<uint32_t>(next++);
    std::memcpy(buffer, records[n].data(), 4);
    std::memcpy(position, &n, 4);
    a.status = static_cast<int>(n) == fail_at ? fail_status : 0;
    return a.status == 0;
  }
};

class QuerySelectionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    dir_ = fs::temp_directory_path() / ("vorn-qrun-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir_);
    plan_.elements = {make_sort_element(1, sort_key_type::kAlpha, 0, 4),
                      make_sort_element(0, sort_key_type::kSequence, 0, 0)};
    assign_key_offsets(plan_.elements);
    plan_.levels = 1;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The records selected, in the order the pointer file gives them.
  std::string run(FakePrimary& primary, QuerySelectionResult* out = nullptr) {
    arb a = primary.access();
    QuerySelectionResult result =
        select_and_sort(a, [&](arb& x) { return primary.read_next(x); }, plan_, 4096, SortFiles{dir_.string(), 1}, counters_);
    std::string order;
    if (result.pointers) {
      PointerRecord record;
      for (uint64_t i = 0; result.pointers->read(i, &record); ++i) {
        uint32_t n;
        std::memcpy(&n, record.position.data(), 4);
        order += (order.empty() ? "" : " ") + primary.records[n];
      }
    }
    if (out) *out = std::move(result);
    return order;
  }

  fs::path dir_;
  QueryPlan plan_;
  QueryCounters counters_;
};

TEST_F(QuerySelectionRun, EventPointsAndTheSelectionDecideWhatIsSorted) {
  FakePrimary primary{{"WEST", "EAST", "NORT", "SOUT", "EAS2"}};
  // Line 1: the record begins with "E"; line 2: it ends with "T".
  plan_.selection = compile_selection(parse_selection("1 AND 2").tree.get());
  plan_.test_line = [](uint32_t line, const uint8_t* r) { return line == 1 ? r[0] == 'E' : r[3] == 'T'; };
  // Event point 7 selects NORT outright; point 8 excludes EAST after the selection took it.
  plan_.event_point = [](int point, const uint8_t* r) {
    if (point == 7 && std::memcmp(r, "NORT", 4) == 0) return '1';
    if (point == 8 && std::memcmp(r, "EAST", 4) == 0) return '0';
    return ' ';
  };
  EXPECT_EQ(run(primary), "NORT");
  EXPECT_EQ(counters_.included, 1u);
  EXPECT_EQ(counters_.excluded_by_events, 1u);
  EXPECT_EQ(counters_.excluded_by_selection, 3u);
}

TEST_F(QuerySelectionRun, AHeldRecordIsTakenAndAFailedReadEndsWithItsStatus) {
  FakePrimary held{{"WEST", "EAST"}, 0, 1, kFmLocked};
  EXPECT_EQ(run(held), "EAST WEST");

  FakePrimary broken{{"WEST", "EAST", "NORT"}, 0, 1, 200100};
  QuerySelectionResult result;
  EXPECT_EQ(run(broken, &result), "");
  EXPECT_EQ(result.status, 200100u);
  EXPECT_FALSE(result.pointers);
  EXPECT_TRUE(fs::is_empty(dir_)) << "no work file is left";
}

TEST_F(QuerySelectionRun, TheDriverPositionsOnARecordByItsAddress) {
  uint8_t alternate_position[4] = {};
  uint8_t caller_buffer[4] = {};
  arb alternate;
  alternate.position = alternate_position;
  alternate.position_length = 4;
  arb caller;
  caller.record = caller_buffer;
  caller.mode = arb_mode::kHold | arb_mode::kFirst;
  PointerRecord record{2, 2, {7, 0, 0, 0}};
  uint16_t mode_seen = 0;
  bool ok = position_on_record(alternate, [&](arb& a) {
    mode_seen = a.mode;
    EXPECT_EQ(a.record, caller_buffer) << "the record comes into the caller's buffer";
    a.record_address = alternate_position[0];
    a.status = 0;
    return true;
  }, record, caller);
  EXPECT_TRUE(ok);
  EXPECT_EQ(caller.record_address, 7u);
  EXPECT_EQ(mode_seen, arb_mode::kHold | arb_mode::kByAddress) << "hold bits kept, the first bit not";
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(QueryProgress, TheLineIsDueAtOneToTenThenEveryTenThenEveryHundred) {
  std::vector<uint32_t> due;
  for (uint32_t n = 0; n <= 1000; ++n)
    if (progress_due(n)) due.push_back(n);
  std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100,
                                    200, 300, 400, 500, 600, 700, 800, 900, 1000};
  EXPECT_EQ(due, expected);
  EXPECT_FALSE(progress_due(1010));
  EXPECT_TRUE(progress_due(2000));
}

TEST(QueryProgress, TheTextsCountWhatTheQueryDid) {
  QueryCounters counters{.included = 5, .excluded_by_events = 2, .excluded_by_selection = 3, .delivered = 7};
  EXPECT_EQ(progress_text(ProgressKind::kSelecting, counters), "Selecting - processed 10 - 5 included, 3(2) excluded");
  EXPECT_EQ(progress_text(ProgressKind::kProcessing, counters), "Processing record 5 of 5 selected");
}

}  // namespace
}  // namespace vorn
