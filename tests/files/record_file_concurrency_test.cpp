// Several processes on one keyed file at once: writers that add, rewrite
// (moving records as they grow) and delete, readers by key, holders, and
// scanners in key order. Every record read must be exactly the record of
// the key asked for (no other record, nothing torn), a hold must hold the
// record its key named, and a scan must keep key order and end at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/descriptors/record_locks.h"
#include "support/fork_child.h"
#include "key_file_checker.h"
#include "record_file_fixture.h"
#include "versioned_records.h"

namespace vorn::test {
namespace {

constexpr int kKeys = 120;

class RecordFileConcurrency : public RecordFileTest {};

int fail(const char* role, const char* what, int key, uint16_t status) {
  std::fprintf(stderr, "%s: %s (key %d, status %u)\n", role, what, key, status);
  return 1;
}

int writer(const std::string& path, uint64_t seed, int ops) {
  OpenedFile o(path);
  if (!o.access) return fail("writer", "open", -1, 0);
  Dice dice{seed};
  for (int i = 0; i < ops; ++i) {
    const int k = dice.roll(kKeys);
    int version = 0;
    const uint16_t st = read_versioned(o.access, k, true, &version);
    if (st == kBrfNotFound) {
      const std::vector<uint8_t> r = versioned_record(k, 0);
      const uint16_t ast = brf_add(o.access, r.data(), uint32_t(r.size()));
      if (ast != kBrfOk && ast != kBrfDuplicate) return fail("writer", "add", k, ast);
      continue;
    }
    if (st != kBrfOk) return fail("writer", "read with hold", k, st);
    // The record held is key k's; a rewrite or delete through the hold must
    // change that record and no other.
    const int what = dice.roll(3);
    uint16_t cst = kBrfOk;
    if (what == 0) {
      const std::vector<uint8_t> r = versioned_record(k, version + 1);
      cst = brf_rewrite(o.access, r.data(), uint32_t(r.size()));
    } else if (what == 1) {
      const std::vector<uint8_t> r = versioned_record(k, version);
      cst = brf_delete(o.access, r.data());
    } else {
      brf_unlock_rec(o.access);
    }
    if (cst != kBrfOk) return fail("writer", what == 0 ? "rewrite" : "delete", k, cst);
  }
  return 0;
}

int reader(const std::string& path, uint64_t seed, int reads, bool hold) {
  const char* role = hold ? "holder" : "reader";
  OpenedFile o(path);
  if (!o.access) return fail(role, "open", -1, 0);
  Dice dice{seed};
  for (int i = 0; i < reads; ++i) {
    const int k = dice.roll(kKeys);
    int version = 0;
    const uint16_t st = read_versioned(o.access, k, hold, &version);
    if (st == kBrfNotFound) continue;
    if (st != kBrfOk) return fail(role, "keyed read", k, st);
    if (hold) {
      // What is held is still the record read.
      std::vector<uint8_t> buf(400);
      uint32_t len = 0;
      int again_key = -1, again_version = -1;
      const uint16_t hst = brf_read_held(o.access, buf.data(), uint32_t(buf.size()), &len);
      if (hst != kBrfOk || !parse_versioned(buf.data(), len, &again_key, &again_version) || again_key != k ||
          again_version != version)
        return fail(role, "held record changed", k, hst);
      brf_unlock_rec(o.access);
    }
  }
  return 0;
}

// Index 0 orders by key number, index 1 by the tag (the reverse).
int scanner(const std::string& path, int index, int scans) {
  OpenedFile o(path);
  if (!o.access) return fail("scanner", "open", -1, 0);
  brf_slct_key(o.access, index);
  std::vector<uint8_t> buf(400);
  for (int s = 0; s < scans; ++s) {
    uint32_t len = 0;
    int last = -1;
    uint16_t st = brf_read_first(o.access, buf.data(), uint32_t(buf.size()), &len);
    while (st == kBrfOk) {
      int k = -1, version = -1;
      if (!parse_versioned(buf.data(), len, &k, &version)) return fail("scanner", "torn or foreign record", last, st);
      const bool in_order = last < 0 || (index == 0 ? k > last : k < last);
      if (!in_order) return fail("scanner", "out of key order", k, st);
      last = k;
      st = brf_read_next(o.access, buf.data(), uint32_t(buf.size()), &len);
    }
    if (st != kBrfEnd) return fail("scanner", "scan ended without the end", last, st);
  }
  return 0;
}

// How the copies of a run meet: all through the byte lock alone (none
// shares the change page), all through the change page's queue in front of
// it, or mixed, some with the queue and some without the page at all
// (taking the lock byte alone, as a copy on a network filesystem does): the
// byte must still keep every writer out of every other's change.
enum class Meeting { byte_lock, queue, queue_and_byte_lock };

void hammer(const std::string& path, Meeting meeting) {
  Channel go;
  std::vector<int> children;
  auto start = [&](bool second, const std::function<int()>& body) {
    children.push_back(fork_child([&go, body, second, meeting] {
      const bool without_page = meeting == Meeting::byte_lock || (meeting == Meeting::queue_and_byte_lock && second);
      if (without_page) setenv("VORN_CHANGE_PAGE", "0", 1);
      go.receive();
      return body();
    }));
  };
  start(true, [&] { return writer(path, 1, 400); });
  start(false, [&] { return writer(path, 2, 400); });
  start(true, [&] { return writer(path, 3, 400); });
  start(false, [&] { return reader(path, 4, 800, false); });
  start(true, [&] { return reader(path, 5, 300, true); });
  start(false, [&] { return scanner(path, 0, 12); });
  start(true, [&] { return scanner(path, 1, 12); });
  for (size_t i = 0; i < children.size(); ++i) go.send('x');
  for (int child : children) EXPECT_EQ(wait_child(child), 0);
}

class RecordFileConcurrencyMixed : public RecordFileConcurrency, public ::testing::WithParamInterface<Meeting> {};

TEST_P(RecordFileConcurrencyMixed, EveryReadReturnsTheRecordItsKeyNamesWhileOthersChangeTheFile) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
  for (int k = 0; k < kKeys; k += 2) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
  close();

  hammer(path_, GetParam());

  // The files are whole, and each index holds exactly the live records.
  const DataFileReport data = check_data_file(dat());
  ASSERT_EQ(data.error, "");
  std::set<int> live;
  for (const DataRecord& r : data.live) {
    int k = -1, version = -1;
    ASSERT_TRUE(parse_versioned(r.data.data(), uint32_t(r.data.size()), &k, &version));
    EXPECT_TRUE(live.insert(k).second) << "key " << k << " twice";
  }
  for (int index = 0; index < 2; ++index) {
    const int length = index == 0 ? 8 : kTagLength;
    const KeyFileReport keys = check_key_file(key(), index, [length](const uint8_t* x, const uint8_t* y) {
      return std::memcmp(x, y, size_t(length));
    });
    ASSERT_EQ(keys.error, "");
    EXPECT_EQ(keys.entries.size(), live.size());
  }
}

INSTANTIATE_TEST_SUITE_P(ChangePage, RecordFileConcurrencyMixed,
                         ::testing::Values(Meeting::byte_lock, Meeting::queue, Meeting::queue_and_byte_lock),
                         [](const ::testing::TestParamInfo<Meeting>& info) {
                           switch (info.param) {
                             case Meeting::byte_lock: return "ByteLock";
                             case Meeting::queue: return "Queue";
                             case Meeting::queue_and_byte_lock: return "SomeCopiesWithTheQueueSomeWithoutThePage";
                           }
                           return "";
                         });

// Reads by key and in key order take no lock while no change is under way:
// a process that holds the index file's lock without changing anything (a
// long search of its own, say) keeps no reader waiting. (A read that needed
// the lock would wait here until the alarm ended its process.)
TEST_F(RecordFileConcurrency, ReadsGoOnWhileAnotherProcessHoldsTheIndexLockWithoutAChange) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
  for (int k = 0; k < 40; ++k) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
  close();

  // The reader opens first (an open puts back a dead writer's change under
  // the lock), then the lock is taken, then the reader reads.
  Channel opened, locked;
  const int child = fork_child([&] {
    ::alarm(20);
    OpenedFile o(path_);
    opened.send(o.access ? '+' : '-');
    if (!o.access) return fail("reader", "open", -1, 0);
    locked.receive();
    for (int k : {7, 0, 39}) {
      int version = -1;
      if (const uint16_t st = read_versioned(o.access, k, false, &version); st != kBrfOk)
        return fail("reader", "keyed read", k, st);
    }
    std::vector<uint8_t> buf(400);
    uint32_t len = 0;
    int count = 0;
    for (uint16_t st = brf_read_first(o.access, buf.data(), 400, &len); st == kBrfOk;
         st = brf_read_next(o.access, buf.data(), 400, &len))
      ++count;
    return count == 40 ? 0 : fail("reader", "scan", count, 0);
  });
  ASSERT_EQ(opened.receive(), '+');
  const int held = ::open(key().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockByteOffset;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  locked.send('x');
  EXPECT_EQ(wait_child(child), 0);
  ::close(held);
}

}  // namespace
}  // namespace vorn::test
