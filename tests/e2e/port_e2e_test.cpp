// A data file moved between two data roots as its PORT text, as a designer
// does it: the real program started with no arguments on a root seeded
// from data/, "VORN MENU" option 2 (DESIGN MENU), option 3 (EXPORT OR
// IMPORT A FILE), the demo's CUSTOMER file written out with its structure;
// on a second root seeded the same way, from which CUSTOMER and its stored
// structure are gone, the same form reads the PORT text back into a file it
// creates anew. The two files unload (vorn -e) to the same records and
// their stored structures are the same bytes. The committed screens are
// the same headless and on the ncurses backend in tmux.
//
// A PORT text with bytes changed in its middle is refused whole when it
// would create the file anew: the form says the translation failed, and
// the file and its stored structure stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/port";
const std::string kCustomer = "/DM1/DEM/Data/CUSTOMER";
const std::string kStructure = "/DM1/DEM/Struct/CUSTOMER";
const std::string kPortText = "/DM1/DEM/Portdata/CUSTOMER";

class PortRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(from, {}, error)) << error;
    ASSERT_TRUE(test::seed_data_root_with(to, {}, error)) << error;
    // The second root has no CUSTOMER file and no stored structure of it.
    for (const std::string& file : {kCustomer, kStructure})
      for (const char* ending : {".dat", ".key", ".jnl", ".lck"}) fs::remove(to + file + ending);
  }
  // The records of a root's CUSTOMER file as vorn -e unloads them.
  std::string unloaded(const std::string& root, const std::string& name) {
    const std::string flat = work.path() + "/flat-" + name;
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + kCustomer + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CUSTOMER - 10 records"), std::string::npos) << r.out;
    return test::file_text(flat + "/CUSTOMER");
  }
  // The PORT text the export wrote, put where the second root looks for it.
  void carry_port_text() {
    fs::create_directories(fs::path(to + kPortText).parent_path());
    fs::copy_file(from + kPortText + ".dat", to + kPortText + ".dat", fs::copy_options::overwrite_existing);
  }
  void expect_same_file() {
    const std::string records = unloaded(from, "from");
    EXPECT_FALSE(records.empty());
    EXPECT_EQ(unloaded(to, "to"), records);
    EXPECT_EQ(test::file_text(to + kStructure + ".dat"), test::file_text(from + kStructure + ".dat"));
  }

  test::TempDataRoot scratch;
  test::TempDataRoot work;
  std::string from = scratch.path() + "/from";
  std::string to = scratch.path() + "/to";
};

TEST_F(PortRun, TheCustomerFileTravelsWithItsStructureHeadless) {
  const std::string env = " VORN_TERMINAL=headless TERM=vorn-test";
  for (const auto& [name, root] : {std::pair{"export", from}, std::pair{"import", to}}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "import") carry_port_text();
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCases + "/" + name,
                                                        work.path() + "/" + name, "VORNPATH=" + root + env);
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }
  expect_same_file();
}

TEST_F(PortRun, TheCustomerFileTravelsWithItsStructureOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  for (const auto& [name, root] : {std::pair{"export", from}, std::pair{"import", to}}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "import") carry_port_text();
    const test::TerminalCaseRun r = test::run_screen_case_in_tmux(
        VORN_BINARY, "", kCases + "/" + name, work.path() + "/terminal-" + name, "VORNPATH=" + test::sh_quote(root));
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
  }
  expect_same_file();
}

// The root that exported keeps its CUSTOMER file; its PORT text is damaged
// and read back into it, created anew.
class DamagedPortRun : public PortRun {
 protected:
  void damage_port_text() {
    const std::string path = from + kPortText + ".dat";
    std::string bytes = test::file_text(path);
    ASSERT_GT(bytes.size(), 64u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] = static_cast<char>('A' + i % 7);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  void export_and_damage(const std::string& env, const std::string& dir) {
    const test::ScreenCaseRun r =
        test::run_screen_case(VORN_BINARY, "", kCases + "/export", dir, "VORNPATH=" + from + env);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    damage_port_text();
  }
  void expect_unchanged(const std::string& records, const std::string& structure) {
    EXPECT_EQ(unloaded(from, "after"), records);
    EXPECT_EQ(test::file_text(from + kStructure + ".dat"), structure);
  }
};

TEST_F(DamagedPortRun, ACreateAnewOfADamagedTextIsRefusedHeadless) {
  const std::string env = " VORN_TERMINAL=headless TERM=vorn-test";
  const std::string records = unloaded(from, "before"), structure = test::file_text(from + kStructure + ".dat");
  export_and_damage(env, work.path() + "/export");
  const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, "", kCases + "/import_damaged",
                                                      work.path() + "/import", "VORNPATH=" + from + env);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  expect_unchanged(records, structure);
}

TEST_F(DamagedPortRun, ACreateAnewOfADamagedTextIsRefusedOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string records = unloaded(from, "before"), structure = test::file_text(from + kStructure + ".dat");
  export_and_damage(" VORN_TERMINAL=headless TERM=vorn-test", work.path() + "/export");
  const test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCases + "/import_damaged",
                                                                work.path() + "/terminal", "VORNPATH=" + test::sh_quote(from));
  EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
  EXPECT_EQ(r.differences, "");
  expect_unchanged(records, structure);
}

}  // namespace
}  // namespace vorn
