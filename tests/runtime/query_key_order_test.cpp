// A query's result built from a key's entries instead of the sort: which
// keys may give it, and, where one may, that the pointer file is the one the
// sort gives (positions, break levels) or that the build stops and leaves
// the result to the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_description.h"
#include "files/status/file_status.h"
#include "runtime/types/query/key_order_result.h"
#include "runtime/types/query/query_selection_run.h"
#include "runtime/types/query/selection_code.h"
#include "runtime/types/query/selection_tree.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The customer record of the tests: NUMBER 0-3 (digits, key 0), REGION 4-5
// (key 1, with duplicates), CITY 6-11.
constexpr uint32_t kRecordLength = 12;
constexpr uint16_t kNumber = 0, kRegion = 4, kCity = 6;

struct Keys {
  key_seg number{1, kNumber, 4};
  key_seg region{2, kRegion, 2};
  kdb keys[2];
  PfbKeys section;
  Keys() {
    keys[0].key_no = 0;
    keys[0].segs = &number;
    keys[1].key_no = 1;
    keys[1].flags = kKeyDup;
    keys[1].segs = &region;
    section.keys = keys;
    section.key_count = 2;
  }
};

SelectionTest region_not_blank() {
  SelectionTest t;
  t.line = 1;
  t.op = 6;
  t.left = RecordField{kRegion, 2, 1};
  t.constant = " ";
  return t;
}

// The selection a case asks for: none (0), the region not blank (1), which
// the key's entries decide, or a test on key 0's number (2), which they do
// not. tests holds the lines and must outlive the plan.
void select_by(int selection, QueryPlan& plan, std::vector<SelectionTest>& tests) {
  if (!selection) return;
  tests.push_back(region_not_blank());
  if (selection == 2) {
    tests[0].left = RecordField{kNumber, 4, 1};
    tests[0].constant = "0003";
  }
  plan.selection = compile_selection(parse_selection("1").tree.get());
  plan.test_line = [&tests](uint32_t, const uint8_t* r) { return test_selection_line(tests[0], r); };
}

QueryPlan plan_on(std::vector<SortElement> fields) {
  QueryPlan plan;
  plan.elements = std::move(fields);
  plan.elements.push_back(make_sort_element(0, sort_key_type::kSequence, 0, 0));
  assign_key_offsets(plan.elements);
  plan.levels = static_cast<uint8_t>(plan.elements.size() - 1);
  return plan;
}

TEST(QueryKeyOrder, EachConditionUnmetLeavesTheQueryToTheSort) {
  struct Case {
    const char* name;
    void (*change)(Keys&, QueryPlan&, std::vector<SelectionTest>&);
    bool key_chosen;
  };
  const Case cases[] = {
      {"every condition holds", [](Keys&, QueryPlan&, std::vector<SelectionTest>&) {}, true},
      {"a selection line on key 0's number, which the key carries too",
       [](Keys&, QueryPlan&, std::vector<SelectionTest>& t) { t[0].left = RecordField{kNumber, 4, 1}; }, true},
      {"the key leaves its null record out",
       [](Keys& k, QueryPlan&, std::vector<SelectionTest>&) { k.keys[1].flags |= kKeyLoadNull; }, false},
      {"key 0 leaves its null record out",
       [](Keys& k, QueryPlan&, std::vector<SelectionTest>&) { k.keys[0].flags |= kKeyLoadNull; }, false},
      {"key 0 has duplicates", [](Keys& k, QueryPlan&, std::vector<SelectionTest>&) { k.keys[0].flags |= kKeyDup; },
       false},
      {"the sort field is not the key's first segment",
       [](Keys&, QueryPlan& p, std::vector<SelectionTest>&) {
         p = plan_on({make_sort_element(1, sort_key_type::kAlpha, kCity, 6)});
       },
       false},
      {"the sort field is shorter than the segment",
       [](Keys&, QueryPlan& p, std::vector<SelectionTest>&) {
         p = plan_on({make_sort_element(1, sort_key_type::kAlpha, kRegion, 1)});
       },
       false},
      {"a second sort field the key does not have",
       [](Keys&, QueryPlan& p, std::vector<SelectionTest>&) {
         p = plan_on({make_sort_element(1, sort_key_type::kAlpha, kRegion, 2),
                      make_sort_element(2, sort_key_type::kAlpha, kCity, 6)});
       },
       false},
      {"no sort field: the order is key 0's", [](Keys&, QueryPlan& p, std::vector<SelectionTest>&) { p = plan_on({}); },
       false},
      {"a selection line tests a field outside the key",
       [](Keys&, QueryPlan&, std::vector<SelectionTest>& t) { t[0].left = RecordField{kCity, 6, 1}; }, false},
      {"a selection line compares with a field outside the key",
       [](Keys&, QueryPlan&, std::vector<SelectionTest>& t) { t[0].right_field = RecordField{kCity, 2, 1}; }, false},
  };
  for (const Case& c : cases) {
    Keys keys;
    QueryPlan plan = plan_on({make_sort_element(1, sort_key_type::kAlpha, kRegion, 2)});
    std::vector<SelectionTest> tests{region_not_blank()};
    c.change(keys, plan, tests);
    const std::optional<KeyBytes> key = key_for_query(keys.section, plan, tests);
    EXPECT_EQ(key.has_value(), c.key_chosen) << c.name;
    if (key) {
      EXPECT_EQ(key->key_number, 1) << c.name;
      EXPECT_EQ(key->lead_length, 2u) << c.name;
      EXPECT_EQ(key->length, 6u) << c.name << ": the region, then key 0's number";
    }
  }
}

// The records of a fixture, keyed in both orders: the sort reads them by
// number (key 0), the build takes key 1's entries (region, then number).
struct Customers {
  std::vector<std::vector<uint8_t>> records;
  uint8_t buffer[kRecordLength] = {};
  uint8_t position[4] = {};
  size_t next = 0;

  explicit Customers(const std::vector<std::string>& regions) {
    for (size_t n = 0; n < regions.size(); ++n) {
      char text[48];
      std::snprintf(text, sizeof text, "%04zu%-2.2sCITY%02zu", n, regions[n].c_str(), n);
      std::vector<uint8_t> record(text, text + kRecordLength);
      std::memcpy(record.data() + kRegion, regions[n].data(), 2);  // bytes below blank too
      records.push_back(record);
    }
  }
  bool read_next(arb& a) {
    if (next == records.size()) {
      a.status = kFmNotFound;
      return false;
    }
    const uint32_t n = static_cast<uint32_t>(next++);
    std::memcpy(buffer, records[n].data(), kRecordLength);
    std::memcpy(position, &n, 4);
    a.status = 0;
    return true;
  }
  // Key 1's entries as the index orders them: region bytes (or, for a
  // binary region, its value), then the number.
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries(bool binary_region) const {
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> out;
    for (uint32_t n = 0; n < records.size(); ++n) {
      std::vector<uint8_t> key(records[n].begin() + kRegion, records[n].begin() + kRegion + 2);
      key.insert(key.end(), records[n].begin() + kNumber, records[n].begin() + kNumber + 4);
      out.emplace_back(key, n);
    }
    auto value = [](const std::vector<uint8_t>& k) { return k[0] | k[1] << 8; };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
      if (binary_region && value(a.first) != value(b.first)) return value(a.first) < value(b.first);
      return a.first < b.first;
    });
    return out;
  }
};

std::vector<std::string> pointer_records(const PointerFile* pointers) {
  std::vector<std::string> out;
  PointerRecord r;
  for (uint64_t i = 0; pointers && pointers->read(i, &r); ++i) {
    uint32_t n;
    std::memcpy(&n, r.position.data(), 4);
    out.push_back(std::to_string(r.before) + "/" + std::to_string(n) + "/" + std::to_string(r.after));
  }
  return out;
}

class QueryKeyOrderResult : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    dir_ = fs::temp_directory_path() / ("vorn-qkey-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(QueryKeyOrderResult, TheKeysResultIsTheSortsOrTheBuildStops) {
  const std::string blank = "  ";
  const std::string zeros(2, '\0');
  const std::string low = std::string(1, '\x01') + "A";
  // A binary region of value 5 little-endian, and of 3 and 7.
  const std::string five("\x05\x00", 2), three("\x03\x00", 2), seven("\x07\x00", 2);
  struct Case {
    const char* name;
    std::vector<std::string> regions;
    // 1: the region is not blank (the key's own bytes decide); 2: the number
    // is not 0003 (key 0's bytes in the entry: each entry judged).
    int selection;
    bool binary_with_null_five;
    bool same_as_sort;  // else the build stops
  };
  const std::vector<Case> cases = {
      {"blank and duplicate regions, blanks left out", {"WE", blank, "EA", "WE", blank, "NO", "EA", "EA"}, 1, false, true},
      {"blank and duplicate regions, blanks taken (first either way)",
       {"WE", blank, "EA", "WE", blank, "NO", "EA"}, 0, false, true},
      {"a selection on key 0's number", {"WE", blank, "EA", "WE", blank, "NO", "EA"}, 2, false, true},
      {"a region below blank: the index has it before the blanks, the sort after", {"WE", blank, low, "EA"}, 0,
       false, false},
      {"a region of zero bytes and blank ones: the sort takes them as equal", {blank, zeros, "EA", blank}, 0, false,
       false},
      {"only a region below blank, no blanks", {"WE", low, "EA", low}, 0, false, true},
      {"a null value that is the lowest value", {seven, five, seven, five}, 0, true, true},
      {"a null value between other values: the sort has it first", {seven, five, three}, 0, true, false},
  };
  for (const size_t run_memory : {size_t{4096}, size_t{24}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", run memory " + std::to_string(run_memory));
      Customers customers(c.regions);
      SortElement region = c.binary_with_null_five ? make_sort_element(1, sort_key_type::kBinary, kRegion, 2)
                                                   : make_sort_element(1, sort_key_type::kAlpha, kRegion, 2);
      if (c.binary_with_null_five) region.null_value = {0x05, 0x00};
      QueryPlan plan = plan_on({region});
      std::vector<SelectionTest> tests;
      select_by(c.selection, plan, tests);
      Keys keys;
      const std::optional<KeyBytes> key = key_for_query(keys.section, plan, tests);
      ASSERT_TRUE(key);
      EXPECT_EQ(key->lead_decides, c.selection != 2);

      arb a;
      a.record = customers.buffer;
      a.buffer_size = kRecordLength;
      a.position = customers.position;
      a.position_length = 4;
      QueryCounters sorted_counts;
      QuerySelectionResult sorted = select_and_sort(
          a, [&](arb& x) { return customers.read_next(x); }, plan, run_memory, SortFiles{dir_.string(), 1},
          sorted_counts);
      ASSERT_TRUE(sorted.pointers);

      QueryCounters built_counts;
      KeyOrderResult built(plan, *key, kRecordLength, 4, run_memory, SortFiles{dir_.string(), 100});
      bool stopped = false;
      for (const auto& [entry, n] : customers.entries(c.binary_with_null_five)) {
        uint8_t position[4];
        std::memcpy(position, &n, 4);
        if (!built.add(entry.data(), static_cast<uint32_t>(entry.size()), position, 4, built_counts)) {
          stopped = true;
          break;
        }
      }
      EXPECT_FALSE(built.failed());
      EXPECT_EQ(!stopped, c.same_as_sort);
      if (stopped) continue;
      std::unique_ptr<PointerFile> pointers = built.finish();
      ASSERT_TRUE(pointers);
      EXPECT_EQ(pointer_records(pointers.get()), pointer_records(sorted.pointers.get()));
      EXPECT_EQ(built_counts.included, sorted_counts.included);
      EXPECT_EQ(built_counts.excluded_by_selection, sorted_counts.excluded_by_selection);
      pointers->remove();
    }
  }
}

// A walk hands the entries over a run at a time (a leaf's rest, or one
// entry): the result, its counts and where a build stops are those of the
// same entries taken one by one, whatever the runs' lengths, with the
// region deciding the selection or not, in memory or on disk.
TEST_F(QueryKeyOrderResult, EntriesTakenInRunsGiveWhatTheyGiveOneByOne) {
  const std::string blank = "  ", low = std::string(1, '\x01') + "A";
  std::vector<std::string> regions;
  for (int n = 0; n < 300; ++n) regions.push_back(n % 7 == 3 ? blank : n % 3 == 0 ? "WE" : n % 3 == 1 ? "EA" : "NO");
  std::vector<std::string> stopping = regions;
  stopping[150] = low;  // below blank: the build stops there
  for (const auto* set : {&regions, &stopping}) {
    for (const int selection : {0, 1, 2}) {
      for (const size_t run_memory : {size_t{1 << 16}, size_t{24}}) {
        SCOPED_TRACE("selection " + std::to_string(selection) + ", run memory " + std::to_string(run_memory) +
                     (set == &stopping ? ", stopping" : ""));
        Customers customers(*set);
        QueryPlan plan = plan_on({make_sort_element(1, sort_key_type::kAlpha, kRegion, 2)});
        std::vector<SelectionTest> tests;
        select_by(selection, plan, tests);
        Keys keys;
        const std::optional<KeyBytes> key = key_for_query(keys.section, plan, tests);
        ASSERT_TRUE(key);
        // The entries as a leaf holds them: a record seek's room before each
        // key, a down pointer's after it; the positions one after another.
        const auto entries = customers.entries(false);
        constexpr uint32_t kStride = 6 + 8;
        std::vector<uint8_t> page(entries.size() * kStride), positions(entries.size() * 4);
        for (size_t i = 0; i < entries.size(); ++i) {
          std::memcpy(page.data() + i * kStride + 4, entries[i].first.data(), 6);
          std::memcpy(positions.data() + i * 4, &entries[i].second, 4);
        }

        QueryCounters one_counts;
        KeyOrderResult one(plan, *key, kRecordLength, 4, run_memory, SortFiles{dir_.string(), 100});
        bool one_stopped = false;
        for (size_t i = 0; i < entries.size() && !one_stopped; ++i)
          one_stopped = !one.add(page.data() + i * kStride + 4, 6, positions.data() + i * 4, 4, one_counts);
        // Blanks left out, a region below them is in the sort's order.
        EXPECT_EQ(one_stopped, set == &stopping && selection != 1);
        std::unique_ptr<PointerFile> one_pointers = one_stopped ? nullptr : one.finish();

        for (const uint32_t run_length : {1u, 5u, 64u, 1000u}) {
          SCOPED_TRACE("runs of " + std::to_string(run_length));
          QueryCounters run_counts;
          KeyOrderResult runs(plan, *key, kRecordLength, 4, run_memory, SortFiles{dir_.string(), 101});
          bool stopped = false;
          for (uint32_t at = 0; at < entries.size() && !stopped; at += run_length) {
            KeyEntries run;
            run.keys = page.data() + size_t(at) * kStride + 4;
            run.key_stride = kStride;
            run.key_length = 6;
            run.positions = positions.data() + size_t(at) * 4;
            run.position_length = 4;
            run.count = std::min<uint32_t>(run_length, uint32_t(entries.size()) - at);
            stopped = !runs.add_entries(run, run_counts);
          }
          EXPECT_FALSE(runs.failed());
          EXPECT_EQ(stopped, one_stopped);
          if (stopped) continue;
          std::unique_ptr<PointerFile> pointers = runs.finish();
          ASSERT_TRUE(pointers);
          EXPECT_EQ(pointer_records(pointers.get()), pointer_records(one_pointers.get()));
          EXPECT_EQ(run_counts.included, one_counts.included);
          EXPECT_EQ(run_counts.excluded_by_selection, one_counts.excluded_by_selection);
          pointers->remove();
        }
        if (one_pointers) one_pointers->remove();
      }
    }
  }
}

}  // namespace
}  // namespace vorn
