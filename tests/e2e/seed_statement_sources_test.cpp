// STMT seed sources read in memory (the check run): what a block may give,
// how its lines are read, and the faults named with their columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/bytes.h"
#include "editors/display_line.h"
#include "editors/statement_record.h"
#include "support/test_env.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn {
namespace {

const std::string kFixture = std::string(VORN_FIXTURES_DIR) + "/seed-statements";

// Each test gets its own copy of the fixture's dictionary, adds one STMT source to it and looks at
// the returned errors or at the records collected in the sink.
class StatementSources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(seed::start_engine_on(root.path() + "/engine", error)) << error;
    std::filesystem::copy(kFixture, data);
    // The fixture's own statements would otherwise be seeded with those of the test, and the
    // record counts and positions read from the sink would no longer hold.
    std::filesystem::remove(data + "/orders.ilf");
  }
  // Seeds the fixture's dictionary with one more STMT source of DEM 01.
  seed::SeedReport seed(const std::string& body) {
    std::ofstream(data + "/test.ilf") << "file = STMT\nappl = DEM\nver = 01\n\n" << body;
    return seed::seed_data(data, sink);
  }
  std::string errors(const seed::SeedReport& r) {
    std::string s;
    // Cuts the scratch directory off the front of each error, which must therefore start with that
    // path. A path further inside the text stays, as in the duplicate key case.
    for (const seed::SeedError& e : r.errors) s += e.text().substr(data.size() + 1) + "\n";
    return s;
  }
  // Must stay declared before data, whose initializer calls root.path().
  test::TempDataRoot root;
  const std::string data = root.path() + "/data";
  seed::MemorySink sink;
};

TEST_F(StatementSources, FaultsOfABlockAndItsLines) {
  const std::string key = "proc_type = 2\nproc_name = ORDER ENTRY\nevent_point = 1\n";
  struct Case {
    const char* what;
    std::string body;
    // Columns count from the start of the source line, where the 8 characters before the statement
    // text come first: BOLD in statement column 7 is reported at 15, and the first column past 80
    // at 89.
    std::string errors;
  } cases[] = {
      {"a field that is no part of the key", key + "cond = T\nline = \"      END\"\n",
       "test.ilf:8: a STMT block gives the event point's key (proc_type, proc_name, frame_part1, frame_part2, "
       "owner_part1 ... owner_part4, event_point) and its lines, not \"cond\"\n"},
      {"no lines", key, "test.ilf:5: this event point has no \"line = ...\"\n"},
      {"no event point", "proc_type = 2\nproc_name = ORDER ENTRY\nline = \"      END\"\n",
       "test.ilf:5: this STMT record needs \"event_point\"\n"},
      {"a line past column 80", key + "line = \"      END" + std::string(75, ' ') + "X\"\n",
       "test.ilf:8:89: a statement line has 80 columns at most\n"},
      {"BOLD outside an OUTPUT process", key + "line = \"      BOLD     DEM CUSTOMER NAME\"\n",
       "test.ilf:8:15: \"BOLD\" is not a statement keyword\n"},
      {"a file the dictionary does not hold",
       key + "line = \"      CLOSE    DEM ORDERS                   N\"\n",
       "test.ilf:8:28: the file \"ORDERS\" is not in the dictionary (or BEG AT names a file of kind 1)\n"},
      {"an application with no dictionary",
       key + "line = \"      IF       XYZ USER ID                    EQ     ABC\"\n",
       "test.ilf:8:24: the application \"XYZ\" has no dictionary in these sources\n"},
      {"bad conditions", key + "line = \"T T   END\"\n",
       "test.ilf:8:9: the conditions (columns 1-5) must be T, F and - from column 1 and then blanks, or C for a "
       "comment\n"},
      {"the same event point twice", key + "line = \"      END\"\n\n" + key + "line = \"      END\"\n",
       "test.ilf:10: a record with the same value of key 0 is there already, from " + data + "/test.ilf:5\n"},
  };
  for (const Case& c : cases) {
    // Keeps records of an earlier case out of this one.
    sink = seed::MemorySink{};
    // Comparing the whole text also fails a case that reports an additional error.
    EXPECT_EQ(errors(seed(c.body)), c.errors) << c.what;
  }
}

// An OUTPUT process reads BOLD; a token constant is stored as its number.
TEST_F(StatementSources, BoldInOutputProcessesAndTokensAsNumbers) {
  const seed::SeedReport r = seed(
      "proc_type = 3\nproc_name = ORDER LIST\nevent_point = 1\n"
      "line = \"      BOLD     DEM CUSTOMER NAME\"\n"
      "line = \"      IF       DEM ORDER STATE                EQ     SHIPPED\"\n");
  ASSERT_EQ(errors(r), "");
  const seed::MemorySink::File* f = sink.find("0AD", "00", "STMT");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->records.size(), 2u);
  dstmt s;
  std::copy(f->records[0].begin(), f->records[0].end(), s.bytes.begin());
  // The keyword BOLD is stored as this verb.
  EXPECT_EQ(s.verb(), kVerbBright);
  EXPECT_EQ(s.number(), 100u);
  std::copy(f->records[1].begin(), f->records[1].end(), s.bytes.begin());
  EXPECT_EQ(s.number(), 200u);
  // Offset 53 is where SHIPPED stood in the source line; its seven characters now show the token's
  // number, padded with blanks.
  EXPECT_EQ(se_stmt_text(s, true).substr(53, 7), "2      ");
}

}  // namespace
}  // namespace vorn
