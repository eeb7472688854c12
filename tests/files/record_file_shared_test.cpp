// Two processes on one record file: adds and deletes at the same time keep
// the data file and its index file whole; numbered creates never hand one
// file to both.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/fork_child.h"
#include "key_file_checker.h"
#include "record_file_fixture.h"

namespace vorn::test {
namespace {

class RecordFileShared : public RecordFileTest {};

// Process p's record i: "p<p><i>" and "<p><9999 - i>", then a tail whose
// length varies, so that freed spaces are taken by either process. Index 0
// on bytes 0-5, index 1 on bytes 6-10 (in the other order).
std::vector<uint8_t> shared_record(int p, int i) {
  char head[32];
  std::snprintf(head, sizeof head, "p%d%04d%d%04d", p % 10, i % 10000, p % 10, 9999 - i % 10000);
  std::string r = head;
  r += std::string(size_t(1 + (i * 7) % 13), char('a' + p));
  return {r.begin(), r.end()};
}

// Adds n records and deletes every third one it added, through its own
// open of the files; 0 when every call succeeded.
int add_and_delete(const std::string& path, int p, int n) {
  uint16_t st = 0;
  brf_file* f = brf_open(&st, path.c_str(), 0, 0);
  brf_access* a = f ? brfaccess(&st, f, 0) : nullptr;
  if (!a) return 10;
  for (uint16_t i = 0; i < 2; ++i) {
    bt_keydef k = byte_key({{uint16_t(i * 6), uint8_t(6 - i)}});
    if (brf_add_key(a, &k, false, false, nullptr, 0) != kBrfOk) return 11;
  }
  brf_slct_key(a, 0);
  std::vector<uint8_t> buf(64);
  for (int i = 0; i < n; ++i) {
    const std::vector<uint8_t> r = shared_record(p, i);
    if (brf_add(a, r.data(), uint32_t(r.size())) != kBrfOk) return 12;
    if (i % 3 != 2) continue;
    const std::vector<uint8_t> victim = shared_record(p, i - 1);
    uint32_t len = 0;
    a->flags |= kBrfLockNext | kBrfWait;
    if (brf_read_key(a, kBrfOpEqual, victim.data(), int(victim.size()), buf.data(), 64, &len) != kBrfOk) return 13;
    if (brf_delete(a, buf.data()) != kBrfOk) return 14;
  }
  brf_free_access(a);
  EXPECT_TRUE(brf_close(f));
  return 0;
}

TEST_F(RecordFileShared, AddsAndDeletesFromTwoProcessesAtOnceKeepBothFilesWhole) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  for (uint16_t i = 0; i < 2; ++i) {
    bt_keydef k = byte_key({{uint16_t(i * 6), uint8_t(6 - i)}});
    ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
  }
  close();
  constexpr int kEach = 300;
  Channel go;
  const int child = fork_child([&] {
    go.receive();
    return add_and_delete(path_, 1, kEach);
  });
  go.send('x');
  const int mine = add_and_delete(path_, 2, kEach);
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_EQ(mine, 0);

  const DataFileReport report = check_data_file(dat());
  ASSERT_EQ(report.error, "");
  std::set<std::string> expected;
  for (int p : {1, 2})
    for (int i = 0; i < kEach; ++i)
      if (i % 3 != 1) {
        const std::vector<uint8_t> r = shared_record(p, i);
        expected.emplace(r.begin(), r.end());
      }
  std::set<std::string> live;
  std::set<uint32_t> live_seeks;
  for (const DataRecord& r : report.live) {
    live.emplace(r.data.begin(), r.data.end());
    live_seeks.insert(r.seek);
  }
  EXPECT_EQ(live, expected);
  for (int index : {0, 1}) {
    const int length = 6 - index;
    const KeyFileReport keys =
        check_key_file(key(), index, [&](const uint8_t* x, const uint8_t* y) { return std::memcmp(x, y, size_t(length)); });
    ASSERT_EQ(keys.error, "") << index;
    std::set<uint32_t> seeks;
    for (const KeyEntry& e : keys.entries) seeks.insert(e.record_seek);
    EXPECT_EQ(seeks, live_seeks) << index;
    EXPECT_EQ(keys.entries.size(), live_seeks.size()) << index;
  }
}

TEST_F(RecordFileShared, NumberedCreatesFromTwoProcessesNeverShareAName) {
  std::filesystem::create_directories(root_.path() + "/n");
  const std::string first = root_.path() + "/n/T0000000";
  constexpr int kEach = 25;
  auto create_many = [&](std::ostream& names) {
    for (int i = 0; i < kEach; ++i) {
      char path[256];
      std::snprintf(path, sizeof path, "%s", first.c_str());
      uint16_t st = 0;
      brf_file* f = brf_create_numbered(&st, path, sizeof path, 0, 0);
      if (!f || st != kBrfNoFile) return false;
      names << path << "\n";
      if (!brf_close(f)) return false;
    }
    return true;
  };
  const std::string child_names = root_.path() + "/child-names";
  Channel go;
  const int child = fork_child([&] {
    std::ofstream out(child_names);
    go.receive();
    return create_many(out) ? 0 : 1;
  });
  std::ostringstream mine;
  go.send('x');
  EXPECT_TRUE(create_many(mine));
  EXPECT_EQ(wait_child(child), 0);

  std::set<std::string> all;
  std::istringstream mine_in(mine.str());
  std::ifstream child_in(child_names);
  for (std::istream* in : {static_cast<std::istream*>(&mine_in), static_cast<std::istream*>(&child_in)})
    for (std::string line; std::getline(*in, line);) EXPECT_TRUE(all.insert(line).second) << line << " twice";
  EXPECT_EQ(all.size(), size_t(2 * kEach));
  for (const std::string& p : all) EXPECT_TRUE(std::filesystem::exists(p + ".dat") && std::filesystem::exists(p + ".key"));
}

TEST_F(RecordFileShared, ANumberedCreateMovesPastEveryNameThatIsTaken) {
  const std::string base = root_.path() + "/X000000";
  // Name 1 has a data file, name 2 only a left-over index file.
  std::ofstream(base + "1.dat").put('x');
  std::ofstream(base + "2.key").put('x');
  char path[256];
  std::snprintf(path, sizeof path, "%s1", base.c_str());
  uint16_t st = 0;
  brf_file* f = brf_create_numbered(&st, path, sizeof path, 0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(st, kBrfNoFile);
  EXPECT_EQ(std::string(path), base + "3");
  EXPECT_FALSE(std::filesystem::exists(base + "2.dat"));  // nothing left behind at 2
  EXPECT_EQ(read_bytes(base + "1.dat"), bytes("x"));       // nothing overwritten at 1
  EXPECT_TRUE(brf_close(f));
  // A plain exclusive open of a taken name says so.
  EXPECT_EQ(brf_open(&st, (base + "1").c_str(), kBrfCreate | kBrfExclusive | kBrfNoIndexFile, 0), nullptr);
  EXPECT_EQ(st, kBrfExists);
}

}  // namespace
}  // namespace vorn::test
