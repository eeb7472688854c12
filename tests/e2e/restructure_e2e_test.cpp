// A data file whose dictionary changed, brought to its new definition as a
// designer does it: the real program started with no arguments on a root
// seeded from data/ with the demo's ORDER file as it was (tests/fixtures/
// restructure: two more fields, a code and three notes, and two orders
// that fill them), whose DEM dictionary was then seeded and compiled again
// with the code renamed (its identity kept), the notes grown to five and a
// field added (tests/fixtures/restructure-after). "VORN MENU" option 2
// (DESIGN MENU), option 4 (RESTRUCTURE A FILE), the file ORDER: its
// records are converted and the file and its stored structure replaced,
// which the log under the next request says; ORDER again in the same
// session finds its structure unchanged. vorn -e unloads the records in
// their new layout. With the replacement of the stored structure made to
// fail, the file stays as it was and the log says why; so it does when
// the user types CANCEL while the records are converted, and when the
// user answers the error window of the failed replacement with CANCEL. With
// VORN_TRAP_RESTRUCT and traps on, the generated process stops in the
// debugger at its start, before each record and at its end. The committed
// screens are the same headless and on the ncurses backend in tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/restructure";
const std::string kOrder = "/DM1/DEM/Data/ORDER";
const std::string kStructure = "/DM1/DEM/Struct/ORDER.dat";
const std::string kDirectory = "/0SA/Data/SYSDIR";
const std::string kTraps = " VORN_TRAP_RESTRUCT=1 VORN_DB_TRAPS=1";

// The error window names the source line that reported a failure, which
// any edit of that source moves: its row is left out of the comparison on
// both sides (the message under it is compared).
void drop_source_lines(const fs::path& from, const fs::path& to) {
  static const std::regex kModuleRow(R"(^.*MODULE: [A-Z0-9]+\.[0-9]+.*$)");
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    std::ifstream in(entry.path());
    std::ofstream out(to / entry.path().filename());
    for (std::string row; std::getline(in, row);) out << std::regex_replace(row, kModuleRow, "(source line)") << "\n";
  }
}

std::string differences_without_source_lines(const std::string& case_dir, const std::string& work_dir) {
  const fs::path masked = fs::path(work_dir) / "masked";
  fs::remove_all(masked);
  drop_source_lines(case_dir + "/expect", masked / "expect");
  drop_source_lines(work_dir + "/actual", masked / "actual");
  return test::compare_snapshots((masked / "expect").string(), (masked / "actual").string());
}

class RestructureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"restructure"}, error)) << error;
    before_records = unloaded("before");
    before_structure = test::file_text(root + kStructure);
    ASSERT_FALSE(before_structure.empty());
    // DEM's dictionary as the designer changed it, compiled by the seed.
    const std::string stage = work.path() + "/after";
    fs::create_directories(stage);
    for (const auto& entry : fs::directory_iterator(std::string(VORN_SOURCE_DIR) + "/data/dictionaries"))
      if (entry.path().filename().string().rfind("dem-", 0) == 0) fs::copy_file(entry.path(), stage / entry.path().filename());
    fs::copy_file(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/restructure-after/fields.rec", stage + "/zz-order.rec");
    const test::ProgramRun seeded =
        test::run_program(VORNSEED_BINARY, "--data '" + stage + "' '" + root + "'");
    ASSERT_EQ(seeded.status, 0) << seeded.out << seeded.err;
  }

  // The records of ORDER as vorn -e unloads them.
  std::string unloaded(const std::string& name) {
    const std::string records = unload(kOrder, "ORDER", name);
    EXPECT_NE(last_unload.find("ORDER - 7 records"), std::string::npos) << last_unload;
    return records;
  }

  // The records of the system directory (SYSDIR), likewise.
  std::string unloaded_directory(const std::string& name) { return unload(kDirectory, "SYSDIR", name); }

  std::string unload(const std::string& path, const std::string& file, const std::string& name) {
    const std::string flat = work.path() + "/flat-" + file + "-" + name;
    fs::create_directories(flat);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    last_unload = r.out;
    return test::file_text(flat + "/" + file);
  }

  void expect_converted() {
    const std::string records = unloaded("after");
    // Each order keeps its values: the code under its new name, the first
    // note among five, the new field at its initial zero.
    EXPECT_NE(records, before_records);
    EXPECT_NE(records.find("Valve amplifiers"), std::string::npos);
    EXPECT_NE(records.find("AXNB        "), std::string::npos) << records;
    EXPECT_NE(records.find("BYRU        "), std::string::npos) << records;
    EXPECT_NE(test::file_text(root + kStructure), before_structure) << "the stored structure is the new one";
    expect_no_copies_left();
  }

  void expect_untouched() {
    EXPECT_EQ(unloaded("after"), before_records);
    EXPECT_EQ(test::file_text(root + kStructure), before_structure);
    expect_no_copies_left();
  }

  // The new copy and its stored structure are gone either way.
  void expect_no_copies_left() {
    for (const char* dir : {"/Newdata", "/Struct"})
      if (fs::exists(root + dir)) {
        EXPECT_TRUE(fs::is_empty(root + dir)) << dir;
      }
  }

  test::ScreenCaseRun run_headless(const std::string& name, const std::string& more_env = "") {
    return test::run_screen_case(VORN_BINARY, "", kCases + "/" + name, work.path() + "/" + name,
                                 "VORNPATH=" + root + " VORN_TERMINAL=headless TERM=vorn-test" + more_env);
  }

  // The same case on the ncurses backend in tmux; the run must end by itself.
  test::TerminalCaseRun run_in_tmux(const std::string& name, const std::string& more_env = "") {
    test::TerminalCaseRun r = test::run_screen_case_in_tmux(VORN_BINARY, "", kCases + "/" + name, work.path() + "/terminal",
                                                            "VORNPATH=" + test::sh_quote(root) + more_env);
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    return r;
  }

  test::TempDataRoot work;
  std::string root = work.path() + "/root";
  std::string before_records;
  std::string before_structure;
  std::string last_unload;
};

TEST_F(RestructureRun, TheOrderFileTakesItsNewLayoutHeadless) {
  const test::ScreenCaseRun r = run_headless("order");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.differences, "");
  expect_converted();
}

TEST_F(RestructureRun, AFailedStructureReplacementLeavesTheOldFile) {
  // The error window reports the failed copy (screen 3), the log the
  // file status and the failure (screen 4); the system-error log keeps
  // the report the window showed.
  const std::string log = work.path() + "/sys_err.log";
  const test::ScreenCaseRun r =
      run_headless("struct-failure", " VORN_FAIL_RESTRUCT_STRUCT=1 VORN_SYS_ERR_LOG=" + log);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(differences_without_source_lines(kCases + "/struct-failure", work.path() + "/struct-failure"), "");
  expect_untouched();
  EXPECT_NE(test::file_text(log).find(
                "VORN Error Detected: DB - Bad file copy - ERROR - The operating system reported an error.\n"),
            std::string::npos)
      << test::file_text(log);
}

// CANCEL in the error window that reports the failed replacement is held
// until the replacement is undone: the file and its structure as they were,
// no copy left, and the system directory as it was (the file's entry, whose
// flag the run had set, restored and the copy's entry gone), at once and
// not by the next restructure. Then the CANCEL abandons the request, which
// ends the run.
TEST_F(RestructureRun, CancelInTheErrorWindowOfAFailedReplacementUndoesItAtOnce) {
  const std::string directory = unloaded_directory("before");
  ASSERT_NE(directory.find("ORDER"), std::string::npos);
  const test::ScreenCaseRun r = run_headless("struct-failure-cancel", " VORN_FAIL_RESTRUCT_STRUCT=1");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(differences_without_source_lines(kCases + "/struct-failure-cancel", work.path() + "/struct-failure-cancel"),
            "");
  expect_untouched();
  EXPECT_EQ(unloaded_directory("after"), directory);
}

TEST_F(RestructureRun, CancelInTheErrorWindowOfAFailedReplacementUndoesItAtOnceOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string directory = unloaded_directory("before");
  run_in_tmux("struct-failure-cancel", " VORN_FAIL_RESTRUCT_STRUCT=1");
  EXPECT_EQ(differences_without_source_lines(kCases + "/struct-failure-cancel", work.path() + "/terminal"), "");
  expect_untouched();
  EXPECT_EQ(unloaded_directory("after"), directory);
}

TEST_F(RestructureRun, CancelWhileTheRecordsAreConvertedLeavesTheOldFile) {
  const test::ScreenCaseRun r = run_headless("cancel");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  expect_untouched();
}

TEST_F(RestructureRun, TheGeneratedProcessStopsAtItsTrapsInTheDebugger) {
  const test::ScreenCaseRun r = run_headless("trap", kTraps);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  expect_converted();
}

TEST_F(RestructureRun, TheGeneratedProcessStopsAtItsTrapsInTheDebuggerOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  EXPECT_EQ(run_in_tmux("trap", kTraps).differences, "");
  expect_converted();
}

TEST_F(RestructureRun, CancelWhileTheRecordsAreConvertedLeavesTheOldFileOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  EXPECT_EQ(run_in_tmux("cancel").differences, "");
  expect_untouched();
}

TEST_F(RestructureRun, TheOrderFileTakesItsNewLayoutOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  EXPECT_EQ(run_in_tmux("order").differences, "");
  expect_converted();
}

TEST_F(RestructureRun, AFailedStructureReplacementLeavesTheOldFileOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  run_in_tmux("struct-failure", " VORN_FAIL_RESTRUCT_STRUCT=1");
  EXPECT_EQ(differences_without_source_lines(kCases + "/struct-failure", work.path() + "/terminal"), "");
  expect_untouched();
}

}  // namespace
}  // namespace vorn
