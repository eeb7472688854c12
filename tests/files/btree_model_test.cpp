// A randomised run of the index layer against std::multimap: inserts,
// duplicates, deletes, replaces and the three searches with whole and partial
// keys, each step followed by a full structural check of the file.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "btree_fixture.h"
#include "key_file_checker.h"

namespace vorn::test {
namespace {

// The record: id u32 at 0, c packed (5 digits) at 4, a i16 at 7, b 8 bytes
// at 9, 100 filler bytes at 17. The key: a ascending, b descending, the filler
// (not compared), c, and the id as an unsigned integer, which makes keys of
// equal (a, b, c) unique, as the record layer does for duplicate keys.
// A long key keeps pages small (m = 16), so a few hundred keys make a tree
// of three levels.
using Text8 = std::array<char, 8>;
struct Rec {
  uint32_t id;
  int16_t a;
  Text8 b;
  int c;
  uint8_t filler[100];
};
constexpr int kRecordLength = 128;
constexpr int kKeyLength = 117;
constexpr int kPrefixLength[] = {0, 2, 10, 110, 113, 117};  // key bytes of the first n segments
using KeyBytes = std::array<uint8_t, kKeyLength>;

bt_keydef model_keydef() {
  bt_keydef k;
  k.segment_count = 5;
  k.segments[0] = {2, 2, 7};
  k.segments[1] = {1 | 128, 8, 9};
  k.segments[2] = {4, 100, 17};
  k.segments[3] = {3, 3, 4};
  k.segments[4] = {2 | 64, 4, 0};
  return k;
}

void put_packed(uint8_t* p, int v) {
  const int m = std::abs(v);
  const int d[5] = {m / 10000 % 10, m / 1000 % 10, m / 100 % 10, m / 10 % 10, m % 10};
  p[0] = uint8_t(d[0] << 4 | d[1]);
  p[1] = uint8_t(d[2] << 4 | d[3]);
  p[2] = uint8_t(d[4] << 4 | (v < 0 ? 0xD : 0xC));
}
int get_packed(const uint8_t* p) {
  const int m = (p[0] >> 4) * 10000 + (p[0] & 15) * 1000 + (p[1] >> 4) * 100 + (p[1] & 15) * 10 + (p[2] >> 4);
  return (p[2] & 15) == 0xD ? -m : m;
}

std::vector<uint8_t> record_of(const Rec& r) {
  std::vector<uint8_t> b(kRecordLength, 0);
  std::memcpy(&b[0], &r.id, 4);
  put_packed(&b[4], r.c);
  std::memcpy(&b[7], &r.a, 2);
  std::memcpy(&b[9], r.b.data(), 8);
  std::memcpy(&b[17], r.filler, 100);
  return b;
}
KeyBytes key_of(const Rec& r) {
  KeyBytes k;
  std::memcpy(&k[0], &r.a, 2);
  std::memcpy(&k[2], r.b.data(), 8);
  std::memcpy(&k[10], r.filler, 100);
  put_packed(&k[110], r.c);
  std::memcpy(&k[113], &r.id, 4);
  return k;
}
uint32_t seek_of(uint32_t id) { return 512 + id * kRecordLength; }

struct Fields {
  int16_t a;
  Text8 b;
  int c;
  uint32_t id;
};
Fields fields_of(const uint8_t* key) {
  Fields f;
  std::memcpy(&f.a, key, 2);
  std::memcpy(f.b.data(), key + 2, 8);
  f.c = get_packed(key + 110);
  std::memcpy(&f.id, key + 113, 4);
  return f;
}

// The key order over the first n segments, from the fields' meanings.
int compare_fields(const Fields& x, const Fields& y, int segments) {
  if (segments >= 1 && x.a != y.a) return x.a < y.a ? -1 : 1;
  if (segments >= 2 && x.b != y.b) return std::memcmp(x.b.data(), y.b.data(), 8) > 0 ? -1 : 1;  // descending
  if (segments >= 4 && x.c != y.c) return x.c < y.c ? -1 : 1;
  if (segments >= 5 && x.id != y.id) return x.id < y.id ? -1 : 1;
  return 0;
}
int compare_keys_in_test(const uint8_t* x, const uint8_t* y) { return compare_fields(fields_of(x), fields_of(y), 5); }

struct ModelOrder {
  bool operator()(const Fields& x, const Fields& y) const { return compare_fields(x, y, 4) < 0; }
};
using Model = std::multimap<Fields, Rec, ModelOrder>;

Fields model_key(const Rec& r) { return {r.a, r.b, r.c, r.id}; }

void model_insert(Model& m, const Rec& r) {
  auto [lo, hi] = m.equal_range(model_key(r));
  while (lo != hi && lo->second.id < r.id) ++lo;  // equal keys in id order
  m.insert(lo, {model_key(r), r});
}

class IndexModel : public KeyFileTest {
 protected:
  void SetUp() override {
    KeyFileTest::SetUp();
    open();
    bt_keydef k = model_keydef();
    ASSERT_EQ(bt_add_keydef(access_, &k, true), kBtNewIndex);
  }

  Rec random_rec(uint32_t id) {
    static const char* const kB[] = {"ALPHA   ", "BRAVO   ", "CHARLIE ", "delta   "};
    Rec r{id, int16_t(int(rng_() % 7) - 3), {}, int(rng_() % 41) - 20, {}};
    std::memcpy(r.b.data(), kB[rng_() % 4], 8);
    for (uint8_t& x : r.filler) x = uint8_t(rng_());
    return r;
  }
  const Rec& pick(const Model& m) { return std::next(m.begin(), long(rng_() % m.size()))->second; }

  // The file is sound and holds exactly the model's keys in order.
  void check_against(const Model& m, int* depth) {
    const KeyFileReport r = check_key_file(path_, 0, compare_keys_in_test);
    *depth = r.depth;
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.entries.size(), m.size());
    auto it = m.begin();
    for (const KeyEntry& e : r.entries) {
      ASSERT_EQ(e.record_seek, seek_of(it->second.id));
      ASSERT_EQ(std::memcmp(e.key, key_of(it->second).data(), kKeyLength), 0);
      ++it;
    }
  }

  // One search of the given kind with the first n segments of target, and a
  // few steps after it, against the model.
  void check_search(const Model& m, int op, const Rec& target, int segments) {
    const Fields t = model_key(target);
    KeyBytes key = key_of(target);
    const Rec* first_ge = nullptr;
    const Rec* first_gt = nullptr;
    bool any_equal = false;
    std::vector<const Rec*> order;
    for (const auto& [k, r] : m) order.push_back(&r);
    size_t from = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
      const int c = compare_fields(t, model_key(*order[i]), segments);
      any_equal |= c == 0;
      if (c <= 0 && !first_ge) first_ge = order[i];
      if (c < 0 && !first_gt) {
        first_gt = order[i];
        if (op == kBtOpGreater) from = i;
      }
      if (c <= 0 && op != kBtOpGreater && from == order.size()) from = i;
    }
    uint16_t want = kBtOk;
    const Rec* expect = op == kBtOpGreater ? first_gt : first_ge;
    if (op == kBtOpEqual && !any_equal) want = kBtNotFound;
    if (op == kBtOpGreaterEqual && !first_ge) want = kBtEnd;
    if (op == kBtOpGreater && !first_gt) want = any_equal ? kBtNotFound : kBtEnd;
    const uint16_t got = bt_find_rec(access_, op, key.data(), kPrefixLength[segments], true);
    ASSERT_EQ(got, want) << "op " << op << " segments " << segments;
    if (want != kBtOk) return;
    ASSERT_EQ(access_->cur_rec, seek_of(expect->id)) << "op " << op << " segments " << segments;
    for (size_t i = from + 1; i < std::min(order.size(), from + 4); ++i) {
      ASSERT_EQ(bt_next(access_), kBtOk);
      ASSERT_EQ(access_->cur_rec, seek_of(order[i]->id));
    }
    if (from + 4 > order.size()) {
      ASSERT_EQ(bt_next(access_), kBtEnd);
    }
  }

  std::mt19937 rng_{20240611};
};

TEST_F(IndexModel, TwentyThousandRandomOperationsKeepTheTreeSoundAndInOrder) {
  Model m;
  uint32_t next_id = 1;
  int max_depth = 0;
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const bool growing = step < 12000;
    const int roll = int(rng_() % 100);
    const int inserts = growing ? 32 : 26, deletes = growing ? 28 : 34;
    if (roll < inserts || m.empty()) {
      const Rec r = random_rec(next_id++);
      ASSERT_EQ(bt_add(access_, record_of(r).data(), seek_of(r.id)), kBtOk);
      model_insert(m, r);
    } else if (roll < inserts + deletes) {
      const Rec r = pick(m);
      ASSERT_EQ(bt_del(access_, record_of(r).data(), seek_of(r.id)), kBtOk);
      auto [lo, hi] = m.equal_range(model_key(r));
      while (lo->second.id != r.id) ++lo;
      m.erase(lo);
    } else if (roll < inserts + deletes + 3) {
      const Rec r = pick(m);  // the same key again, whatever its record seek
      ASSERT_EQ(bt_add(access_, record_of(r).data(), seek_of(r.id) + (roll & 1)), kBtDuplicate);
    } else if (roll < inserts + deletes + 6) {
      const Rec r = pick(m);  // the key with another record seek, or a key never added
      ASSERT_EQ(bt_del(access_, record_of(r).data(), seek_of(r.id) + 1), kBtNotFound);
      ASSERT_EQ(bt_del(access_, record_of(random_rec(next_id + 7)).data(), 1), kBtNotFound);
    } else if (roll < inserts + deletes + 10) {
      const Rec old = pick(m);
      Rec now = random_rec(old.id);
      ASSERT_EQ(bt_replace(access_, record_of(old).data(), record_of(now).data(), seek_of(old.id)), kBtOk);
      // A key equal in every compared segment stays as it was stored.
      if (compare_fields(model_key(old), model_key(now), 5) == 0) now = old;
      auto [lo, hi] = m.equal_range(model_key(old));
      while (lo->second.id != old.id) ++lo;
      m.erase(lo);
      model_insert(m, now);
    } else if (roll < inserts + deletes + 12) {
      const uint16_t st = bt_first(access_);
      ASSERT_EQ(st, m.empty() ? kBtEnd : kBtOk);
      if (!m.empty()) {
        ASSERT_EQ(access_->cur_rec, seek_of(m.begin()->second.id));
      }
    } else {
      static const int kOps[] = {kBtOpEqual, kBtOpGreater, kBtOpGreaterEqual};
      const int op = kOps[rng_() % 3];
      const int segments = int(rng_() % 5) + 1;
      const Rec target = rng_() % 4 ? pick(m) : random_rec(next_id + 1000);
      check_search(m, op, target, segments);
    }
    int depth = 0;
    check_against(m, &depth);
    if (HasFatalFailure()) return;
    max_depth = std::max(max_depth, depth);
  }
  EXPECT_GE(max_depth, 3);  // the run reached a tree of three levels

  // Deleting every key leaves an empty root leaf and every other page free.
  while (!m.empty()) {
    const Rec r = m.begin()->second;
    ASSERT_EQ(bt_del(access_, record_of(r).data(), seek_of(r.id)), kBtOk);
    m.erase(m.begin());
  }
  const KeyFileReport r = check_key_file(path_, 0, compare_keys_in_test);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.pages, 1);
  EXPECT_EQ(r.free_pages.size(), (r.end_of_file - 1536) / 2048 - 1);
  EXPECT_EQ(bt_first(access_), kBtEnd);
}

}  // namespace
}  // namespace vorn::test
