// Start-up of the file manager: the drivers in order, the system files, and
// a data root with nothing in it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/file_paths.h"
#include "files/memory/memory_file_driver.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

std::vector<std::string> started;

class FrontStart : public ::testing::Test {
 protected:
  void SetUp() override {
    core_hooks = CoreHooks{};
    core_hooks.mm_fill_vector = mm_fill_vector;
    fresh_engine();
    file_systems = default_file_systems();
    started.clear();
  }
  void TearDown() override {
    file_systems = default_file_systems();
    core_hooks = CoreHooks{};
  }
  TempDataRoot root;
  CapturedReports reports;
};

TEST_F(FrontStart, EmptyDataRootStartsWithTheSystemFilesNamedButNotOpened) {
  ASSERT_TRUE(fm_init()) << ::testing::PrintToString(reports.texts());
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
  // SYSDIR, SYSDFLT, APPL and DATABASE: one group, one physical file each,
  // all at the system level; nothing else.
  const BlockCounts c = count_blocks();
  EXPECT_EQ(c.groups, 4u);
  EXPECT_EQ(c.physicals, 4u);
  EXPECT_EQ(c.files, 4u);
  EXPECT_EQ(front.lfn.size(), 4u);
  EXPECT_EQ(front.pfbs.size(), 4u);
  EXPECT_EQ(front.struct_dates.size(), 0u);
  ASSERT_NE(scope_of(ctl.sys_level), nullptr);
  EXPECT_EQ(count_in(scope_of(ctl.sys_level)->files, offsetof(lfb, scope_link)), 4u);
  EXPECT_EQ(ctl.appl_arb, front.appl);
  // The opens were deferred: no stream is open, and a read answers that the
  // file is not there (the stand-in of the native driver looks on disk).
  ASSERT_NE(front.sysdir, nullptr);
  EXPECT_EQ(current_stream(front.sysdir)->state, kStrmNotOpened);
  uint8_t rec[576];
  uint8_t key[16] = {};
  EXPECT_FALSE(read_by_key(front.sysdir, 0, key, sizeof key, rec, sizeof rec));
  EXPECT_EQ(front.sysdir->status, kFmFileNotFound);
}

TEST_F(FrontStart, DriversStartInOrderAndAFailedStartStopsTheStartUp) {
  file_systems.native.init = [] { return started.push_back("native"), true; };
  file_systems.sql.init = [] { return started.push_back("sql"), true; };
  file_systems.query.init = [] { return started.push_back("query"), true; };
  ASSERT_TRUE(fm_init());
  EXPECT_EQ(started, (std::vector<std::string>{"native", "sql", "query"}));

  started.clear();
  file_systems.sql.init = [] { return started.push_back("sql"), false; };
  EXPECT_FALSE(fm_init());
  EXPECT_EQ(started, (std::vector<std::string>{"native", "sql"}));
}

TEST_F(FrontStart, StartUpFailsWithoutApplOrDatabaseButNotWithoutSysdir) {
  file_systems.native.vector = &test_driver_vector;
  test_driver = TestDriver{};
  test_driver.fail["alloc_fi:SYSDIR"] = kFmFileNotFound;
  EXPECT_TRUE(fm_init());
  EXPECT_TRUE(reports.contains("open failed - 200340"));

  test_driver.fail = {{"alloc_fi:DATABASE", kFmFileNotFound}};
  reports.clear();
  EXPECT_FALSE(fm_init());
  EXPECT_TRUE(reports.contains("create failed - 200340"));

  test_driver.fail = {{"alloc_fi:APPL", kFmFileNotFound}};
  EXPECT_FALSE(fm_init());
}

// The front starts the memory driver itself: the pool memory comes up
// again (pools of an earlier start go) and the memory-file vector is filled.
TEST_F(FrontStart, StartsTheMemoryDriverItself) {
  Pool* stale = mm_get_pool("STALE POOL ", ctl.sys_level);
  ASSERT_NE(stale, nullptr);
  mm_vector = fms_vector{};
  ASSERT_TRUE(fm_init());
  EXPECT_EQ(mm_find_pool("STALE POOL ", ctl.sys_level), nullptr);
  EXPECT_NE(mm_find_pool(" FM        ", ctl.sys_level), nullptr);
  EXPECT_EQ(mm_vector.fms_open, &mm_phys_open);
}

// Before the native driver is built, its stand-in tells a file that is not
// on disk from one it cannot read, so that "missing" means missing.
TEST_F(FrontStart, TheNativeStandInAnswersAMissingFileAsMissing) {
  ctl.data_path = {static_cast<uint16_t>(root.path().size()), root.path().c_str()};
  ASSERT_TRUE(fm_init());
  auto open_user = [](uint32_t options) {
    SysFileDesc d;
    fd_user(d.fd, KeyArray(d.keys), SegArray(d.segs));
    EXPECT_FALSE(fm_open(d.fd, ctl.sys_level, options, 1, 15));
    return d.fd.status;
  };
  EXPECT_EQ(open_user(0x880), kFmFileNotFound);
  EXPECT_EQ(open_user(0x980), kFmNoDriver);  // need not exist: the stand-in cannot serve it
  const std::string dir = root.path() + "/0SA/Data";
  ASSERT_TRUE(ss_mkpath((dir + "/x").c_str()));
  std::ofstream(dir + "/USER.dat") << "records";
  EXPECT_EQ(open_user(0x880), kFmNoDriver);
}

}  // namespace
}  // namespace vorn::test
