// The bootstrap import through the real programs: vornseed writes the kit
// of data/ (and keeps the seed it made it from), "KELDRAN=1 vorn -b" imports
// it into a data root that holds nothing else, and every file the seed
// wrote for the system applications comes back record for record (both
// unloaded with vorn -e); the engine then starts on the imported root to
// "VORN MENU", headless and on the ncurses terminal in tmux. Without
// KELDRAN "-b" does nothing and ends with 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/bootstrap/main_menu";

// The data files of the system applications in a data root, relative to
// it: the design files of "0AD", "0LA", "0DB" and "0SA", the files of
// "0LA" and the system files, whatever data/ holds today.
std::vector<std::string> system_data_files(const std::string& root) {
  std::vector<std::string> files;
  for (const char* dir : {"00/0AD/Data", "00/0LA/Data", "00/0DB/Data", "00/0SA/Data", "0SA/Data"}) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root + "/" + dir, ec))
      if (e.path().extension() == ".dat") files.push_back(std::string(dir) + "/" + e.path().stem().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A flat file's lines, sorted.
std::vector<std::string> sorted_lines(const std::string& flat) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < flat.size();) {
    const size_t end = std::min(flat.find('\n', at), flat.size());
    lines.push_back(flat.substr(at, end - at));
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// An INITIAL file's pieces as the seed wrote them, and the import's less
// the pieces of files the seed keeps no image for (the files without a
// dictionary, whose images only the import stores). The import stores the
// images in the SUMMARY's order, the seed in key order: both sorted.
void expect_same_images(const std::string& seeded, const std::string& imported) {
  const std::vector<std::string> expected = sorted_lines(seeded);
  std::vector<std::string> got = sorted_lines(imported);
  std::erase_if(got, [&](const std::string& piece) {
    return std::none_of(expected.begin(), expected.end(),
                        [&](const std::string& e) { return e.substr(0, 8) == piece.substr(0, 8); });
  });
  EXPECT_EQ(got, expected);
}

class BootstrapRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::ProgramRun kit = test::run_program(
        VORNSEED_BINARY, "--kit --data '" + std::string(VORN_SOURCE_DIR) + "/data' '" + root + "' '" + seeded + "'");
    ASSERT_EQ(kit.status, 0) << kit.err;
  }

  test::ProgramRun vorn(const std::string& env, const std::string& args) const {
    return test::run_program("env", "-u KELDRAN VORNPATH='" + root + "' VORN_SYS_ERR_LOG='" + work.path() +
                                        "/errors' " + env + " '" + VORN_BINARY + "' " + args);
  }

  // A data file's records as vorn -e unloads them.
  std::string unloaded(const std::string& data_root, const std::string& file, const std::string& into) const {
    fs::create_directories(into);
    const test::ProgramRun r = test::run_program(
        "env", "VORN_FLAT_DIR='" + into + "' '" + VORN_BINARY + "' -e='" + data_root + "/" + file + "'");
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    return test::file_text(into + "/" + fs::path(file).filename().string());
  }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
  const std::string seeded = scratch.path() + "/seeded";
};

TEST_F(BootstrapRun, TheImportGivesBackWhatTheSeedWroteAndTheEngineStartsOnIt) {
  const test::ProgramRun refused = vorn("", "-b");
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("BS - Invalid command switch"), std::string::npos) << refused.err;
  EXPECT_EQ(test::file_text(work.path() + "/errors"), "VORN Error Detected: BS - Invalid command switch\n");
  EXPECT_FALSE(fs::exists(root + "/0SA/Data/USER.dat"));

  const test::ProgramRun imported = vorn("KELDRAN=1", "-b");
  ASSERT_EQ(imported.status, 1) << imported.out << imported.err;
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(test::file_text(work.path() + "/errors"), "");
  // The message file's path, with its dots, and the system files'.
  EXPECT_NE(imported.out.find(root + "/00/0LA/Portdata/MESSAGE.."), std::string::npos) << imported.out;
  EXPECT_NE(imported.out.find(root + "/0SA/Portdata/SYSPARM\n"), std::string::npos) << imported.out;

  const std::vector<std::string> files = system_data_files(seeded);
  ASSERT_GT(files.size(), 20u);
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(fs::exists(root + "/" + f + ".dat"));
    const std::string imported_records = unloaded(root, f, work.path() + "/imported");
    const std::string seeded_records = unloaded(seeded, f, work.path() + "/seeded");
    if (fs::path(f).filename() == "INITIAL") expect_same_images(seeded_records, imported_records);
    else EXPECT_EQ(imported_records, seeded_records);
  }

  const test::ScreenCaseRun headless = test::run_screen_case(
      VORN_BINARY, "", kCase, work.path() + "/headless", "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  EXPECT_EQ(headless.run.status, 0) << headless.run.err;
  EXPECT_EQ(headless.run.err.find("VORN Error Detected"), std::string::npos) << headless.run.err;
  EXPECT_EQ(headless.differences, "");

  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun terminal =
      test::run_screen_case_in_tmux(VORN_BINARY, "", kCase, work.path() + "/terminal", "VORNPATH=" + test::sh_quote(root));
  EXPECT_NE(terminal.pane.find("exit=0"), std::string::npos) << terminal.pane;
  EXPECT_EQ(terminal.differences, "");
}

}  // namespace
}  // namespace vorn
