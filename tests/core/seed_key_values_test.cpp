// The seed's index of a key's values, against a standard map fed the same
// values: every look-up answers the same record, through the table's
// growth, long probe runs and values that differ only in their last byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

#include "vornseed/seed_key_values.h"

namespace vorn::seed {
namespace {

struct IndexCase {
  const char* what;
  size_t width;
  size_t values;
  size_t reserved;  // reserve() before the adds (0: none, the table grows)
  int alphabet;     // the bytes a value is made of: few make many near-equal values
};

TEST(SeedKeyValueIndex, AnswersWhatAMapOfTheSameValuesAnswers) {
  const IndexCase cases[] = {
      {"growing from empty", 8, 5000, 0, 256},
      {"reserved for all", 8, 5000, 5000, 256},
      {"reserved for some, then growing", 6, 3000, 100, 256},
      {"near-equal values", 4, 4000, 0, 3},
      {"one-byte values, many repeats", 1, 600, 0, 256},
      {"wide values", 40, 2000, 0, 2},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(static_cast<uint32_t>(c.width * 7919 + c.values));
    KeyValueIndex index(c.width);
    std::unordered_map<std::string, size_t> expected;
    if (c.reserved) index.reserve(c.reserved);
    std::string v(c.width, '\0');
    for (size_t record = 0; record < c.values; ++record) {
      for (char& ch : v) ch = static_cast<char>(random() % c.alphabet);
      const auto there = expected.find(v);
      const size_t found = index.find(v);
      ASSERT_EQ(found, there == expected.end() ? KeyValueIndex::npos : there->second) << "record " << record;
      if (there == expected.end()) {
        index.add(v, record);
        expected.emplace(v, record);
      }
    }
    EXPECT_EQ(index.size(), expected.size());
    for (const auto& [value, record] : expected) ASSERT_EQ(index.find(value), record);
    // A value of another width is never held.
    EXPECT_EQ(index.find(std::string(c.width + 1, '\0')), KeyValueIndex::npos);
  }
}

TEST(SeedKeyValueIndex, AKeyWithoutSegmentsHoldsOneValue) {
  KeyValueIndex index(0);
  EXPECT_EQ(index.find(""), KeyValueIndex::npos);
  index.add("", 3);
  EXPECT_EQ(index.find(""), 3u);
}

}  // namespace
}  // namespace vorn::seed
