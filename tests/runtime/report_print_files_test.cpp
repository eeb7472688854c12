// Print files of fixture reports (tests/fixtures/report-cases over the
// demo's customers), made by the real program run on its own (DETACHED) on
// a root seeded from data/ and the fixture; the file winprint hands to lp
// (a recording one of the test's own) equals the committed one under
// tests/fixtures/report_print/.
//
// CREDIT TOTALS, with its details off: the page heading, the report's
// total of the credit limits (every customer's added, none printed) and
// the page footing. CREDIT BLOCKS, a block of 20 lines per customer: a
// block that does not fit what is left of the page goes to the next one,
// after the footing (with the page number) at the foot of the page and the
// heading of the next; the report's total after the last.
//
// CREDIT COLUMNS asks for standard column headings only: the standard
// column heading process prints the two heading lines its items' fields
// give (tests/fixtures/report-cases/fields.rec) at the top of the page,
// and none for the field whose second heading line ends in "_". CREDIT
// HEADINGS asks for the standard page heading too: the column headings
// print under it, in the standard page heading's run (its date, the day of
// the run, reads 99/99/9999 in the comparison).
//
// CREDIT LIST prints every customer's credit limit and their total; the
// credit limit's element carries display security class 6. Where the
// demo's DBXAP phase is 2 and the user's profile lacks class 6 the column
// and the total print blank, the rest of each line as it is; a profile
// that grants it prints them.
//
// CREDIT SUMS shows the running total of the credit limits beside each and
// designs no report total: the standard subtotal prints it at the end,
// under the total item's column. Without class 6 the subtotal leaves the
// total out (STDTSUM gets no record for an item the user may not see).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/seeded_root.h"
#include "platform/host_info.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"
#include "support/recording_printer.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

const std::string kExpected = std::string(VORN_FIXTURES_DIR) + "/report_print/";

class ReportPrintFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(seed_data_root_with(root, {"report-cases"}, error)) << error;
    test::install_recording_printer(root, work.path() + "/bin");
  }

  // Runs the report on its own; the print file lp received.
  std::string printed_by(const std::string& report) {
    const std::string printed = work.path() + "/printed";
    const ProgramRun run = run_program(
        "env", "VORN_TERMINAL=headless TERM=vorn-test VORNPATH=" + sh_quote(root) + " PATH=" + sh_quote(work.path()) +
                   "/bin:/usr/bin:/bin VORN_SYS_ERR_LOG=" + sh_quote(work.path() + "/sys.log") +
                   " PRINTED=" + sh_quote(printed) + " " + sh_quote(VORN_BINARY) + " -d=DM1 -a=DEM -t=OU " +
                   sh_quote("-p=" + report),
        work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("VORN Error Detected"), std::string::npos) << run.err;
    wait_until([&] { return fs::exists(printed); });
    return file_text(printed);
  }

  // Seeds into the root a USER record for whoever runs the test with the
  // profile CLERK, that profile with the given security map (a quoted text
  // of bytes, class c being bit c mod 8 of byte c div 8) and the demo's
  // DBXAP in phase 2, where items check the profile. Seeding replaces only
  // the files these sources fill.
  void give_profile(const std::string& security_map) {
    const std::string sources = work.path() + "/profile-sources";
    fs::remove_all(sources);
    fs::create_directories(sources);
    std::ofstream(sources + "/user.rec") << "file = USER\n\nuser_id = CLK\nos_name = " << effective_user_name()
                                         << "\nprofile = CLERK\n";
    std::ofstream(sources + "/profile.rec") << "file = PROFILE\n\nprofile = CLERK\nsecurity_map = \"" << security_map
                                            << "\"\n";
    std::string dbxap = file_text(std::string(VORN_SOURCE_DIR) + "/data/demo/dbxap.rec");
    const size_t phase = dbxap.find("phase = 3");
    ASSERT_NE(phase, std::string::npos);
    dbxap.replace(phase, 9, "phase = 2");
    std::ofstream(sources + "/dbxap.rec") << dbxap;
    const ProgramRun seeded = run_program(VORNSEED_BINARY, "--data " + sh_quote(sources) + " " + sh_quote(root));
    ASSERT_EQ(seeded.status, 0) << seeded.out << seeded.err;
  }

  TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

TEST_F(ReportPrintFiles, FixtureReportsPrintTheCommittedFiles) {
  const struct {
    const char* report;
    const char* expected;
  } cases[] = {
      {"CREDIT TOTALS", "credit_totals.prt"},
      {"CREDIT BLOCKS", "credit_blocks.prt"},
  };
  for (const auto& c : cases) {
    fs::remove(work.path() + "/printed");
    EXPECT_EQ(printed_by(c.report), file_text(kExpected + c.expected)) << c.report;
  }
}

TEST_F(ReportPrintFiles, StandardColumnHeadingsPrintAloneOrUnderThePageHeading) {
  EXPECT_EQ(printed_by("CREDIT COLUMNS"), file_text(kExpected + "credit_columns.prt"));
  fs::remove(work.path() + "/printed");
  const std::regex report_date("(^|\n)[0-9]{2}/[0-9]{2}/[0-9]{4}");
  EXPECT_EQ(std::regex_replace(printed_by("CREDIT HEADINGS"), report_date, "$0199/99/9999"),
            file_text(kExpected + "credit_headings.prt"));
}

// A designed total and the standard subtotal's alike.
TEST_F(ReportPrintFiles, AnItemTheProfileDoesNotGrantPrintsBlank) {
  const struct {
    const char* report;
    const char* map;
    const char* expected;
  } cases[] = {
      {"CREDIT LIST", "@", "credit_list_shown.prt"},   // 0x40: class 6 alone
      {"CREDIT LIST", "?", "credit_list_hidden.prt"},  // 0x3F: classes 0 to 5, not 6
      {"CREDIT SUMS", "@", "credit_sums_shown.prt"},
      {"CREDIT SUMS", "?", "credit_sums_hidden.prt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    give_profile(c.map);
    fs::remove(work.path() + "/printed");
    EXPECT_EQ(printed_by(c.report), file_text(kExpected + c.expected));
  }
}

}  // namespace
}  // namespace vorn::test
