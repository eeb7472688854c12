// Whole runs driven by test scripts: a committed case replays to its
// committed screens, and a difference is shown so that it can be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/screen_case.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/edit_probe";

TEST(ScreenCase, TheFormReplaysToItsCommittedScreens) {
  test::TempDataRoot work;
  const test::ScreenCaseRun r = test::run_screen_case(EDIT_PROBE, "", kCase, work.path());
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_TRUE(fs::exists(work.path() + "/actual/screen.004"));
}

TEST(ScreenCase, DifferencesNameTheFirstScreenAndItsRows) {
  test::TempDataRoot work;
  const std::string copy = work.path() + "/case";
  fs::copy(kCase, copy, fs::copy_options::recursive);
  const test::ScreenCaseRun same = test::run_screen_case(EDIT_PROBE, "", copy, work.path() + "/run");
  ASSERT_EQ(same.differences, "");

  // One row changed in the third screen (and a later one): the third is
  // named, with its row expected above actual.
  for (const char* name : {"screen.002", "screen.003"}) {
    const std::string path = copy + "/expect/" + name;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find("Name:  "), 9, "Name:  Xy");
    std::ofstream(path, std::ios::binary) << text;
  }
  const std::string pad(80 - 11, ' ');
  EXPECT_EQ(test::compare_snapshots(copy + "/expect", work.path() + "/run/actual"),
            "screen.002 differs:\n"
            "  row 3 expected |Name:  Xylo" + pad + "|\n"
            "  row 3   actual |Name:  Jllo" + pad + "|\n");

  fs::remove(work.path() + "/run/actual/screen.004");
  fs::remove(copy + "/expect/screen.002");
  fs::remove(copy + "/expect/screen.003");
  EXPECT_EQ(test::compare_snapshots(copy + "/expect", work.path() + "/run/actual"),
            "screen.002 was written but not expected\n");
  fs::copy(work.path() + "/run/actual/screen.002", copy + "/expect/screen.002");
  fs::copy(work.path() + "/run/actual/screen.003", copy + "/expect/screen.003");
  EXPECT_EQ(test::compare_snapshots(copy + "/expect", work.path() + "/run/actual"),
            "screen.004 was expected but not written\n");
}

TEST(ScreenCase, AScriptWithAnUnknownOptionIsRefusedBeforeAnythingRuns) {
  test::TempDataRoot work;
  const std::string case_dir = work.path() + "/bad";
  fs::create_directories(case_dir + "/expect");
  std::ofstream(case_dir + "/run.scr") << "hello\n#TAB\n#SAVE\n#END\n";
  std::ofstream(case_dir + "/expect/screen.000") << "";
  const test::ScreenCaseRun r = test::run_screen_case(EDIT_PROBE, "", case_dir, work.path() + "/run");
  EXPECT_NE(r.run.err.find("run.scr, line 3: unknown option name \"SAVE\""), std::string::npos) << r.run.err;
  // Nothing replayed: the headless input ends at the first wait.
  EXPECT_EQ(r.run.status, 74) << r.run.err;
  EXPECT_EQ(r.differences, "screen.000 was expected but not written\n");
}

}  // namespace
}  // namespace vorn
