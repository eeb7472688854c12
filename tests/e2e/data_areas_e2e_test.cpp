// The data set-up through the real program: a data root seeded from the
// fixture sources of tests/fixtures/runtime-first, areas and areas-e2e runs
// SHARE PARENT from the command line. It sets two fields of its own and
// invokes SHARE CHILD as a SUBPROCESS, which writes what it sees of them
// into VISITS and changes the one it shares, and INHERIT CHILD as a RELATED
// process of sharing level 2, which writes the values it started with. The
// records are read back with vorn -e.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class DataAreasRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "areas", "areas-e2e"}, error)) << error;
  }

  test::ProgramRun vorn(const std::string& args) {
    return test::run_program("env", "VORN_TERMINAL=headless VORNPATH='" + root + "' '" + VORN_BINARY + "' " + args);
  }

  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
};

std::string visit(uint8_t number, const std::string& text) {
  return std::string(1, static_cast<char>(number)) + std::string(3, '\0') + text + std::string(20 - text.size(), ' ') +
         "\n";
}

TEST_F(DataAreasRun, ChildrenSeeTheAreasTheyShareAndTheValuesTheyInherit) {
  const test::ProgramRun r = vorn("-a=RTA -d=RTA -t=SU -p='SHARE PARENT'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;

  const std::string data = root + "/RTA/RTA/Data/VISITS";
  ASSERT_TRUE(fs::exists(data + ".dat")) << r.err;
  const std::string flat = scratch.path() + "/flat";
  fs::create_directories(flat);
  const test::ProgramRun unload =
      test::run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + data + "'");
  ASSERT_EQ(unload.status, 0) << unload.err;
  EXPECT_NE(unload.out.find("VISITS - 4 records"), std::string::npos) << unload.out;
  std::ifstream in(flat + "/VISITS", std::ios::binary);
  const std::string records((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 1: the parent's C4 VALUE, shared; 2: the SUBPROCESS's own C2 VALUE,
  // fresh; 3 and 4: the RELATED process's own areas, started with the
  // parent's values (C4 VALUE as the SUBPROCESS left it).
  EXPECT_EQ(records, visit(1, "PAR4") + visit(2, "") + visit(3, "PAR2") + visit(4, "CHL4"));
}

}  // namespace
}  // namespace vorn
