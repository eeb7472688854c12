// Runs of the real program with options that end it before a session.
#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"
#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// Standard error is not looked at here.
test::ProgramRun run_vorn(const std::string& args) { return test::run_program(VORN_BINARY, args); }

TEST(CommandLineRun, UsagePrintsTheTextAndEndsWithOne) {
  test::TempDataRoot root;
  const test::ProgramRun r = run_vorn("-u");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, usage_text());
}

TEST(CommandLineRun, UnavailableFileUtilityFails) {
  test::TempDataRoot root;
  // (-e and -i are built; their runs are tests of the files label.)
  for (const char* args : {"-v=x", "-an=x"}) {
    const test::ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 1) << args;
  }
}

}  // namespace
}  // namespace vorn
