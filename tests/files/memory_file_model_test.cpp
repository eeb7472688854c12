// Memory files against a model: several streams on one file while records
// are added, deleted and rewritten, checked after every step against
// ordered containers (std::map for the unique key, std::multimap for the key
// with duplicates: equal keys in insertion order, as the file keeps them).
//
// Each reading stream has a point in its key's order; the next read-next
// returns the first entry after it:
//   First          from the first entry
//   After(e)       after entry e (the record last read)
//   Before(e)      entry e itself (a start that found e)
//   AfterKey(k)    the first key above k
//   AtLeastKey(k)  the first key at or above k
// When the entry a stream stands on (or before) is removed, the stream moves
// to an equal neighbour if the key has one, and otherwise continues above
// the removed key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "memory_file_test_records.h"

namespace vorn::test {
namespace {

template <class Index>
struct Point {
  enum Kind { kNone, kFirst, kAfter, kBefore, kAfterKey, kAtLeastKey } kind = kNone;
  typename Index::iterator at;
  typename Index::key_type key{};
};

// The next entry of a point, or end.
template <class Index>
typename Index::iterator next_of(Index& index, const Point<Index>& p) {
  using P = Point<Index>;
  switch (p.kind) {
    case P::kFirst: return index.begin();
    case P::kAfter: return std::next(p.at);
    case P::kBefore: return p.at;
    case P::kAfterKey: return index.upper_bound(p.key);
    case P::kAtLeastKey: return index.lower_bound(p.key);
    default: return index.end();
  }
}

template <class Index>
void erase_entry(Index& index, typename Index::iterator e, bool duplicates, std::vector<Point<Index>*> points) {
  using P = Point<Index>;
  for (P* p : points) {
    if ((p->kind != P::kAfter && p->kind != P::kBefore) || p->at != e) continue;
    const auto k = e->first;
    auto next = std::next(e);
    if (duplicates && next != index.end() && next->first == k) {
      *p = {P::kBefore, next, {}};
    } else if (duplicates && e != index.begin() && std::prev(e)->first == k) {
      *p = {P::kAfter, std::prev(e), {}};
    } else {
      *p = {P::kAfterKey, {}, k};
    }
  }
  index.erase(e);
}

using ById = std::map<uint32_t, uint32_t>;
using ByGroup = std::multimap<std::string, uint32_t>;

struct Reader {
  arb* access;
  uint8_t key_number;
  Point<ById> by_id;
  Point<ByGroup> by_group;
};

class Model {
 public:
  std::map<uint32_t, std::vector<uint8_t>> records;
  ById by_id;
  ByGroup by_group;
  std::vector<Reader> readers;

  static std::string group_of(const std::vector<uint8_t>& r) { return std::string(r.begin() + 4, r.begin() + 6); }

  ByGroup::iterator group_entry(uint32_t id) {
    auto range = by_group.equal_range(group_of(records.at(id)));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == id) return it;
    return by_group.end();
  }
  std::vector<Point<ById>*> id_points() {
    std::vector<Point<ById>*> out;
    for (Reader& r : readers) out.push_back(&r.by_id);
    return out;
  }
  std::vector<Point<ByGroup>*> group_points() {
    std::vector<Point<ByGroup>*> out;
    for (Reader& r : readers) out.push_back(&r.by_group);
    return out;
  }

  void add(const std::vector<uint8_t>& r) {
    const uint32_t id = id_of(r);
    records[id] = r;
    by_id[id] = id;
    by_group.emplace(group_of(r), id);  // after the last equal key
  }
  void remove(uint32_t id) {
    erase_entry(by_group, group_entry(id), true, group_points());
    erase_entry(by_id, by_id.find(id), false, id_points());
    records.erase(id);
  }
  void rewrite(const std::vector<uint8_t>& r) {
    const uint32_t id = id_of(r);
    if (group_of(r) != group_of(records.at(id))) {
      erase_entry(by_group, group_entry(id), true, group_points());
      by_group.emplace(group_of(r), id);
    }
    records[id] = r;
  }
};

// Parameters: the random seed; the file's size hint, which is the most
// entries an index block holds (1 and 2 make every insert split or merge;
// 0, no hint, lets the blocks grow with the index); and the records written
// in a shuffled order before the random work (ids above the random ones),
// which grow the blocks of a file without a hint to several sizes.
class MemoryFileModel : public MemoryFileTest,
                        public ::testing::WithParamInterface<std::tuple<uint32_t, uint32_t, uint32_t>> {};

const char* const kGroups[] = {"AA", "BB", "CC", "DD", "EE"};

TEST_P(MemoryFileModel, StreamsFollowAddsDeletesAndRewrites) {
  std::mt19937 rng(std::get<0>(GetParam()));
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  MemoryFileHarness file(two_key_file(std::get<1>(GetParam())));  // small blocks: many block boundaries
  arb* writer = file.open_stream();
  ASSERT_TRUE(file.create(writer));
  Model model;
  for (uint8_t key_number : {1, 1, 0}) {
    Reader r{file.open_stream(), key_number, {}, {}};
    r.by_id.kind = Point<ById>::kFirst;
    r.by_group.kind = Point<ByGroup>::kFirst;
    r.access->key_number = key_number;
    r.access->mode = arb_mode::kFirst;
    ASSERT_TRUE(mm_start(r.access, file.stream_of(r.access)));
    model.readers.push_back(r);
  }
  std::vector<uint32_t> prefill(std::get<2>(GetParam()));
  for (uint32_t i = 0; i < prefill.size(); ++i) prefill[i] = 1001 + 2 * i;
  std::shuffle(prefill.begin(), prefill.end(), rng);
  for (uint32_t id : prefill) {
    const auto r = rec(id, kGroups[pick(5)]);
    ASSERT_TRUE(write_record(writer, r));
    model.add(r);
  }
  ASSERT_TRUE(mm_check_mfile(file.file()));
  if (!prefill.empty() && std::get<1>(GetParam()) == 0) {
    // Both keys have blocks of the first size and grown ones.
    for (uint8_t k = 0; k < 2; ++k) {
      const MemoryKey* key = key_of(file.file(), k);
      uint32_t smallest = ~0u, largest = 0;
      for (mib* b = first_block(key); b; b = next_block(b)) {
        smallest = std::min(smallest, b->capacity);
        largest = std::max(largest, b->capacity);
      }
      ASSERT_EQ(smallest, file.file()->n);
      ASSERT_GT(largest, 2 * file.file()->n);
    }
  }
  auto random_existing = [&]() -> uint32_t {
    auto it = model.records.begin();
    std::advance(it, pick(static_cast<uint32_t>(model.records.size())));
    return it->first;
  };

  // Random work, then every record deleted while the readers go on reading.
  constexpr int kRandomSteps = 2500;
  const int steps = 3 * kRandomSteps + 3 * static_cast<int>(prefill.size());
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const bool draining = step >= kRandomSteps;
    if (draining && model.records.empty()) break;
    const uint32_t action = draining ? (pick(2) ? 30 : 60) : pick(100);
    if (!draining && (action < 30 || model.records.size() < 3)) {
      const uint32_t id = 1 + pick(200);
      const auto r = rec(id, kGroups[pick(5)], std::to_string(step));
      const bool exists = model.records.count(id) != 0;
      ASSERT_EQ(write_record(writer, r), !exists);
      if (exists) EXPECT_EQ(writer->status, kFmDuplicateKey);
      else model.add(r);
    } else if (action < 42) {
      const uint32_t id = random_existing();
      ASSERT_TRUE(read_key(writer, 0, u32_key(id), arb_mode::kKeyEqual | arb_mode::kHold));
      ASSERT_TRUE(delete_record(writer));
      model.remove(id);
    } else if (action < 55) {
      const uint32_t id = random_existing();
      ASSERT_TRUE(read_key(writer, 0, u32_key(id), arb_mode::kKeyEqual | arb_mode::kHold));
      auto r = model.records.at(id);
      if (pick(4) != 0) {
        r[4] = static_cast<uint8_t>(kGroups[pick(5)][0]);
        r[5] = r[4];
      }
      if (pick(2)) r[15] = static_cast<uint8_t>('a' + pick(26));
      ASSERT_TRUE(rewrite_record(writer, r));
      model.rewrite(r);
    } else if (action < 90) {
      Reader& reader = model.readers[pick(3)];
      const bool by_id = reader.key_number == 0;
      const bool positioned =
          by_id ? reader.by_id.kind != Point<ById>::kNone : reader.by_group.kind != Point<ByGroup>::kNone;
      auto got = read_next(reader.access);
      auto check = [&](auto& index, auto& point) {
        using P = std::remove_reference_t<decltype(point)>;
        if (!positioned) {
          ASSERT_FALSE(got);
          EXPECT_EQ(reader.access->status, kFmNotPositioned);
          return;
        }
        auto next = next_of(index, point);
        if (next == index.end()) {
          ASSERT_FALSE(got) << "read " << id_of(*got);
          EXPECT_EQ(reader.access->status, kFmNotFound);
          point.kind = P::kNone;
        } else {
          ASSERT_TRUE(got) << "status " << reader.access->status << ", expected " << next->second;
          ASSERT_EQ(*got, model.records.at(next->second));
          point = {P::kAfter, next, {}};
        }
      };
      if (by_id) check(model.by_id, reader.by_id);
      else check(model.by_group, reader.by_group);
      if (HasFatalFailure()) return;
    } else {
      // Restart a reader: first record, a start at a key, or an exact read.
      Reader& reader = model.readers[pick(3)];
      const uint32_t how = pick(4);
      if (reader.key_number == 0) {
        const uint32_t id = 1 + pick(210);
        using P = Point<ById>;
        if (how == 0) {
          ASSERT_TRUE(start_key(reader.access, 0, {}, arb_mode::kFirst));
          reader.by_id.kind = P::kFirst;
        } else if (how == 3) {
          auto got = read_key(reader.access, 0, u32_key(id), arb_mode::kKeyEqual);
          auto it = model.by_id.find(id);
          ASSERT_EQ(got.has_value(), it != model.by_id.end());
          reader.by_id = it == model.by_id.end() ? P{P::kNone, {}, {}} : P{P::kAfter, it, {}};
        } else {
          const bool greater = how == 2;
          ASSERT_TRUE(start_key(reader.access, 0, u32_key(id), greater ? arb_mode::kGreater : 0));
          auto it = greater ? model.by_id.upper_bound(id) : model.by_id.lower_bound(id);
          reader.by_id = it != model.by_id.end() ? P{P::kBefore, it, {}}
                                                 : P{greater ? P::kAfterKey : P::kAtLeastKey, {}, id};
        }
      } else {
        const std::string group = kGroups[pick(5)];
        using P = Point<ByGroup>;
        if (how == 0) {
          ASSERT_TRUE(start_key(reader.access, 1, {}, arb_mode::kFirst));
          reader.by_group.kind = P::kFirst;
        } else if (how == 3) {
          auto got = read_key(reader.access, 1, group_key(group), arb_mode::kKeyEqual);
          auto it = model.by_group.find(group) == model.by_group.end() ? model.by_group.end()
                                                                       : model.by_group.lower_bound(group);
          ASSERT_EQ(got.has_value(), it != model.by_group.end());
          if (got) ASSERT_EQ(*got, model.records.at(it->second));
          reader.by_group = it == model.by_group.end() ? P{P::kNone, {}, {}} : P{P::kAfter, it, {}};
        } else {
          const bool greater = how == 2;
          ASSERT_TRUE(start_key(reader.access, 1, group_key(group), greater ? arb_mode::kGreater : 0));
          auto it = greater ? model.by_group.upper_bound(group) : model.by_group.lower_bound(group);
          reader.by_group = it != model.by_group.end() ? P{P::kBefore, it, {}}
                                                       : P{greater ? P::kAfterKey : P::kAtLeastKey, {}, group};
        }
      }
    }
    // After every step: the indexes are sound and hold exactly the model.
    ASSERT_TRUE(mm_check_mfile(file.file()));
    ASSERT_EQ(file.file()->record_count, model.records.size());
    std::vector<uint32_t> expected_by_group;
    for (const auto& [group, id] : model.by_group) expected_by_group.push_back(id);
    ASSERT_EQ(ids(all_records(file, 1)), expected_by_group);
    ASSERT_EQ(all_records(file, 0).size(), model.by_id.size());
    ASSERT_EQ(reports.count(), 0u) << reports.texts()[0];
  }
  ASSERT_TRUE(model.records.empty());
  for (uint8_t k = 0; k < 2; ++k) {
    const MemoryKey* key = key_of(file.file(), k);
    EXPECT_EQ(key->entry_count, 0u);
    EXPECT_EQ(key->block_count, 0u);
    EXPECT_EQ(key->blocks.first, nullptr);
  }
  // The emptied file takes records again.
  ASSERT_TRUE(write_record(writer, rec(5, "BB")));
  EXPECT_EQ(ids(all_records(file, 1)), std::vector<uint32_t>{5});
  EXPECT_TRUE(mm_check_mfile(file.file()));
}

INSTANTIATE_TEST_SUITE_P(SeedsAndBlockSizes, MemoryFileModel,
                         ::testing::Combine(::testing::Values(1u, 7u, 2024u), ::testing::Values(1u, 2u, 4u, 7u),
                                            ::testing::Values(0u)));
INSTANTIATE_TEST_SUITE_P(GrowingBlocksWithoutAHint, MemoryFileModel,
                         ::testing::Combine(::testing::Values(1u, 7u), ::testing::Values(0u), ::testing::Values(1500u)));

}  // namespace
}  // namespace vorn::test
