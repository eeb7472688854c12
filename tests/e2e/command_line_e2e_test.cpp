// Runs of the real program with options that end it before a session.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "core/command_line.h"
#include "support/test_env.h"

namespace vorn {
namespace {

struct ProgramRun {
  std::string out;
  int status = -1;
};

ProgramRun run_vorn(const std::string& args) {
  ProgramRun r;
  const std::string cmd = std::string("'") + VORN_BINARY + "' " + args + " 2>/dev/null </dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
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
