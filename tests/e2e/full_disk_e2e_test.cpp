// Runs of the real programs on a full file system: a write that fails for
// want of space fails the run, says so, and leaves no cut file behind that
// a later run would take for a whole one. On a screen, an add the data
// directory has no room for is reported in the system-error window, whose
// ENTER goes on: the add is refused, the user is back on the form with a
// message, and the customers stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "demo_customers.h"
#include "support/full_disk.h"
#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

// A run in the child on the full disk: its exit code, and its standard
// error through a file beside the disk (the child's memory stays there).
struct FullRun {
  int status = -1;
  std::string err;
};
FullRun run_full(const test::FullDisk& disk, const std::string& program, const std::string& args,
                 const std::string& err_path) {
  FullRun run;
  run.status = disk.run([&] {
    const test::ProgramRun r = test::run_program(program, args, disk.path());
    std::ofstream(err_path) << r.out << r.err;
    return r.status;
  });
  run.err = test::file_text(err_path);
  return run;
}

// A load (-i) into a data file that does not fit: the run fails and the
// data file it made is gone, so the load can be run again once there is room.
TEST(FullDiskRun, ALoadThatDoesNotFitFailsAndRemovesItsDataFile) {
  test::TempDataRoot root;
  test::FullDisk disk(root.path() + "/full", 4096);
  {
    std::ofstream flat(disk.path() + "/FLAT");
    for (int i = 0; i < 400; ++i) flat << "record " << i << std::string(60, 'x') << "\n";
  }
  const FullRun r = run_full(disk, VORN_BINARY, "-i=FLAT", root.path() + "/err");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find(" records"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("FLAT"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(disk.path() + "/FLAT.dat")) << r.err;
}

// A seed that runs out of room fails and names the files it could not
// write.
TEST(FullDiskRun, ASeedThatDoesNotFitFails) {
  test::TempDataRoot root;
  test::FullDisk disk(root.path() + "/full", 4096);
  const std::string data = std::string(VORN_SOURCE_DIR) + "/data";
  const FullRun r =
      run_full(disk, VORNSEED_BINARY, "--data '" + data + "' '" + disk.path() + "/root'", root.path() + "/err");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("could not be"), std::string::npos) << r.err;
}

// A seeded root whose demo data directory is a full file system of its own
// (the rest of the root, the system files and the session's, has room).
// CUSTOMER holds 43 customers (the shipped ten over again, numbered 1 to
// 43, loaded with vorn -i): its data file then ends fewer bytes short of its
// first 4096-byte page than a record takes with its header and trailer, so
// the add of a 44th needs a page the file system does not have.
class FullDataDirectory : public ::testing::Test {
 protected:
  static constexpr size_t kRecord = test::kDemoCustomerLength;
  static constexpr size_t kRecordOverhead = 16;  // a record's header and trailer
  static constexpr int kCustomers = 43;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {}, error)) << error;
    ASSERT_NO_FATAL_FAILURE(load_customers());
    const std::string kept = scratch.path() + "/kept";
    std::filesystem::rename(data, kept);
    disk = std::make_unique<test::FullDisk>(data, 0);
    if (!disk->mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    std::filesystem::copy(kept, data);
  }

  void load_customers() {
    const std::string shipped = unloaded(10);
    std::string flat;
    for (int n = 1; n <= kCustomers; ++n) {
      std::string record = shipped.substr(size_t((n - 1) % 10) * (kRecord + 1), kRecord);
      record[0] = static_cast<char>(n);
      record[1] = record[2] = record[3] = 0;
      flat += record + "\n";
    }
    std::ofstream(data + "/CUSTOMER", std::ios::binary | std::ios::trunc) << flat;
    for (const char* ending : {".dat", ".key", ".jnl", ".lck"}) std::filesystem::remove(data + "/CUSTOMER" + ending);
    const test::ProgramRun r = test::run_program(VORN_BINARY, "-i='" + data + "/CUSTOMER'");
    ASSERT_EQ(r.status, 0) << r.err;
    const uintmax_t size = std::filesystem::file_size(data + "/CUSTOMER.dat");
    ASSERT_LE(size, 4096u);
    ASSERT_GT(size + kRecord + kRecordOverhead, 4096u) << "the next customer still fits in the first page";
  }

  // The customers as vorn -e unloads them (count of them), and whether
  // vorn -v passes the file, once the disk has room again.
  std::string unloaded(int count) const {
    const std::string flat = work.path() + "/flat";
    std::filesystem::create_directories(flat);
    const test::ProgramRun r =
        test::run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + data + "/CUSTOMER'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CUSTOMER - " + std::to_string(count) + " records"), std::string::npos) << r.out;
    const test::ProgramRun verify = test::run_program(VORN_BINARY, "-v='" + data + "/CUSTOMER'");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    return test::file_text(flat + "/CUSTOMER");
  }
  std::string customers() const { return unloaded(kCustomers); }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
  const std::string data = root + "/DM1/DEM/Data";
  const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/demo/customer_add_full_disk";
  std::unique_ptr<test::FullDisk> disk;

  // The screens of the run in work_dir against the committed ones. The
  // report names the data file by its path, which lies in the test's own
  // folder: the report's two rows are checked for it and compared as
  // blanks, the rest of every screen as committed.
  std::string differences(const std::string& work_dir) const {
    namespace fs = std::filesystem;
    const std::string expect = work_dir + "/expect-masked", actual = work_dir + "/actual-masked";
    fs::copy(kCase + "/expect", expect);
    fs::copy(work_dir + "/actual", actual);
    std::string report;
    for (const std::string& dir : {expect, actual}) {
      const std::string screen = dir + "/screen.004";
      std::istringstream in(test::file_text(screen));
      std::string masked, row;
      for (int blank = 0; std::getline(in, row);) {
        if (row.find("OUT OF SPACE while writing") != std::string::npos) blank = 2;
        if (blank > 0 && row.size() > 8) {
          if (dir == actual) report += row.substr(4, row.size() - 8);
          row.replace(4, row.size() - 8, std::string(row.size() - 8, ' '));
          --blank;
        }
        masked += row + "\n";
      }
      std::ofstream(screen, std::ios::trunc) << masked;
    }
    const std::string path = data + "/CUSTOMER";
    report.erase(std::remove(report.begin(), report.end(), ' '), report.end());
    EXPECT_NE(report.find("OUTOFSPACEwhilewriting" + path), std::string::npos) << report;
    return test::compare_snapshots(expect, actual);
  }
};

TEST_F(FullDataDirectory, AnAddWithoutRoomIsRefusedAndTheRunGoesOn) {
  const std::string before = customers();
  const std::string dir = work.path() + "/headless";
  test::ScreenCaseRun r;
  disk->run_here([&] {
    r = test::run_screen_case(VORN_BINARY, "", kCase, dir, "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
    return 0;
  });
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("exit code"), std::string::npos) << r.run.err;
  EXPECT_EQ(differences(dir), "");
  EXPECT_EQ(customers(), before);
}

TEST_F(FullDataDirectory, AnAddWithoutRoomOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string before = customers();
  const std::string dir = work.path() + "/terminal";
  test::TerminalCaseRun r;
  disk->run_here([&] {
    r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, dir, "VORNPATH=" + test::sh_quote(root));
    return 0;
  });
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(differences(dir), "");
  EXPECT_EQ(customers(), before);
}

}  // namespace
}  // namespace vorn
