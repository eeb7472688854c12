// End-to-end screen cases on a data root seeded from data/: the real
// program started with no arguments and driven by a case's script, on the
// headless terminal and in a tmux pane on the ncurses backend, against the
// case's committed snapshots; the root's DEM 01 files read afterwards.
// Header-only: the program's path (VORN_BINARY) is a test program's.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"

namespace vorn::test {

class SeededScreenCase : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(seed_data_root_with(root, {}, error)) << error;
  }

  // Adds the sources of a fixture directory (tests/fixtures/<name>) to the
  // seeded root, each record replacing the one of its key (vornseed --add).
  void add_fixture(const std::string& name) {
    const ProgramRun added = run_program(
        VORNSEED_BINARY, "--add --data '" + std::string(VORN_SOURCE_DIR) + "/tests/fixtures/" + name + "' '" + root + "'");
    ASSERT_EQ(added.status, 0) << added.out << added.err;
  }

  // A data file of DEM 01 (its ".dat") as text.
  std::string dem_file(const std::string& name) const { return file_text(root + "/01/DEM/Data/" + name + ".dat"); }

  ScreenCaseRun run_headless(const std::string& case_dir) {
    return run_screen_case(VORN_BINARY, "", case_dir, work.path() + "/headless",
                           "VORN_TERMINAL=headless VORNPATH=" + root + " TERM=vorn-test");
  }
  TerminalCaseRun run_in_tmux(const std::string& case_dir) {
    return run_screen_case_in_tmux(VORN_BINARY, "", case_dir, work.path() + "/terminal", "VORNPATH=" + sh_quote(root));
  }

  TempDataRoot scratch;
  TempDataRoot work;
  std::string root = scratch.path() + "/root";
};

// The same on a root with the sources of one fixture directory added
// (added_fixture) after the seed.
class AddedFixtureScreenCase : public SeededScreenCase {
 protected:
  virtual std::string added_fixture() const = 0;
  void SetUp() override {
    SeededScreenCase::SetUp();
    if (HasFatalFailure()) return;
    add_fixture(added_fixture());
  }
};

// The checks every such run makes: it ended well, without an error window,
// and showed the committed screens.
#define EXPECT_CASE_RAN_HEADLESS(r)                                                  \
  do {                                                                               \
    EXPECT_EQ((r).run.status, 0) << (r).run.err;                                     \
    EXPECT_EQ((r).run.err.find("VORN Error Detected"), std::string::npos) << (r).run.err; \
    EXPECT_EQ((r).differences, "");                                                  \
  } while (0)
#define EXPECT_CASE_RAN_IN_TMUX(r)                                 \
  do {                                                             \
    EXPECT_NE((r).pane.find("exit=0"), std::string::npos) << (r).pane; \
    EXPECT_EQ((r).differences, "");                                \
  } while (0)

}  // namespace vorn::test
