// vornseed --check over the project's data and an application of one's own
// (the worked example, tests/fixtures/contacts), as a new application's
// developer runs it: what the seed makes for the application by itself,
// and how it reports the dead ends of a first application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class SeedApplicationCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(VORN_SOURCE_DIR) / "data", sources, fs::copy_options::recursive);
    fs::copy(fs::path(VORN_FIXTURES_DIR) / "contacts", sources / "contacts", fs::copy_options::recursive);
  }

  // Replaces the one place of `from` in a source of the application.
  void edit(const std::string& name, const std::string& from, const std::string& to) {
    const fs::path path = sources / "contacts" / name;
    std::string text = test::file_text(path.string());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path) << text;
  }

  test::ProgramRun check() { return test::run_program(VORNSEED_BINARY, "--check '" + sources.string() + "'"); }

  test::TempDataRoot scratch;
  const fs::path sources = fs::path(scratch.path()) / "sources";
};

// The example gives neither key byte of its domains and fields, nor the
// SYSDIR entries of its design files, nor a DATA source for CONTACT: the
// fields find their domains, the entries are made and CONTACT is made empty.
TEST_F(SeedApplicationCheck, TheSeedMakesWhatAnApplicationLeavesOut) {
  const test::ProgramRun r = check();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("(the design files of CNT 01): SYSDIR (0SA 00): 3 records\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(the SYSDIR entry of CONTACT of database CDB): CONTACT (CNT 01 in CDB): 0 records\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("contacts/data-towns.rec: TOWN (CNT 01 in CDB): 2 records\n"), std::string::npos);
}

// Every field looks for its domain under key byte "1" and one names a
// domain that is not there: each field is named at its line with both keys
// (or the missing domain), the statements and data of CNT that depend on
// the dictionary follow the causes as not checked, and the count tells the
// two apart.
TEST_F(SeedApplicationCheck, ADomainKeyMismatchIsNamedFirstAndWhatFollowsIsCountedApart) {
  edit("fields.rec", "default.work_field = 0\n", "default.work_field = 0\ndefault.domain_key = 1\n");
  edit("fields.rec", "ref_name = CALLS\n", "ref_name = CALLZ\n");
  const test::ProgramRun r = check();
  EXPECT_EQ(r.status, 1);
  const std::string at = sources.string() + "/contacts/";
  const std::string first = at + "fields.rec:19: the field \"CONTACT NO\" looks for its domain \"CONTACT NUMBER\" under the "
                                 "key byte \"1\" (its domain_key), but the domain has the key byte \"0\" (its key_byte)";
  const std::string missing = at + "fields.rec:43: the field \"CONTACT CALLS\" names the domain \"CALLZ\", which no "
                                   "DOMAIN source of CNT 01 gives\n";
  const std::string following = at + "data-towns.rec:4: not checked: the dictionary of CNT 01 did not compile\n";
  for (const std::string& line : {first, missing, following,
                                  at + "statements.ilf:7: not checked: the dictionary of CNT 01 did not compile\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  EXPECT_EQ(r.err.find(first), 0u) << "the first cause comes first:\n" << r.err;
  EXPECT_LT(r.err.find(missing), r.err.find(following));
  EXPECT_EQ(r.err.find("message 100230"), std::string::npos) << "the compile is not run on them:\n" << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("\nvornseed: 6 errors in the sources, and 2 sources not checked because of them\n$")))
      << r.err;
}

// A DATA source whose dictionary did not compile is not checked, but a line
// of a bad shape among its records is named all the same.
TEST_F(SeedApplicationCheck, ABadLineOfADataSourceNotCheckedIsNamed) {
  edit("fields.rec", "ref_name = CALLS\n", "ref_name = CALLZ\n");
  edit("data-towns.rec", "field = TOWN NAME: Paris\n", "field = TOWN NAME: Paris\noops\n");
  const std::string err = check().err;
  const std::string at = sources.string() + "/contacts/data-towns.rec:";
  EXPECT_NE(err.find(at + "4: not checked: the dictionary of CNT 01 did not compile\n"), std::string::npos) << err;
  EXPECT_NE(err.find(at + "15: expected \"name = value\"\n"), std::string::npos) << err;
}

// A DATA source of a file kept by a driver that keeps no data files of the
// seed's (neither native, 1, nor SQL, 4) is refused at its header with the
// reason, not with a status from a driver's attempt. One of an SQL table
// passes the check (the tables are made and loaded on their server).
TEST_F(SeedApplicationCheck, ADataSourceOfAnotherDriversFileIsRefusedWithTheReason) {
  edit("sysdir.rec", "name = TOWN\n", "name = TOWN\nfms_code = 7\n");
  const test::ProgramRun r = check();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(sources.string() + "/contacts/data-towns.rec:4: TOWN of database CDB is kept by driver 7 (its "
                                          "SYSDIR fms_code): vornseed makes native files (fms_code 1) and SQL "
                                          "tables (fms_code 4) only"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("status"), std::string::npos) << r.err;
  edit("sysdir.rec", "fms_code = 7\n", "fms_code = 4\n");
  const test::ProgramRun sql = check();
  EXPECT_EQ(sql.status, 0) << sql.err;
}

// An Input process that gives none of its mode switches can only inquire:
// the seed goes on, with a warning at its PROCESS block. One that says "0"
// for each means it (the shipped help pages do), and is not warned about.
TEST_F(SeedApplicationCheck, AnInputProcessWithoutModeSwitchesIsWarnedAbout) {
  edit("process.rec", "add_switch = 1\ndelete_switch = 1\nchange_switch = 1\n", "");
  const test::ProgramRun r = check();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, sources.string() +
                       "/contacts/process.rec:10: warning: the Input process CONTACTS gives none of add_switch, "
                       "delete_switch and change_switch, so it allows no mode and can only inquire (1 allows a mode, "
                       "0 or nothing forbids it)\n");
}

}  // namespace
}  // namespace vorn
