// The run-time services through the real program, on a root seeded from
// the fixture sources of runtime-first and rt-services (tests/fixtures):
// STREAMS writes a line to a text stream, reads it back and writes what it
// read to a second stream, each path from the environment (RT_GETENV);
// BUILDER builds the Subroutine SECOND by PL_BLD, which compiles it and
// saves its EM file without running it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compiler/loader/em_file.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class RuntimeServicesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "rt-services"}, error)) << error;
  }

  test::ProgramRun vorn(const std::string& env, const std::string& args) {
    return test::run_program("env", "VORN_TERMINAL=headless VORNPATH='" + root + "' " + env + " '" + VORN_BINARY +
                                        "' " + args);
  }

  // The files of the root whose name begins with the given one.
  std::vector<std::string> files_named(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file() && entry.path().filename().string().rfind(name, 0) == 0)
        out.push_back(entry.path().string());
    return out;
  }

  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
};

TEST_F(RuntimeServicesRun, AProcessWritesATextStreamAndReadsItBack) {
  const std::string stream = scratch.path() + "/stream.txt", copy = scratch.path() + "/copy.txt";
  const test::ProgramRun r =
      vorn("VT_STREAM_FILE='" + stream + "' VT_COPY_FILE='" + copy + "'", "-a=RTA -d=RTA -t=SU -p=STREAMS");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  // The 40-character field went whole; the read took 39 characters and
  // ended them, and the copy wrote them up to that end.
  EXPECT_EQ(test::file_text(stream), "HELLO FROM ILF" + std::string(26, ' '));
  EXPECT_EQ(test::file_text(copy), "HELLO FROM ILF" + std::string(25, ' '));
}

TEST_F(RuntimeServicesRun, ADesignProcessBuildsAProcessByPlBld) {
  const std::array<char, 8> em = pl_gen_nam(9000, 2);  // SECOND's name stamp
  const std::string em_name(em.data(), em.size());
  ASSERT_TRUE(files_named(em_name).empty());
  // The seed made VISITS empty, as its directory entry names it; SECOND's
  // run would write a visit into it.
  const std::string visits = test::file_text(root + "/RTA/RTA/Data/VISITS.dat");
  const test::ProgramRun r = vorn("", "-a=RTA -d=RTA -t=SU -p=BUILDER");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  EXPECT_FALSE(files_named(em_name).empty()) << "SECOND's EM file was saved";
  EXPECT_EQ(test::file_text(root + "/RTA/RTA/Data/VISITS.dat"), visits) << "SECOND was built, not run";
}

}  // namespace
}  // namespace vorn
