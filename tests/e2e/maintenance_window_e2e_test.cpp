// File maintenance behind the status window, through the real program on a
// data root seeded from data/ whose statement file of DEM (a design file of
// the system application "0AD") is made a file of the older format
// (version 1 in its header). VORN MENU, DESIGN MENU, STATEMENTS OF A
// PROCESS: once the screen is up, the statement editor opens the file,
// which is upgraded while "Performing Some Routine Maintenance (Upgrading
// File Format) ... Please Wait" shows in the last row; the window is gone
// when the statements show. The case is the committed script of
// tests/e2e/screens/maintenance/old_statements with its committed screens
// (the window a snapshot of its own), headless and on the ncurses backend
// in a tmux pane.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/seeded_screen_case.h"

namespace vorn {
namespace {

const std::string kCase = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/maintenance/old_statements";
constexpr char kWindow[] = "Performing Some Routine Maintenance (Upgrading File Format) ... Please Wait";

class MaintenanceWindowRun : public test::SeededScreenCase {
 protected:
  void SetUp() override {
    SeededScreenCase::SetUp();
    set_statement_file_version(1);
  }

  std::string statement_file() const { return root + "/01/DEM/Data/STMT.dat"; }
  // The version word of the data file's header (bytes 2-3, little-endian).
  void set_statement_file_version(uint16_t version) const {
    std::fstream f(statement_file(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.is_open());
    const char bytes[2] = {static_cast<char>(version & 0xFF), static_cast<char>(version >> 8)};
    f.seekp(2);
    f.write(bytes, 2);
  }
  uint16_t statement_file_version() const {
    const std::string header = test::file_text(statement_file()).substr(0, 4);
    return static_cast<uint16_t>(static_cast<uint8_t>(header[2]) | static_cast<uint8_t>(header[3]) << 8);
  }
};

TEST_F(MaintenanceWindowRun, TheOldStatementFileIsUpgradedBehindTheStatusWindow) {
  const test::ScreenCaseRun r = run_headless(kCase);
  EXPECT_CASE_RAN_HEADLESS(r);
  const std::string window = test::file_text(work.path() + "/headless/actual/screen.003");
  const std::string after = test::file_text(work.path() + "/headless/actual/screen.004");
  EXPECT_NE(window.find(kWindow), std::string::npos) << window;
  EXPECT_EQ(after.find("Routine Maintenance"), std::string::npos) << after;
  EXPECT_EQ(statement_file_version(), 2);
}

TEST_F(MaintenanceWindowRun, TheSameOnTheTerminal) {
  if (!test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  const test::TerminalCaseRun r = run_in_tmux(kCase);
  EXPECT_CASE_RAN_IN_TMUX(r);
  EXPECT_EQ(statement_file_version(), 2);
}

}  // namespace
}  // namespace vorn
