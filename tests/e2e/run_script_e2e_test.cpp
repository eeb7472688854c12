// run.sh as a user runs it from a directory of their own: the set-up and
// the build happen in the clone, the engine runs where the user is. The
// script runs in a copy of the clone whose set-up, build, seed tool and
// engine are small scripts that say what they were given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

void script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(RunScript, TheEngineRunsWhereTheUserIsWithRelativeArgumentsAndDataRoot) {
  test::TempDataRoot scratch;
  const fs::path clone = fs::path(scratch.path()) / "clone";
  fs::create_directories(clone);
  fs::copy_file(fs::path(VORN_SOURCE_DIR) / "run.sh", clone / "run.sh");
  script(clone / "scripts/install-deps.sh", "exit 0\n");
  script(clone / "scripts/build.sh", "pwd > build-dir.txt\n");
  script(clone / "build/vornseed", "echo seed > \"$3/seeded\"\n");
  script(clone / "build/vorn", "echo \"cwd=$(pwd) VORNPATH=$VORNPATH args=$*\"\n");
  fs::create_directories(clone / "data");
  std::ofstream(clone / "data/winprint") << "#!/bin/sh\n";

  const fs::path user = fs::path(scratch.path()) / "work";
  fs::create_directories(user);
  const test::ProgramRun r =
      test::run_program("env", "VORNPATH=root '" + (clone / "run.sh").string() + "' -i=orders.txt", user.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "cwd=" + user.string() + " VORNPATH=root args=-i=orders.txt\n");
  EXPECT_TRUE(fs::exists(user / "root/seeded")) << "the relative data root is the user's";
  EXPECT_TRUE(fs::exists(user / "root/winprint"));
  std::ifstream built(clone / "build-dir.txt");
  std::string built_in;
  std::getline(built, built_in);
  EXPECT_EQ(built_in, clone.string()) << "the build runs in the clone";
}

}  // namespace
}  // namespace vorn
