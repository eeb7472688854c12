// vornseed on an application whose statements are written as display
// lines (tests/fixtures/seed-statements): the statements land in the STMT
// file of the data root as the editor would store them, and a wrong line
// fails the seed naming its file, line and column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/system_files.h"
#include "editors/display_line.h"
#include "editors/statement_record.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/program_run.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn {
namespace {

const std::string kFixture = std::string(VORN_FIXTURES_DIR) + "/seed-statements";

// The display lines of the fixture's source, in order.
std::vector<std::string> source_lines() {
  std::ifstream in(kFixture + "/orders.ilf");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("line = \"", 0) == 0) lines.push_back(l.substr(8, l.size() - 9));
  return lines;
}

std::string padded80(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(SeedStatements, StatementsWrittenAsLinesAreStoredAsTheEditorStoresThem) {
  test::TempDataRoot root;
  const test::ProgramRun r = test::run_program(VORNSEED_BINARY, "--data '" + kFixture + "' '" + root.path() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("orders.ilf: STMT (0AD 00 for DEM 01): 9 records"), std::string::npos) << r.out;

  std::string error;
  ASSERT_TRUE(seed::start_engine_on(root.path(), error)) << error;
  SysFileDesc d{};
  ASSERT_TRUE(fd_stmt(d.fd, KeyArray(d.keys), SegArray(d.segs), "DEM", "01"));
  ASSERT_TRUE(fm_open(d.fd, ctl.cur_level, fm_option::kSystemOwn, 1, 15)) << d.fd.status;
  ASSERT_TRUE(start_at(d.fd.arb, 0, nullptr, 0));
  std::vector<dstmt> stored;
  dstmt s;
  uint16_t length = 0;
  while (read_next_into(d.fd.arb, s.bytes.data(), kStmtLen, &length)) stored.push_back(s);
  EXPECT_TRUE(fm_close(d.fd.arb, 0));

  // In key order: ORDER ENTRY (type 2) before PRINT ADDRESS (type 6),
  // numbered 100, 200, ... within each.
  const std::vector<std::string> lines = source_lines();
  ASSERT_EQ(stored.size(), lines.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    const bool first_block = i < 7;
    EXPECT_EQ(stored[i].bytes[0], first_block ? 2 : 6) << i;
    EXPECT_EQ(stored[i].number(), (first_block ? i + 1 : i - 6) * 100) << i;
    std::string expected = padded80(lines[i]);
    // What the dictionary check and the save change: the field of "0LA"
    // shows as dashes, the token constant is held as its number.
    if (expected.find("USER ID") != std::string::npos) expected.replace(15, 3, "---");
    if (expected.find("ORDER STATE") != std::string::npos) expected.replace(53, 4, "1   ");
    EXPECT_EQ(se_stmt_text(stored[i], false), expected) << i;
  }
}

TEST(SeedStatements, AWrongLineFailsTheSeedWithItsFileLineAndColumn) {
  test::TempDataRoot scratch;
  const std::string data = scratch.path() + "/data";
  std::filesystem::copy(kFixture, data);
  std::ifstream in(data + "/orders.ilf");
  std::stringstream text;
  text << in.rdbuf();
  std::string src = text.str();
  src.replace(src.find("DEM ORDER STATE    "), 19, "DEM ORDER STATUS   ");  // line 13: no such field
  src.replace(src.find("      GOTO "), 11, "      GOTOX");                  // line 24: no such keyword
  std::ofstream(data + "/orders.ilf") << src;
  const std::string root = scratch.path() + "/root";
  std::filesystem::create_directories(root);

  const test::ProgramRun r = test::run_program(VORNSEED_BINARY, "--data '" + data + "' '" + root + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(data + "/orders.ilf:13:28: IF: the field at column 20 (\"ORDER STATUS\") is not accepted "
                              "(its application id is at column 16)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(data + "/orders.ilf:24:15: \"GOTOX\" is not a statement keyword\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vornseed: 2 errors in the sources\n"), std::string::npos);
  // Nothing was written into the data root.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 0);
}

}  // namespace
}  // namespace vorn
