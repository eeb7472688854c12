// The EM file when it cannot be opened: one another run keeps busy, and a
// directory in its place. Either way the process is compiled here and runs;
// the wait for a busy file is bounded, and nothing is saved over a file
// that could not be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "compiler/loader_fixture.h"
#include "core/file_description.h"
#include "files/driver_interface/file_blocks.h"
#include "files/native/native_driver.h"

namespace vorn::test {
namespace {

// The native driver's open with the opens of EM files answered "busy" (the
// status the driver gives when it cannot have the file's lock) while
// busy_left is above 0. It stands in for another run in the middle of its
// save, which a test cannot stop at will.
struct BusyEmFiles {
  static inline StreamOperation real_open = nullptr;
  static inline int busy_left = 0;
  static inline int em_opens = 0;

  static bool open(arb* access, STRM* stream) {
    if (get_uint(stream->file->lfn, kLfnRecord.field("directory_kind")) == static_cast<uint64_t>(kDirEm)) {
      ++em_opens;
      if (busy_left > 0) {
        --busy_left;
        access->status = kFmEndOfData;
        return false;
      }
    }
    return real_open(access, stream);
  }

  explicit BusyEmFiles(int busy) {
    real_open = u_vector.fms_open;
    u_vector.fms_open = open;
    busy_left = busy;
    em_opens = 0;
  }
  ~BusyEmFiles() { u_vector.fms_open = real_open; }
};

class EmFileOpen : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    real_wait = em_open_wait;
    em_open_wait = [this] { ++waits; };
  }
  void TearDown() override {
    em_open_wait = real_wait;
    LoaderTest::TearDown();
  }
  // The path of a file of the data root named name, or "" when none is.
  std::string find(const std::string& name) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
      if (entry.path().filename() == name) return entry.path().string();
    return "";
  }
  int waits = 0;
  std::function<void()> real_wait;
};

TEST_F(EmFileOpen, ABusyFileIsWaitedForABoundedTimeThenTheProcessIsCompiledAndNotSaved) {
  // Records no save would write: a save over the busy file would show.
  const std::vector<std::vector<uint8_t>> theirs = {{'t', 'h', 'e', 'i', 'r', 's'}, {1, 2, 3}};
  struct Case {
    int busy;
    int opens, waits, builds;
  } cases[] = {
      {3, 4, 3, 0},                                               // free again in time: loaded
      {1000, int(kEmOpenTries), int(kEmOpenTries) - 1, 1},         // busy throughout: compiled here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("busy " + std::to_string(c.busy));
    pl_end();
    builds = waits = 0;
    if (c.builds == 0) {
      // A real EM file to load once the file is free.
      pcb first = request();
      ASSERT_EQ(pl_get(&first, false), 1);
      pl_let_go(first.em);
      pl_end();
      builds = 0;
    } else {
      write_em_records(theirs);
    }
    const std::vector<std::vector<uint8_t>> before = em_records();
    pcb p = request();
    {
      BusyEmFiles busy(c.busy);
      ASSERT_EQ(pl_get(&p, false), 1);
      EXPECT_EQ(BusyEmFiles::em_opens, c.opens);
    }
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(builds, c.builds);
    ASSERT_NE(p.em, nullptr);
    EXPECT_EQ(pl_cached("TST", "01", kInputType, "ORDERS"), p.em) << "it runs like any other";
    EXPECT_EQ(em_records(), before) << "the file another run holds is left to it";
    pl_let_go(p.em);
  }
}

TEST_F(EmFileOpen, ADirectoryInTheFilesPlaceIsPassedByAndLeftAlone) {
  pcb first = request();
  ASSERT_EQ(pl_get(&first, false), 1);
  pl_let_go(first.em);
  pl_end();
  const std::array<char, 8> name = pl_gen_nam(kOrdersDay, kOrdersTime);
  const std::string dat = find(std::string(name.data(), name.size()) + ".dat");
  ASSERT_FALSE(dat.empty());
  ASSERT_TRUE(std::filesystem::remove(dat));
  ASSERT_TRUE(std::filesystem::create_directory(dat));

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    pcb p = request();
    ASSERT_EQ(pl_get(&p, false), 1);
    EXPECT_EQ(builds, 1 + run);
    EXPECT_EQ(pl_cached("TST", "01", kInputType, "ORDERS"), p.em);
    EXPECT_TRUE(std::filesystem::is_directory(dat));
    pl_let_go(p.em);
    pl_end();
  }
  const std::vector<std::string> texts = reports.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("can't open EM") != std::string::npos; }))
      << ::testing::PrintToString(texts);
}

}  // namespace
}  // namespace vorn::test
