// The process runtime through the real program: a data root seeded from the
// fixture sources of tests/fixtures/runtime-first (application RTA 01, its
// database RTA and native data file VISITS, two Subroutine processes and
// their statements as display lines) runs its first process from the
// command line. FIRST invokes SECOND as a subprocess; SECOND creates
// VISITS, writes one record and logs out. The record is read back with
// vorn -e. The file opening's processes (tests/fixtures/file-opening) show a
// file event process at work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class RuntimeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first"}, error)) << error;
  }

  test::ProgramRun vorn(const std::string& args) {
    return test::run_program("env", "VORN_TERMINAL=headless VORNPATH='" + root + "' '" + VORN_BINARY + "' " + args);
  }

  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
};

TEST_F(RuntimeRun, AFirstSubroutineInvokesASecondThatWritesARecordAndLogsOut) {
  const test::ProgramRun r = vorn("-a=RTA -d=RTA -t=SU -p=FIRST");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;

  const std::string data = root + "/RTA/RTA/Data/VISITS";
  ASSERT_TRUE(fs::exists(data + ".dat"));
  const std::string flat = scratch.path() + "/flat";
  fs::create_directories(flat);
  const test::ProgramRun unload =
      test::run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + data + "'");
  ASSERT_EQ(unload.status, 0) << unload.err;
  EXPECT_NE(unload.out.find("VISITS - 1 records"), std::string::npos) << unload.out;
  std::ifstream in(flat + "/VISITS", std::ios::binary);
  const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // VISIT NO 7 (binary, 4 bytes), VISIT TEXT (20), the record's line end.
  EXPECT_EQ(record, std::string("\x07\0\0\0", 4) + "WRITTEN BY SECOND   " + "\n");
}

// THIRD is not there: the error display ("ERROR MESSAGE") names it with
// the PROCESS file and the texts (tests/e2e/screens/missing_process); END
// answers it.
TEST_F(RuntimeRun, AProcessThatIsNotThereIsShownAndEndsTheSessionWithItsResult) {
  const std::string work = scratch.path() + "/work";
  const test::ScreenCaseRun r =
      test::run_screen_case(VORN_BINARY, "-a=RTA -d=RTA -t=SU -p=THIRD",
                            std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/missing_process", work,
                            "VORNPATH='" + root + "' TERM=vorn-test");
  // Result 4: the process did not start.
  EXPECT_EQ(r.run.status, 4) << r.run.err;
  EXPECT_EQ(r.differences, "");
  const std::string screen = test::file_text(work + "/actual/screen.000");
  EXPECT_NE(screen.find("Process: RTA THIRD"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ERROR - The process is not defined, or it has compile errors."), std::string::npos) << screen;
}

// Every process type's run is part of the program now (a type whose run is
// missing is refused by name: tests/runtime/start_failures_test.cpp). The
// last to come, a Query, runs from the command line over LEDGER of the
// file-opening fixture (made first by LEDGER MAKER) and, with nothing to
// show, ends normally.
class QueryTypeRun : public RuntimeRun {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "file-opening", "query"}, error)) << error;
  }
};

TEST_F(QueryTypeRun, AQueryProcessRunsInThisBuild) {
  ASSERT_EQ(vorn("-a=RTA -d=RTA -t=SU '-p=LEDGER MAKER'").status, 0);
  const test::ProgramRun r = vorn("-a=RTA -d=RTA -t=Q '-p=BY CODE'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("not part of this build"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
}

const std::string kMissingFileCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/missing_file";

// The processes and files of tests/fixtures/file-opening.
class FileOpeningRun : public RuntimeRun {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "file-opening"}, error)) << error;
  }
};

// NEEDS ABSENT reads ABSENT, which cannot be opened: before any code of the
// process runs, the error display ("ERROR MESSAGE") names the process and
// the file; ENTER answers it and the session ends (a result of 4 ends it
// normally).
TEST_F(FileOpeningRun, AProcessWhoseRequiredFileIsMissingShowsTheFileAndEndsBeforeItsCode) {
  const std::string work = scratch.path() + "/work";
  const test::ScreenCaseRun r =
      test::run_screen_case(VORN_BINARY, "-a=RTA -d=RTA -t=SU '-p=NEEDS ABSENT'", kMissingFileCase, work,
                            "VORNPATH='" + root + "' TERM=vorn-test");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
}

// The same on a real terminal: vorn in a tmux pane on the ncurses backend.
TEST_F(FileOpeningRun, TheMissingFileOnATerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string server = scratch.path() + "/tmux";
  fs::create_directories(server);
  const std::string tmux = test::tmux_command(server);
  const std::string pane = "LANG=C.UTF-8 VORNPATH=" + test::sh_quote(root) + " VORN_INI=" +
                           test::sh_quote(scratch.path() + "/vorn.ini") + " " + test::sh_quote(VORN_BINARY) +
                           " -a=RTA -d=RTA -t=SU '-p=NEEDS ABSENT'; echo exit=$?; exec sleep 600";
  test::shell(tmux + " new-session -d -x 80 -y 24 " + test::sh_quote(pane));
  auto screen = [&] { return test::shell(tmux + " capture-pane -p"); };
  auto shows = [&](const std::string& text) {
    return test::wait_until([&] { return screen().find(text) != std::string::npos; });
  };
  EXPECT_TRUE(shows("Process: RTA NEEDS ABSENT")) << screen();
  EXPECT_NE(screen().find("File: RTA ABSENT"), std::string::npos) << screen();
  EXPECT_NE(screen().find("ERROR - The file is not registered in the system directory."), std::string::npos)
      << screen();
  test::shell(tmux + " send-keys Enter");
  EXPECT_TRUE(shows("exit=0")) << screen();
  test::shell(tmux + " kill-server 2>/dev/null");
}

// JOURNAL's file event process writes visit 1 when JOURNAL HOLDER first
// opens JOURNAL and visit 2 when its last stream (HOLDER's, after JOURNAL
// READER's) closes; VISITS is read back with vorn -e.
TEST_F(FileOpeningRun, AFileEventProcessWritesWhenItsFileIsFirstOpenedAndLastClosed) {
  for (const char* process : {"VISITS MAKER", "JOURNAL MAKER", "JOURNAL HOLDER"}) {
    const test::ProgramRun r = vorn(std::string("-a=RTA -d=RTA -t=SU '-p=") + process + "'");
    ASSERT_EQ(r.status, 0) << process << ": " << r.err;
    EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  }
  const std::string flat = scratch.path() + "/flat";
  fs::create_directories(flat);
  const test::ProgramRun unload = test::run_program(
      "env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + root + "/RTA/RTA/Data/VISITS'");
  ASSERT_EQ(unload.status, 0) << unload.err;
  EXPECT_NE(unload.out.find("VISITS - 2 records"), std::string::npos) << unload.out;
  std::ifstream in(flat + "/VISITS", std::ios::binary);
  const std::string records((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(records, std::string("\x01\0\0\0", 4) + "JOURNAL OPENED      \n" + std::string("\x02\0\0\0", 4) +
                         "JOURNAL CLOSED      \n");
}

}  // namespace
}  // namespace vorn
