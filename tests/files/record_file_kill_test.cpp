// A writer killed at every write of its work in turn: the failure point of
// the platform layer (VORN_FAIL_AT_WRITE) ends a child just before its Nth
// write, for N = 1, 2, ... up to the last write of the work. After each
// kill, a process that had the file open already reads it whole through the
// index, and a fresh open finds both files sound; either way the records are
// those of the operations the child had acknowledged, or of those and the
// one under way (which is wholly there or wholly gone). The kill points are
// dealt out to a few test instances (every kShards-th write each), which
// ctest runs side by side: together they kill at every write.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fork_child.h"
#include "key_file_checker.h"
#include "platform/write_faults.h"
#include "record_file_fixture.h"
#include "versioned_records.h"
#include "versioned_work.h"

namespace vorn::test {
namespace {

constexpr int kShards = 4;

class RecordFileKill : public RecordFileTest, public ::testing::WithParamInterface<int> {};

// Adds enough keys to split index 1's pages (18 keys a page) more than
// once, rewrites that grow and shrink (moving records, reusing their
// spaces), deletes that merge pages and free them, and adds into the space
// freed.
std::vector<Op> work() {
  std::vector<Op> ops;
  Model model;
  Dice dice{7};
  auto add = [&](int k) {
    ops.push_back({Op::kAdd, k});
    model[k] = 0;
  };
  for (int i = 0; i < 24; ++i) add((i * 17) % 64);
  for (int i = 0; i < 5; ++i) {
    auto it = std::next(model.begin(), dice.roll(int(model.size())));
    ops.push_back({Op::kRewrite, it->first});
    ++it->second;
  }
  for (int i = 0; i < 18; ++i) {
    auto it = std::next(model.begin(), dice.roll(int(model.size())));
    ops.push_back({Op::kDelete, it->first});
    model.erase(it);
  }
  for (int k = 64; k < 67; ++k) add(k);
  return ops;
}

// What the file holds must be the model after the acknowledged operations,
// or after those and the one under way.
::testing::AssertionResult holds_acknowledged(const Model& found, const Model& base, const std::vector<Op>& ops,
                                              size_t acked) {
  Model model = base;
  for (size_t i = 0; i < acked; ++i) apply(model, ops[i]);
  if (found == model) return ::testing::AssertionSuccess();
  if (acked < ops.size()) {
    apply(model, ops[acked]);
    if (found == model) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << found.size() << " records after " << acked << " acknowledged operations";
}

TEST_P(RecordFileKill, AKillAtAnyWriteLeavesSoundFilesWithEveryAcknowledgedChange) {
  // A few records to start with, so that the first changes overwrite
  // pages and records already there.
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
  for (int k = 100; k < 106; ++k) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
  close();
  fd_cache_shutdown();
  const std::vector<uint8_t> base_dat = read_bytes(dat()), base_key = read_bytes(key());
  std::vector<Op> ops = work();
  Model before;
  for (int k = 100; k < 106; ++k) before[k] = 0;
  auto restore_base = [&] {
    write_bytes(dat(), base_dat);
    write_bytes(key(), base_key);
    std::filesystem::remove(path_ + ".jnl");
  };

  // The work once without a kill, with a reader open as in the kill runs
  // below: how many writes it makes.
  restore_base();
  std::optional<OpenedFile> counting_reader(std::in_place, path_);
  const std::string count_file = root_.path() + "/writes";
  Channel none;
  const int counter = fork_child([&] {
    unsetenv("VORN_FAIL_AT_WRITE");
    const int st = run_work(path_, ops, none);
    std::ofstream(count_file) << writes_counted();
    return st;
  });
  ASSERT_EQ(wait_child(counter), 0);
  counting_reader.reset();
  uint64_t writes = 0;
  std::ifstream(count_file) >> writes;
  ASSERT_GT(writes, ops.size());

  for (uint64_t n = 1 + static_cast<uint64_t>(GetParam()); n <= writes; n += kShards) {
    SCOPED_TRACE("killed before write " + std::to_string(n));
    restore_base();
    // A reader that has the file open (and its pages in its buffers) before
    // the writer starts.
    OpenedFile reader(path_);
    ASSERT_NE(reader.access, nullptr);
    Model seen;
    ASSERT_TRUE(scan(reader.access, &seen));

    Channel acks;
    const int child = fork_child([&] {
      setenv("VORN_FAIL_AT_WRITE", std::to_string(n).c_str(), 1);
      return run_work(path_, ops, acks);
    });
    ASSERT_EQ(wait_child(child), kWriteFaultExit);
    size_t acked = 0;
    while (acks.has_data() && acks.receive() == '+') ++acked;

    // The reader puts the dead writer's change back before it reads.
    Model after_kill;
    ASSERT_TRUE(scan(reader.access, &after_kill));
    EXPECT_TRUE(holds_acknowledged(after_kill, before, ops, acked));

    // A fresh open finds both files sound, the journal empty, and the same.
    OpenedFile fresh(path_);
    ASSERT_NE(fresh.access, nullptr);
    Model reopened;
    ASSERT_TRUE(scan(fresh.access, &reopened));
    EXPECT_EQ(reopened, after_kill);
    EXPECT_FALSE(journal_says_change_under_way(path_ + ".jnl"));
    const DataFileReport data = check_data_file(dat());
    ASSERT_EQ(data.error, "");
    EXPECT_EQ(data.live.size(), reopened.size());
    for (int index = 0; index < 2; ++index) {
      const int length = index == 0 ? 8 : kTagLength;
      const KeyFileReport keys = check_key_file(key(), index, [length](const uint8_t* x, const uint8_t* y) {
        return std::memcmp(x, y, size_t(length));
      });
      ASSERT_EQ(keys.error, "") << "index " << index;
      EXPECT_EQ(keys.entries.size(), reopened.size()) << "index " << index;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, RecordFileKill, ::testing::Range(0, kShards));

}  // namespace
}  // namespace vorn::test
