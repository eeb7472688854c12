// Loading many records at once (brf_add_all): the files it makes pass the
// independent checkers and the verifier, read back in both orders, match
// what records added one by one make, and take the normal changes after.
#include <algorithm>
#include <cstring>
#include <random>

#include "files/utilities/record_analyser.h"
#include "files/utilities/root_description.h"
#include "key_file_checker.h"
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

constexpr int kKeyLength = 7;
constexpr int kPageKeys = (2048 - 12) / (kKeyLength + 8);  // m of a 7-byte key

class RecordFileBulk : public RecordFileTest {
 protected:
  // A new file keyed on its first 7 bytes.
  void open_keyed() {
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    bt_keydef k = byte_key({{0, kKeyLength}});
    ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
    brf_slct_key(access_, 0);
  }
  static std::vector<std::vector<uint8_t>> records(const std::vector<int>& numbers) {
    std::vector<std::vector<uint8_t>> out;
    for (int n : numbers) out.push_back(numbered(n));
    return out;
  }
  static std::vector<int> counting(int count) {
    std::vector<int> numbers(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) numbers[size_t(n)] = n;
    return numbers;
  }
  KeyFileReport keys() {
    return check_key_file(key(), 0, [](const uint8_t* x, const uint8_t* y) { return std::memcmp(x, y, kKeyLength); });
  }
  // The files are sound by the checkers and the verifier, the index holds
  // every record's key at its record, and reads in key order give the
  // records sorted.
  void expect_sound_and_whole(const std::vector<int>& numbers) {
    const DataFileReport data = check_data_file(dat());
    ASSERT_EQ(data.error, "");
    ASSERT_EQ(data.live.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(data.live[i].data, numbered(numbers[i])) << i;
    const KeyFileReport index = keys();
    ASSERT_EQ(index.error, "");
    ASSERT_EQ(index.entries.size(), numbers.size());
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (int n : sorted) expected.emplace_back(reinterpret_cast<const char*>(numbered(n).data()), numbered(n).size());
    brf_slct_key(access_, 0);
    EXPECT_EQ(read_all(), expected);
    for (size_t i = 0; i < index.entries.size(); ++i) {
      const auto live = std::find_if(data.live.begin(), data.live.end(),
                                     [&](const DataRecord& r) { return r.seek == index.entries[i].record_seek; });
      ASSERT_NE(live, data.live.end()) << i;
      EXPECT_EQ(live->data, numbered(sorted[i])) << i;
    }
    close();
    EXPECT_TRUE(brf_anal(path_.c_str(), AnalyseMode::verify));
    ASSERT_EQ(open(0, 0), kBrfOk);
    brf_slct_key(access_, 0);
  }
};

// Counts at the edges of a page (m - 1 keys fill one), of two levels and of
// three (past m * m keys).
TEST_F(RecordFileBulk, SortedRecordsOfEveryTreeShapeLoadSoundAndTakeNormalChangesAfter) {
  const int counts[] = {1, 2, kPageKeys - 1, kPageKeys, kPageKeys + 1, 2 * kPageKeys, 2 * kPageKeys + 1,
                        kPageKeys * kPageKeys + 3};
  for (int count : counts) {
    SCOPED_TRACE(count);
    close();
    std::remove(dat().c_str());
    std::remove(key().c_str());
    open_keyed();
    std::vector<int> numbers = counting(count);
    for (int& n : numbers) n *= 2;  // room for odd numbers between
    size_t failed = 0;
    ASSERT_EQ(brf_add_all(access_, RecordBatch(records(numbers)), &failed), kBrfOk);
    EXPECT_EQ(failed, SIZE_MAX);
    expect_sound_and_whole(numbers);
    // The tree takes inserts and deletes through the normal path.
    for (int n = 1; n < std::min(2 * count, 600); n += 2) {
      ASSERT_EQ(add(access_, numbered(n)), kBrfOk) << n;
      numbers.push_back(n);
    }
    std::string held;
    ASSERT_EQ(hold(0, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
    numbers.erase(numbers.begin());
    const KeyFileReport after = keys();
    EXPECT_EQ(after.error, "");
    EXPECT_EQ(after.entries.size(), numbers.size());
  }
}

// The records a load in bulk stores are the bytes that adding them one by
// one stores.
TEST_F(RecordFileBulk, TheDataFileIsByteForByteWhatAddsOneByOneMake) {
  const std::vector<int> numbers = counting(3 * kPageKeys);
  open_keyed();
  for (const std::vector<uint8_t>& r : records(numbers)) ASSERT_EQ(add(access_, r), kBrfOk);
  close();
  const std::vector<uint8_t> one_by_one = read_bytes(dat());
  std::remove(dat().c_str());
  std::remove(key().c_str());
  open_keyed();
  size_t failed = 0;
  ASSERT_EQ(brf_add_all(access_, RecordBatch(records(numbers)), &failed), kBrfOk);
  close();
  EXPECT_EQ(read_bytes(dat()), one_by_one);
}

// Records out of key order are stored in their order; their keys are sorted.
TEST_F(RecordFileBulk, UnsortedRecordsKeepTheirFileOrderAndTheirKeysAreSorted) {
  std::vector<int> numbers = counting(5 * kPageKeys);
  std::mt19937 shuffle(7);
  std::shuffle(numbers.begin(), numbers.end(), shuffle);
  open_keyed();
  size_t failed = 0;
  ASSERT_EQ(brf_add_all(access_, RecordBatch(records(numbers)), &failed), kBrfOk);
  expect_sound_and_whole(numbers);
}

// A duplicate key refuses the whole load, naming the first record that
// adding one by one would have refused; the file is left as it was.
TEST_F(RecordFileBulk, ADuplicateKeyLoadsNothingAndNamesTheRecordRefused) {
  open_keyed();
  const std::vector<int> numbers = {10, 11, 12, 13, 14, 15, 16, 13, 18, 15, 20};
  size_t failed = 0;
  EXPECT_EQ(brf_add_all(access_, RecordBatch(records(numbers)), &failed), kBrfDuplicate);
  EXPECT_EQ(failed, 7u);
  EXPECT_EQ(read_all(), std::vector<std::string>{});
  expect_sound_and_whole({});
  ASSERT_EQ(brf_add_all(access_, RecordBatch(records({10, 11})), &failed), kBrfOk);
  expect_sound_and_whole({10, 11});
}

// A file with records takes more one by one, and keeps those before a
// refused one.
TEST_F(RecordFileBulk, AFileWithRecordsTakesThemOneByOne) {
  open_keyed();
  ASSERT_EQ(add(access_, numbered(5)), kBrfOk);
  size_t failed = 0;
  EXPECT_EQ(brf_add_all(access_, RecordBatch(records({1, 9, 5, 7})), &failed), kBrfDuplicate);
  EXPECT_EQ(failed, 2u);
  expect_sound_and_whole({5, 1, 9});
}

// A second index, whose null key is left out, is filled too.
// The root's description of the file the null-key tests make, put in
// place for the verifier as the program's wiring puts the STRUCT reader.
std::optional<RootDescription> g_described;
std::optional<RootDescription> described(const std::string&) { return g_described; }

class DescriptionSeam {
 public:
  explicit DescriptionSeam(std::optional<RootDescription> d) : old_(set_root_description_source(described)) {
    g_described = std::move(d);
  }
  ~DescriptionSeam() {
    set_root_description_source(old_);
    g_described.reset();
  }

 private:
  RootDescriptionSource old_;
};

// The second index: the tail's first byte and the number; the record of
// number 0 has its null key.
const std::string kNullText = "N000000/";
const std::vector<uint8_t> kNullRecord(kNullText.begin(), kNullText.end());
bt_keydef by_tail_key() { return byte_key({{8, 1}, {0, kKeyLength}}); }

RootDescription null_key_description(bool leaves_out_null) {
  RootDescription d;
  d.keyed = true;
  d.keys = {byte_key({{0, kKeyLength}}), by_tail_key()};
  d.leaves_out_null = {false, leaves_out_null};
  if (leaves_out_null) d.null_record = kNullRecord;
  return d;
}

class RecordFileNullKeys : public RecordFileBulk {
 protected:
  // A new file with the two indexes (the second leaving null keys out or
  // not), loaded with numbers.
  void make(const std::vector<int>& numbers, bool leaves_out_null) {
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    bt_keydef first = byte_key({{0, kKeyLength}});
    ASSERT_EQ(brf_add_key(access_, &first, true, false, nullptr, 0), kBrfNewIndex);
    bt_keydef second = by_tail_key();
    ASSERT_EQ(brf_add_key(access_, &second, true, leaves_out_null, kNullRecord.data(), uint32_t(kNullRecord.size())),
              kBrfNewIndex);
    size_t failed = 0;
    ASSERT_EQ(brf_add_all(access_, RecordBatch(records(numbers)), &failed), kBrfOk);
  }
};

TEST_F(RecordFileNullKeys, EveryIndexIsFilledAndNullKeysStayOut) {
  const DescriptionSeam seam(null_key_description(true));
  const std::vector<int> numbers = counting(3 * kPageKeys);
  make(numbers, true);
  const KeyFileReport by_tail = check_key_file(key(), 1, [](const uint8_t* x, const uint8_t* y) {
    return std::memcmp(x, y, kKeyLength + 1);
  });
  ASSERT_EQ(by_tail.error, "");
  EXPECT_EQ(by_tail.entries.size(), numbers.size() - 1);
  expect_sound_and_whole(numbers);
}

// The verifier counts an index that leaves null keys out against the
// records whose key is not null, as the root describes the file: a key
// missing or a null key present fails it, whichever way round.
TEST_F(RecordFileNullKeys, TheVerifierTakesTheNullKeysTheRootDescribes) {
  struct Case {
    const char* what;
    bool built_leaving_out;
    std::optional<bool> described_leaving_out;  // nothing: the root knows nothing of the file
    bool sound;
  };
  const Case cases[] = {
      {"null keys left out, as described", true, true, true},
      {"every key in, as described", false, false, true},
      {"a null key in the index the description leaves it out of", false, true, false},
      {"a key missing from an index the description keeps whole", true, false, false},
      {"a key missing, the file not described", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::remove(dat().c_str());
    std::remove(key().c_str());
    make(counting(2 * kPageKeys), c.built_leaving_out);
    close();
    const DescriptionSeam seam(c.described_leaving_out ? std::optional(null_key_description(*c.described_leaving_out))
                                                       : std::nullopt);
    EXPECT_EQ(brf_anal(path_.c_str(), AnalyseMode::verify), c.sound) << c.what;
  }
}

// A repair makes the indexes again as the engine keeps them: the null keys
// stay out, and the file verifies.
TEST_F(RecordFileNullKeys, ARepairLeavesTheNullKeysOut) {
  const DescriptionSeam seam(null_key_description(true));
  const std::vector<int> numbers = counting(2 * kPageKeys);
  make(numbers, true);
  close();
  EXPECT_TRUE(brf_anal(path_.c_str(), AnalyseMode::repair));
  const KeyFileReport by_tail = check_key_file(key(), 1, [](const uint8_t* x, const uint8_t* y) {
    return std::memcmp(x, y, kKeyLength + 1);
  });
  ASSERT_EQ(by_tail.error, "");
  EXPECT_EQ(by_tail.entries.size(), numbers.size() - 1);
}

}  // namespace
}  // namespace vorn::test
