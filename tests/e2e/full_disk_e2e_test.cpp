// Runs of the real programs on a full file system: a write that fails for
// want of space fails the run, says so, and leaves no cut file behind that
// a later run would take for a whole one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/full_disk.h"
#include "support/program_run.h"
#include "support/test_env.h"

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

}  // namespace
}  // namespace vorn
