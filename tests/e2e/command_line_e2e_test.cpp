// Runs of the real program with options that end it before a session.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/command_line.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// Standard error is not looked at here.
test::ProgramRun run_vorn(const std::string& args) { return test::run_program(VORN_BINARY, args); }

// On the headless terminal, where a session would show its screen.
test::ProgramRun run_headless(const std::string& args) {
  return test::run_program("env", std::string("VORN_TERMINAL=headless TERM=vorn-test ") + VORN_BINARY + " " + args);
}

TEST(CommandLineRun, UsagePrintsTheTextAndEndsWithOne) {
  test::TempDataRoot root;
  const test::ProgramRun r = run_vorn("-u");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, usage_text());
}

// On a seeded root, where a session would start: "-h" and "--help" print
// the usage and end with 0; an option the program does not have names
// itself and the usage on standard error and ends with 2, with no screen.
TEST(CommandLineRun, HelpShowsTheUsageAndAnUnknownOptionStartsNoSession) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  for (const char* args : {"-h", "--help"}) {
    const test::ProgramRun r = run_headless(args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_EQ(r.out, usage_text()) << args;
  }
  for (const char* args : {"-x", "-help2", "-LOGIN", "-a=DEM -x"}) {
    const test::ProgramRun r = run_headless(args);
    const std::string refused = std::string(args).substr(std::string(args).rfind(' ') + 1);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "vorn: " + refused + " is not an option of vorn\n" + std::string(usage_text())) << args;
  }
}

TEST(CommandLineRun, AFileUtilityOnAMissingFileFails) {
  test::TempDataRoot root;
  // (Their other runs are tests of the files and e2e labels.)
  for (const char* args : {"-v=x", "-an=x"}) {
    const test::ProgramRun r = test::run_program(VORN_BINARY, args, root.path());
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err, "x:  File could not be opened, check file ownerships\n") << args;
  }
}

TEST(CommandLineRun, AFileUtilityWithoutAFileNameIsAUsageError) {
  test::TempDataRoot root;
  // "-an" takes its file only after "=": "-an DUMP" names none.
  for (const char* args : {"-v", "-e", "-i", "-an", "-an DUMP", "-v=", "-e=", "-i="}) {
    const test::ProgramRun r = test::run_program(VORN_BINARY, args, root.path());
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("needs a file name"), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(r.out, "") << args;
  }
}

// A host run (-f=) whose connection is not there, or not a connection,
// ends as a run whose client went away, and says so.
TEST(CommandLineRun, AHostRunWithoutItsConnectionSaysWhyItEnds) {
  test::TempDataRoot root;
  ASSERT_TRUE(test::seed_data_root(root.path()));
  const test::ProgramRun r = run_vorn("-f=99");
  EXPECT_EQ(r.status, 74) << r.err;
  EXPECT_EQ(r.err, "vorn: the client cannot be reached (connection 99); ending the program\n");
}

// The thin client's status: 1 when its host cannot be reached (a closed
// port, a name that does not resolve), -1 when its login is cancelled;
// never the 0 of a session that ran.
TEST(CommandLineRun, AThinClientThatCannotConnectEndsWithOne) {
  test::TempDataRoot root, work;
  struct Case {
    const char* what;
    std::string keys;  // typed into the login dialog
    int status;
    const char* said;
  } cases[] = {
      {"a closed port", "\"me\"\n0x109\n\"pw\"\n0x109\n\"127.0.0.1\"\n0x109\n\"1\"\n0x10D\n", 1,
       "Can't Connect to Host"},
      {"an unknown host", "\"me\"\n0x109\n\"pw\"\n0x109\n\"no-such-host.invalid\"\n0x109\n\"1\"\n0x10D\n", 1,
       "Can't Resolve Hostname"},
      {"a cancelled login", "0x11B\n", 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string keys = work.path() + "/keys", ini = work.path() + "/vorn.ini";
    std::ofstream(keys) << c.keys;
    std::remove(ini.c_str());
    const test::ProgramRun r = test::run_program(
        "env", "VORN_TERMINAL=headless TERM=xterm VORN_KEY_FILE=" + keys + " VORN_INI=" + ini + " " VORN_BINARY " -c");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vorn
