// Runs of the real program with options that end it before a session.
#include <gtest/gtest.h>

#include <string>

#include "core/command_line.h"
#include "support/test_env.h"

namespace vorn {
namespace {

using ProgramRun = test::CommandRun;

ProgramRun run_vorn(const std::string& args) {
  return test::run_command(std::string("'") + VORN_BINARY + "' " + args + " 2>/dev/null </dev/null");
}

TEST(CommandLineRun, UsagePrintsTheTextAndEndsWithOne) {
  test::TempDataRoot root;
  const ProgramRun r = run_vorn("-u");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, usage_text());
}

TEST(CommandLineRun, UnavailableFileUtilityFails) {
  test::TempDataRoot root;
  for (const char* args : {"-e=CUSTOMER", "-i flat.txt", "-v=x", "-an=x"}) {
    const ProgramRun r = run_vorn(args);
    EXPECT_EQ(r.status, 1) << args;
  }
}

}  // namespace
}  // namespace vorn
