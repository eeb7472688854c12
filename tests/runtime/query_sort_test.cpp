// The query sort against std::stable_sort, its key parts by type, its break
// levels and its work files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <tuple>

#include "conversions/packed_decimal.h"
#include "runtime/types/query/query_sort.h"
#include "runtime/types/query/sort_keys.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// A record of the test file: region (alpha 4), amount (packed 3 bytes,
// 5 digits), count (signed binary 2 bytes).
struct Row {
  std::string region;
  // Three packed bytes hold five digits and a sign, so a test amount has to stay within -99999 to
  // 99999.
  int32_t amount = 0;
  int16_t count = 0;
};

// The record starts out blank, so a region shorter than four characters is padded on the right and
// a longer one is cut at four. The amount follows at offset 4 and the count at offset 7, the
// offsets that row_elements gives the sort.
std::vector<uint8_t> record_of(const Row& row) {
  std::vector<uint8_t> record(9, ' ');
  std::memcpy(record.data(), row.region.data(), std::min<size_t>(4, row.region.size()));
  pd_cvp(record.data() + 4, 3, row.amount);
  uint16_t count = static_cast<uint16_t>(row.count);
  // The low byte goes first, whatever the host's byte order: a count of -2 is 0xFFFE and is stored
  // as FE FF.
  record[7] = static_cast<uint8_t>(count);
  record[8] = static_cast<uint8_t>(count >> 8);
  return record;
}

// The elements stand from major to minor, and the first argument is the break level: 1 region, 2
// amount, 3 count. The caller's flag turns the amount's order around; the count is ascending and
// signed.
std::vector<SortElement> row_elements(bool amount_descending) {
  std::vector<SortElement> elements(4);
  elements[0] = make_sort_element(1, sort_key_type::kAlpha, 0, 4);
  elements[1] = make_sort_element(2, sort_key_type::kPacked, 4, 3, amount_descending);
  elements[2] = make_sort_element(3, sort_key_type::kBinary, 7, 2, false, true);
  // The sequence has break level 0 and reads no field. Its four key bytes come from the number
  // given to build_sort_key, so rows equal in all three fields still get different keys and come
  // out in the order they were added.
  elements[3] = make_sort_element(0, sort_key_type::kSequence, 0, 0);
  return elements;
}

// A sort over rows in a scratch directory; positions are the row numbers.
class SortRun {
 public:
  SortRun(std::vector<SortElement> elements, size_t run_memory) : elements_(std::move(elements)) {
    // The offsets are written into elements_ and the total length is returned, so this must come
    // before the shape below and before a key is built.
    key_length_ = assign_key_offsets(elements_);
    // The object's address in the name keeps two SortRun objects alive at the same time out of
    // each other's directory, which files_left depends on.
    dir_ = fs::temp_directory_path() / ("vorn-qsort-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir_);
    // The 3 is the number of break levels and is the same for every SortRun. Neighbours that
    // differ in the sequence alone are therefore reported at level 4, even when a test sorts by a
    // single field.
    SortShape shape{key_length_, 4, 3, key_byte_levels(elements_, key_length_)};
    sort_ = std::make_unique<QuerySort>(shape, run_memory, SortFiles{dir_.string(), 41});
  }
  ~SortRun() { fs::remove_all(dir_); }

  // Positions count from 0 and sequence numbers from 1. The one key buffer is filled again for the
  // next row, so the sort has to take the bytes during its add. A failed assertion leaves this
  // method but not the test that called it.
  void add(const std::vector<Row>& rows) {
    std::vector<uint8_t> key(key_length_);
    for (uint32_t n = 0; n < rows.size(); ++n) {
      auto record = record_of(rows[n]);
      ASSERT_TRUE(build_sort_key(elements_, record.data(), n + 1, std::nullopt, key.data()));
      uint8_t position[4];
      std::memcpy(position, &n, 4);
      ASSERT_TRUE(sort_->add(key.data(), position)) << sort_->error();
    }
  }

  // Ends the input and reads the pointer records by index until read fails past the last one. A
  // failed finish is reported without a fatal assertion, which a method returning a value cannot
  // use, and gives an empty list. The pointer file is kept in pointers_ so that a test can remove
  // it later.
  std::vector<PointerRecord> result() {
    pointers_ = sort_->finish();
    EXPECT_TRUE(pointers_) << sort_->error();
    std::vector<PointerRecord> records;
    if (!pointers_) return records;
    PointerRecord record;
    for (uint64_t i = 0; pointers_->read(i, &record); ++i) records.push_back(record);
    return records;
  }

  size_t files_left() const { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); }
  QuerySort& sort() { return *sort_; }
  // Valid only after result() has succeeded; until then pointers_ is null.
  PointerFile& pointers() { return *pointers_; }

 private:
  std::vector<SortElement> elements_;
  uint32_t key_length_ = 0;
  fs::path dir_;
  std::unique_ptr<QuerySort> sort_;
  std::unique_ptr<PointerFile> pointers_;
};

uint32_t row_number(const PointerRecord& record) {
  uint32_t n;
  std::memcpy(&n, record.position.data(), 4);
  return n;
}

// The generator's raw numbers are reduced by remainder, so a seed gives the same rows on every
// platform. The value ranges are narrow, with 6 regions, 2001 amounts and 61 counts, so that large
// inputs also contain rows equal in all three fields.
std::vector<Row> random_rows(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  const char* regions[] = {"EAST", "WEST", "    ", "NORT", "east", "SOUT"};
  std::vector<Row> rows(count);
  for (auto& row : rows) {
    row.region = regions[random() % 6];
    row.amount = static_cast<int32_t>(random() % 2001) - 1000;
    // The remainder becomes an int before 30 is taken off; in unsigned arithmetic 5 - 30 would
    // wrap instead of giving -25.
    row.count = static_cast<int16_t>(static_cast<int>(random() % 61) - 30);
  }
  return rows;
}

// The order the query promises: region (blank first), amount descending,
// count, then selection order.
std::vector<uint32_t> expected_order(const std::vector<Row>& rows) {
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // A blank region counts as the empty string, lower than every other region, as its key part is
  // all zero bytes.
  auto region_key = [](const std::string& r) { return r == "    " ? std::string() : r; };
  // Stability keeps equal rows in input order, which the sort itself gets from the sequence part
  // of its key.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Row& x = rows[a];
    const Row& y = rows[b];
    if (region_key(x.region) != region_key(y.region)) return region_key(x.region) < region_key(y.region);
    if (x.amount != y.amount) return x.amount > y.amount;
    return x.count < y.count;
  });
  return order;
}

// The level at which two neighbours in the expected order break.
uint16_t expected_break(const Row& x, const Row& y) {
  // The first differing field, from major to minor, decides: EAST 5 1 next to EAST 5 2 breaks at
  // 3. Two equal rows give 4, one past the last field.
  if (x.region != y.region) return 1;
  if (x.amount != y.amount) return 2;
  if (x.count != y.count) return 3;
  return 4;
}

// (records, entries a run holds)
class QuerySortSizes : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {
 protected:
  // Packed values read their sign by the control block's nibbles.
  void SetUp() override { test::fresh_engine(); }
};

// The same preparation for tests without parameters; the alias below gives the key part tests a
// suite name of their own.
class QuerySortRuns : public ::testing::Test {
 protected:
  void SetUp() override { test::fresh_engine(); }
};
using QuerySortKeys = QuerySortRuns;

// Runs of 16 entries (the entry is 19 bytes of key and 4 of position) drive
// the larger inputs through several cascade passes; runs of 5,000 entries
// are written to their merge files in several blocks.
TEST_P(QuerySortSizes, OrderAndBreakLevelsEqualAStableSortAndNoWorkFileIsLeft) {
  auto [count, run_entries] = GetParam();
  // The seed depends on the count alone, so both run sizes sort the same rows.
  auto rows = random_rows(count, static_cast<uint32_t>(count) + 7);
  SortRun run(row_elements(true), run_entries * 23);
  run.add(rows);
  auto records = run.result();
  auto order = expected_order(rows);
  ASSERT_EQ(records.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(row_number(records[i]), order[i]) << "at " << i;
    // The first record has no break before it and the last none after it, both shown as 0. In
    // between, a record's after equals the next one's before.
    uint16_t before = i == 0 ? 0 : expected_break(rows[order[i - 1]], rows[order[i]]);
    uint16_t after = i + 1 == order.size() ? 0 : expected_break(rows[order[i]], rows[order[i + 1]]);
    ASSERT_EQ(records[i].before, before) << "at " << i;
    ASSERT_EQ(records[i].after, after) << "at " << i;
  }
  // The limit is the capacity the sort reports, not run_entries. A run that is exactly full
  // already goes to disk.
  EXPECT_EQ(run.sort().went_to_disk(), count >= run.sort().capacity());
  EXPECT_EQ(run.files_left(), run.sort().went_to_disk() ? 1u : 0u) << "only the pointer file stays";
  EXPECT_TRUE(run.pointers().remove());
  EXPECT_EQ(run.files_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, QuerySortSizes,
                         ::testing::Combine(::testing::Values(0, 1, 15, 16, 17, 255, 256, 257, 1000, 100000),
                                            ::testing::Values(16, 5000)));

// A key of eight bytes or fewer (here a two-byte field and the sequence)
// is ordered by one number read across its entry, the position after the
// key masked off: through one run and through the merge passes alike.
TEST_F(QuerySortRuns, ShortKeysOrderAsTheirBytes) {
  // The key is 2 bytes of region and 4 of sequence; with the 4-byte position an entry is 10 bytes,
  // so the 160 bytes given below hold 16 entries.
  std::vector<SortElement> elements = {make_sort_element(1, sort_key_type::kAlpha, 0, 2),
                                       make_sort_element(0, sort_key_type::kSequence, 0, 0)};
  for (size_t count : {0u, 1u, 15u, 16u, 17u, 1000u, 20000u}) {
    auto rows = random_rows(count, static_cast<uint32_t>(count) + 3);
    SortRun run(elements, 16 * 10);
    run.add(rows);
    auto records = run.result();
    auto head = [&](uint32_t n) { return rows[n].region.substr(0, 2) == "  " ? std::string() : rows[n].region.substr(0, 2); };
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return head(a) < head(b); });
    ASSERT_EQ(records.size(), count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(row_number(records[i]), order[i]) << count << " records, at " << i;
      // The six regions differ in their first two characters, so a change of region is always a
      // break at 1; rows of one region give 4.
      uint16_t after = i + 1 == count ? 0 : (head(order[i]) != head(order[i + 1]) ? 1 : 4);
      ASSERT_EQ(records[i].after, after) << count << " records, at " << i;
    }
    EXPECT_EQ(run.sort().went_to_disk(), count >= 16);
    if (run.sort().went_to_disk()) EXPECT_TRUE(run.pointers().remove());
  }
}

// The default run of 65280 bytes holds 256 entries of 255 bytes: 255 records
// are sorted in memory, 256 go through the merge files.
TEST_F(QuerySortRuns, TheDefaultRunHolds256EntriesOf255Bytes) {
  // 247 bytes of field and 4 of sequence make a key of 251; the 4-byte position brings the entry
  // to 255, and 65280 / 255 is 256.
  std::vector<SortElement> elements(2);
  elements[0] = make_sort_element(1, sort_key_type::kAlpha, 0, 247);
  elements[1] = make_sort_element(0, sort_key_type::kSequence, 0, 0);
  uint32_t key_length = assign_key_offsets(elements);
  ASSERT_EQ(key_length + 4, 255u);
  for (uint32_t count : {255u, 256u}) {
    fs::path dir = fs::temp_directory_path() / ("vorn-qsort-default-" + std::to_string(count));
    fs::create_directories(dir);
    {
      QuerySort sort({key_length, 4, 1, key_byte_levels(elements, key_length)}, query_run_memory(),
                     SortFiles{dir.string(), 1});
      EXPECT_EQ(sort.capacity(), 256u);
      // Every record gets this same key, with no sequence built into it: the test looks at counts
      // and at the way taken, not at the order.
      std::vector<uint8_t> key(key_length, 'A');
      for (uint32_t n = 0; n < count; ++n) ASSERT_TRUE(sort.add(key.data(), reinterpret_cast<uint8_t*>(&n)));
      auto pointers = sort.finish();
      ASSERT_TRUE(pointers);
      EXPECT_EQ(pointers->count(), count);
      EXPECT_EQ(sort.went_to_disk(), count == 256);
      pointers->remove();
    }
    fs::remove_all(dir);
  }
}

// The loop changes the environment between calls, so it also requires the setting to be read anew
// at each call. Text after the digits, a minus sign, zero and an empty value all give the default
// of 65280.
TEST_F(QuerySortRuns, RunMemoryComesFromTheSettingAndABadOneCountsAsUnset) {
  struct Case {
    const char* value;
    size_t expected;
  } cases[] = {{nullptr, 65280}, {"4096", 4096}, {"", 65280}, {"12k", 65280}, {"-5", 65280}, {"0", 65280}};
  for (const auto& c : cases) {
    if (c.value) setenv("VORN_RUN_MEM", c.value, 1);
    else unsetenv("VORN_RUN_MEM");
    EXPECT_EQ(query_run_memory(), c.expected) << (c.value ? c.value : "unset");
  }
  // Later tests in this process, such as those using the default run, must not find the last
  // case's value.
  unsetenv("VORN_RUN_MEM");
}

// A run never holds fewer than two entries, however small the setting.
TEST_F(QuerySortRuns, ARunHoldsAtLeastTwoEntries) {
  auto rows = random_rows(40, 3);
  // One byte of memory is less than a single entry. The 40 rows then fill twenty runs of two, and
  // the test checks that the merge loses none.
  SortRun run(row_elements(false), 1);
  EXPECT_EQ(run.sort().capacity(), 2u);
  run.add(rows);
  auto records = run.result();
  ASSERT_EQ(records.size(), 40u);
}

// ---- key parts

std::vector<uint8_t> part_of(SortElement element, const std::vector<uint8_t>& field, uint32_t included = 0) {
  // The element is a copy, so its place and length can be set from the bytes given; this is why
  // the tables below pass 0 for both. The length must be set before key_part_length is asked.
  element.field_offset = 0;
  element.field_length = element.key_type == sort_key_type::kSequence ? 0 : static_cast<uint32_t>(field.size());
  element.key_offset = 0;
  std::vector<uint8_t> key(key_part_length(element));
  EXPECT_TRUE(build_key_part(element, field.data(), included, std::nullopt, key.data()));
  return key;
}

// The null value is given in the field's own stored form, so that it can be compared with the
// field's bytes.
SortElement with_null(SortElement element, std::vector<uint8_t> null_value) {
  element.null_value = std::move(null_value);
  return element;
}

// The length is in bytes and leaves room for 2 * length - 1 digits: 999 fits in two bytes, 99999
// in three.
std::vector<uint8_t> packed(int32_t value, int length) {
  std::vector<uint8_t> bytes(length);
  pd_cvp(bytes.data(), length, value);
  return bytes;
}

// Numeric parts begin with a byte that is 1 for a value and 0 for null, and a null's remaining
// bytes are zero. Binary values are turned to high byte first, and signed ones have their top bit
// flipped: -1 goes from FFFF to 7FFF and 1 becomes 8001, so negatives compare lower. A descending
// part is complemented, 'A' from 41 to BE.
TEST_F(QuerySortKeys, EachTypeGivesItsPart) {
  using V = std::vector<uint8_t>;
  struct Case {
    const char* what;
    SortElement element;
    V field;
    // Packed parts hold a sign digit, 1 for plus and 0 for minus, and then the digits,
    // complemented to nine when negative. +123 in three bytes is 1 and 00123, giving 10 01 23;
    // -123 is 0 and 99876, giving 09 98 76. The scaled part is widened to seven digits, so -1 from
    // a two-byte field is 0 and 9999998.
    V part;
  } cases[] = {
      {"sequence", make_sort_element(0, sort_key_type::kSequence, 0, 0), {}, {0x00, 0x01, 0x02, 0x03}},
      {"alpha", make_sort_element(0, sort_key_type::kAlpha, 0, 0), {'A', 'b', ' '}, {'A', 'b', ' '}},
      {"blank alpha", make_sort_element(0, sort_key_type::kAlpha, 0, 0), {' ', ' '}, {0, 0}},
      {"logic", make_sort_element(0, sort_key_type::kLogic, 0, 0), {'1'}, {'1'}},
      {"binary unsigned", make_sort_element(0, sort_key_type::kBinary, 0, 0), {0x34, 0x12}, {1, 0x12, 0x34}},
      {"binary signed -1", make_sort_element(0, sort_key_type::kBinary, 0, 0, false, true), {0xFF, 0xFF}, {1, 0x7F, 0xFF}},
      {"binary signed 1", make_sort_element(0, sort_key_type::kBinary, 0, 0, false, true), {0x01, 0x00}, {1, 0x80, 0x01}},
      {"binary null", with_null(make_sort_element(0, sort_key_type::kBinary, 0, 0), {0x05, 0x00}), {0x05, 0x00}, {0, 0, 0}},
      {"packed +123", make_sort_element(0, sort_key_type::kPacked, 0, 0), packed(123, 3), {1, 0x10, 0x01, 0x23}},
      {"packed -123", make_sort_element(0, sort_key_type::kPacked, 0, 0), packed(-123, 3), {1, 0x09, 0x98, 0x76}},
      {"scaled -1", make_sort_element(0, sort_key_type::kScaledPacked, 0, 0), packed(-1, 2), {1, 0x09, 0x99, 0x99, 0x98}},
      {"alpha descending", make_sort_element(0, sort_key_type::kAlpha, 0, 0, true), {'A'}, {0xBE}},
  };
  // The number 0x010203 matters to the sequence case alone, which must return it high byte first.
  for (const auto& c : cases) EXPECT_EQ(part_of(c.element, c.field, 0x010203), c.part) << c.what;
}

// Byte order of the parts is value order, negative values included, for
// every pair of a range of values.
TEST_F(QuerySortKeys, NumericPartsCompareInValueOrder) {
  // The values ascend, so comparing neighbours is enough to prove the whole order. Pairs such as
  // -1000 and -999 or 999 and 1000 cross a change in the number of digits, and -1, 0 and 1 cross
  // the sign.
  std::vector<int32_t> values = {-99999, -1000, -999, -12, -3, -1, 0, 1, 3, 12, 999, 1000, 99999};
  for (uint8_t type : {sort_key_type::kPacked, sort_key_type::kScaledPacked, sort_key_type::kBinary}) {
    SortElement element = make_sort_element(0, type, 0, 0, false, true);
    for (size_t i = 0; i + 1 < values.size(); ++i) {
      {
        std::vector<uint8_t> low, high;
        if (type == sort_key_type::kBinary) {
          int32_t a = values[i], b = values[i + 1];
          low.assign(reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&a) + 4);
          high.assign(reinterpret_cast<uint8_t*>(&b), reinterpret_cast<uint8_t*>(&b) + 4);
        } else {
          low = packed(values[i], 3);
          high = packed(values[i + 1], 3);
        }
        // Vectors of unsigned bytes compare from the first byte on, the order in which keys are
        // meant to compare.
        EXPECT_LT(part_of(element, low), part_of(element, high)) << int(type) << ": " << values[i] << " < " << values[i + 1];
      }
    }
  }
}

// Descending fields put blanks (all zero bytes, complemented) last; a null
// numeric value comes before every value of its field.
TEST_F(QuerySortKeys, BlanksSortLastDescendingAndNullsFirst) {
  SortElement descending = make_sort_element(0, sort_key_type::kAlpha, 0, 0, true);
  // The blanks become 00 00 and then FF FF, above the BE BE of 'AA'.
  EXPECT_GT(part_of(descending, {' ', ' '}), part_of(descending, {'A', 'A'}));
  SortElement nullable = with_null(make_sort_element(0, sort_key_type::kPacked, 0, 0), packed(0, 2));
  // The first byte decides: the null 0 has a part of all zeros, while -999 starts with the 1 of a
  // present value although its digits complement to 000.
  EXPECT_LT(part_of(nullable, packed(0, 2)), part_of(nullable, packed(-999, 2)));
}

}  // namespace
}  // namespace vorn
