// Print screen on the order form of the show probe (the window manager as
// the program starts it), with the shipped winprint in a seeded data root:
// the screen goes to lp, what winprint and lp say goes to the system-error
// log and never to the terminal, and the last row says what became of the
// screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/print_screen";

// A seeded data root with data/winprint in it, and an lp of the test's own
// that talks on both outputs and copies the file it gets (or refuses it).
class PrintScreenRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::seed_data_root(root.path()));
    fs::copy_file(std::string(VORN_SOURCE_DIR) + "/data/winprint", root.path() + "/winprint");
    fs::permissions(root.path() + "/winprint", fs::perms::owner_all);
    fs::create_directories(work.path() + "/bin");
    fs::create_directories(work.path() + "/tmp");
  }

  void write_lp(const std::string& last_line) {
    const std::string lp = work.path() + "/bin/lp";
    std::ofstream(lp) << "#!/bin/sh\n"
                         "echo 'request id is vorn-1 (1 file(s))'\n"
                         "echo 'lp: a word on standard error' >&2\n"
                         "for a; do f=$a; done\n"
                      << last_line << "\n";
    fs::permissions(lp, fs::perms::owner_all);
  }

  test::ScreenCaseRun run() {
    const std::string env = "VORNPATH=" + root.path() + " TERM=vorn-test PATH=" + work.path() + "/bin:/usr/bin:/bin" +
                            " TMPDIR=" + work.path() + "/tmp VORN_SYS_ERR_LOG=" + work.path() + "/sys.log" +
                            " PRINTED=" + work.path() + "/printed";
    return test::run_screen_case(SHOW_PROBE, "", kCase, work.path() + "/run", env);
  }

  test::TempDataRoot root, work;
};

TEST_F(PrintScreenRun, LpTakesTheScreenAndTheLastRowSaysSo) {
  write_lp("cp \"$f\" \"$PRINTED\"");
  const test::ScreenCaseRun r = run();
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.differences, "");
  EXPECT_NE(test::file_text(work.path() + "/printed").find("|Customer:  Smith"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(work.path() + "/tmp")) << "winprint removes the file lp took";
  // What lp said is in the log, not on the program's outputs.
  const std::string log = test::file_text(work.path() + "/sys.log");
  EXPECT_NE(log.find("request id is vorn-1"), std::string::npos) << log;
  EXPECT_NE(log.find("lp: a word on standard error"), std::string::npos) << log;
  EXPECT_EQ(r.run.out + r.run.err, "");
}

TEST_F(PrintScreenRun, ARefusedPrintKeepsTheFileAndTheLastRowNamesIt) {
  write_lp("exit 5");
  const test::ScreenCaseRun r = run();
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  const std::vector<fs::path> kept(fs::directory_iterator(work.path() + "/tmp"), fs::directory_iterator());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(test::file_text(kept[0].string()).find("|Customer:  Smith"), std::string::npos);
  // The last row of the screen the edit ended on (cut at 80 columns).
  const std::string screen = test::file_text(work.path() + "/run/actual/screen.000");
  const std::string note = "Screen not printed (winprint status 5): kept in " + kept[0].string();
  EXPECT_NE(screen.find("\n" + note.substr(0, 80)), std::string::npos) << screen;
  EXPECT_NE(test::file_text(work.path() + "/sys.log").find("lp: a word on standard error"), std::string::npos);
  EXPECT_EQ(r.run.out + r.run.err, "");
}

}  // namespace
}  // namespace vorn
