// Runs of the vornseed program: checking the project's own data, a data
// directory with faults, and a wrong command line.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

using SeedRun = test::ProgramRun;

// Runs vornseed with no input, its output and errors captured.
SeedRun run_vornseed(const std::string& args, const std::string& /*scratch*/) {
  return test::run_program(VORNSEED_BINARY, args);
}

// The empty error text is a check of its own: a warning leaves the exit status at 0, so the status
// alone would let one through.
TEST(SeedCheckRun, ProjectDataChecksClean) {
  test::TempDataRoot scratch;
  const std::string data = std::string(VORN_SOURCE_DIR) + "/data";
  const SeedRun r = run_vornseed("--check '" + data + "'", scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The match stops before the record count, so messages can be added without touching this test;
  // the token count below is exact and must follow its source. A source that gives no records,
  // like user.rec, is still reported, with 0.
  EXPECT_NE(r.out.find(data + "/messages/00.msg: MESSAGE (0LA 00): "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(data + "/tokens/0la-opt.tok: TOKEN (0AD 00 for 0LA 00): 170 records"), std::string::npos);
  EXPECT_NE(r.out.find(data + "/system/user.rec: USER (0SA 00): 0 records"), std::string::npos);
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(vornseed: \d+ sources, \d+ files, \d+ records checked\n$)")))
      << r.out;
  // Checking writes nothing anywhere.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 0);
}

TEST(SeedCheckRun, FaultsAreListedWithFileAndLine) {
  test::TempDataRoot scratch;
  const std::string data = scratch.path() + "/data";
  std::filesystem::create_directories(data + "/messages");
  std::ofstream(data + "/messages/xx.msg") << "file = MESSAGE\nlanguage = XX\n\n"
                                              "msg_no = 10\ntext = fine\n\n"
                                              "msg_no = 10\ntext = again\n\n"
                                              "msg_no = 20\nkind = 4294967296\ntext = big\n";
  std::ofstream(data + "/other.rec") << "file = NOTHING\n";
  // A file with this extension is passed over without an error, so it adds nothing to the count.
  std::ofstream(data + "/notes.txt") << "not a source\n";
  const SeedRun r = run_vornseed("--check '" + data + "'", scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(data + "/messages/xx.msg:7: a record with the same value of key 0 is there already, from " +
                       data + "/messages/xx.msg:4\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(data + "/messages/xx.msg:11: kind: 4294967296 does not fit a field of 4 bytes\n"),
            std::string::npos);
  EXPECT_NE(r.err.find(data + "/other.rec:1: \"NOTHING\" is not a file vornseed can fill ("), std::string::npos);
  EXPECT_EQ(r.err.find("notes.txt"), std::string::npos);
  // The three are the duplicate key, the value too large and the unknown file name; the line break
  // right after "sources" shows that no source was left unchecked because of them.
  EXPECT_NE(r.err.find("vornseed: 3 errors in the sources\n"), std::string::npos);
}

TEST(SeedCheckRun, WrongCommandLine) {
  test::TempDataRoot scratch;
  for (const char* args : {"--frobnicate", "--check a b", "--data"}) {
    SCOPED_TRACE(args);
    const SeedRun r = run_vornseed(args, scratch.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: vornseed --check [DATA_DIR]"), std::string::npos);
  }
  // This command line is well formed, so the missing directory ends the run with 1, as faults in
  // the sources do, and not with the 2 of a usage error.
  const SeedRun missing = run_vornseed("--check '" + scratch.path() + "/none'", scratch.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/none: is not a directory of seed sources"), std::string::npos);
}

}  // namespace
}  // namespace vorn
