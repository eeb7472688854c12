// The demo's customer report and inquiry through the real program on a data
// root seeded from data/. Option 4 of the demo's menu runs CUSTOMER REPORT,
// an Output process over the result of the Query BY REGION with its groups,
// shown first through "PRINT ON SCREEN" (the window pages from page 1 to the
// head of page 2); END there hands its print file through the shipped
// winprint to an lp of the test's own that copies what it gets. The copy
// equals the committed print file (two pages: heading, the customers region
// by region, each region under the standard subheading with its label and
// code and above its total credit limit, the report's total, footing with
// the page number). CANCEL in
// the preview prints nothing. Option 5 runs CUSTOMER INQ: a customer typed
// on its selection screen is shown alone, one that does not exist is
// refused with a message, and END brings the menu back. The same runs
// headless and on the ncurses backend in tmux. Started on its own, the
// report prints on the form and printer the system's settings name, the
// customers in number order without groups, and the report's total. A
// customer added on the customer screen is in the modification log that
// "STANDARD MOD LOG" prints when the screen ends (on a root whose print
// request asks for printing). A PRINT statement whose page switches are
// set starts a page before or after its region.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/screen_case.h"
#include "support/seeded_root.h"
#include "support/test_env.h"
#include "terminal/tmux_pane.h"
#include "support/recording_printer.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VORN_SOURCE_DIR) + "/tests/e2e/screens/demo/";
const std::string kPrintFile = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/customer_report.prt";
const std::string kDetachedPrintFile = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/customer_report_detached.prt";
const std::string kLogFile = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/customer_log.prt";
const std::string kPrintPagesFile = std::string(VORN_SOURCE_DIR) + "/tests/e2e/print/credit_pages.prt";
const std::string kRangesFile = std::string(VORN_FIXTURES_DIR) + "/report_print/range_totals.prt";

class CustomerReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, fixtures(), error)) << error;
    // Its lp keeps the job file beside the print file too (winprint removes
    // both once lp took the file).
    test::install_recording_printer(root, work.path() + "/bin",
                                    "#!/bin/sh\nfor a; do f=$a; done\ncp \"$f.cfg\" \"$PRINTED.cfg\"\n"
                                    "cp \"$f\" \"$PRINTED.tmp\" && mv \"$PRINTED.tmp\" \"$PRINTED\"\n");
  }

  // Runs a case headless (its directory under kCases, the program's
  // arguments): a clean end and the committed screens.
  void run_headless(const std::string& name, const std::string& args = "") {
    const test::ScreenCaseRun r = test::run_screen_case(VORN_BINARY, args, kCases + name, work.path() + "/run",
                                                        "VORN_TERMINAL=headless TERM=vorn-test " + environment());
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err.find("VORN Error Detected"), std::string::npos) << r.run.err;
    EXPECT_EQ(r.differences, "");
  }

  // The same case in tmux on the ncurses backend; false (skipped) without
  // tmux.
  bool run_in_tmux(const std::string& name) {
    if (!test::tmux_installed()) return false;
    const test::TerminalCaseRun r =
        test::run_screen_case_in_tmux(VORN_BINARY, "", kCases + name, work.path() + "/tmux", environment());
    EXPECT_NE(r.pane.find("exit=0"), std::string::npos) << r.pane;
    EXPECT_EQ(r.differences, "");
    return true;
  }

  // The fixtures seeded over data/.
  virtual std::vector<std::string> fixtures() const { return {}; }

  std::string environment() const {
    return "VORNPATH=" + root + " PATH=" + work.path() + "/bin:/usr/bin:/bin VORN_SYS_ERR_LOG=" +
           work.path() + "/sys.log PRINTED=" + printed();
  }

  std::string printed() const { return work.path() + "/printed"; }

  // The print file lp received, once winprint (which runs on by itself)
  // handed it over.
  std::string received() const {
    test::wait_until([&] { return fs::exists(printed()); });
    return test::file_text(printed());
  }

  // Whether the report's print file is gone: no print file under PRINT,
  // and nothing reached lp.
  bool nothing_printed() const {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root + "/PRINT", ec))
      if (e.is_regular_file()) return false;
    return !fs::exists(printed());
  }

  // A report run on its own (DETACHED), with the keys of a script (its
  // preview's END) when given: the print file lp received.
  std::string printed_by(const std::string& report, const std::string& keys = "") {
    std::string script;
    if (!keys.empty()) {
      std::ofstream(work.path() + "/keys.scr") << keys;
      script = " VORN_SCRIPT_IN=" + work.path() + "/keys.scr VORN_TST_DIR=" + work.path();
    }
    const test::ProgramRun run = test::run_program(
        "env", "VORN_TERMINAL=headless TERM=vorn-test " + environment() + script + " " + VORN_BINARY +
                   " -d=DM1 -a=DEM -t=OU " + test::sh_quote("-p=" + report),
        work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("VORN Error Detected"), std::string::npos) << run.err;
    return received();
  }
  std::string system_errors() const { return test::file_text(work.path() + "/sys.log"); }

  test::TempDataRoot scratch, work;
  const std::string root = scratch.path() + "/root";
};

// The report reached from the menus takes the session's print settings:
// the shipped system parameters spool it (lp prints it at once, where HOLD
// would leave it in the queue) on the form and printer "DEFAULT". Once the
// preview's END ends it, the menu's message line says where it went.
TEST_F(CustomerReportRun, OptionFourPrintsTheReportThroughWinprintToLp) {
  run_headless("customer_report");
  EXPECT_EQ(received(), test::file_text(kPrintFile)) << test::file_text(work.path() + "/sys.log");
  const std::string job = test::file_text(printed() + ".cfg");
  for (const char* line : {"-mode=SPOOL", "-form_name=PLAIN", "-printer_name=DEFAULT"})
    EXPECT_NE(job.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << job;
  const std::string menu = test::file_text(work.path() + "/run/actual/screen.006");
  EXPECT_NE(menu.find("The report PRINT/CUSTREP0 went to the print script winprint (SPOOL)."), std::string::npos)
      << menu;
}

// Started on its own (DETACHED), the report takes the session's print
// settings: SYSPARM names the seeded form and printer "DEFAULT", whose
// records reach the job file beside the print file; a print date nobody
// set is left empty.
TEST_F(CustomerReportRun, OnItsOwnItPrintsOnTheDefaultFormAndPrinter) {
  run_headless("customer_report_detached", "-d=DM1 -a=DEM -t=OU '-p=CUSTOMER REPORT'");
  EXPECT_EQ(received(), test::file_text(kDetachedPrintFile)) << test::file_text(work.path() + "/sys.log");
  const std::string job = test::file_text(printed() + ".cfg");
  for (const char* line : {"-form_name=PLAIN", "-form_id=Plain paper, 60 lines of 80 columns", "-printer_name=DEFAULT",
                           "-printer_id=The system's default printer", "-printer_queue=", "-date="})
    EXPECT_NE(job.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in\n" << job;
}

TEST_F(CustomerReportRun, CancelInThePreviewPrintsNothing) {
  run_headless("customer_report_cancel");
  EXPECT_TRUE(nothing_printed());
  const std::string menu = test::file_text(work.path() + "/run/actual/screen.003");
  EXPECT_NE(menu.find("The report was not printed."), std::string::npos) << menu;
}

TEST_F(CustomerReportRun, OptionFiveShowsOneCustomerAndRefusesOneThatDoesNotExist) {
  run_headless("customer_inquiry");
  EXPECT_TRUE(nothing_printed());  // the inquiry's report is shown, not printed
}

// The report's preview, then the inquiry's from the same menu: each shows
// the print file its own report just wrote, the inquiry's customer 3 alone
// and none of the lines of the report shown before it.
TEST_F(CustomerReportRun, EachPreviewShowsItsOwnReport) {
  run_headless("report_then_inquiry");
  EXPECT_EQ(received(), test::file_text(kPrintFile)) << test::file_text(work.path() + "/sys.log");
}

TEST_F(CustomerReportRun, EachPreviewShowsItsOwnReportOnTheTerminal) {
  if (!run_in_tmux("report_then_inquiry")) GTEST_SKIP() << "tmux is not installed";
}

// The customer screen of a root whose print request asks for printing
// (tests/fixtures/customer-log).
class CustomerLogRun : public CustomerReportRun {
 protected:
  std::vector<std::string> fixtures() const override { return {"customer-log"}; }
};

TEST_F(CustomerLogRun, ACustomerAddedIsInTheModificationLogPrintedWhenTheScreenEnds) {
  run_headless("customer_log");
  EXPECT_EQ(received(), test::file_text(kLogFile)) << test::file_text(work.path() + "/sys.log");
}

TEST_F(CustomerReportRun, OptionFourOnTheTerminal) {
  if (!run_in_tmux("customer_report")) GTEST_SKIP() << "tmux is not installed";
  EXPECT_EQ(received(), test::file_text(kPrintFile));
}

TEST_F(CustomerReportRun, OptionFiveOnTheTerminal) {
  if (!run_in_tmux("customer_inquiry")) GTEST_SKIP() << "tmux is not installed";
}

TEST_F(CustomerReportRun, CancelInThePreviewOnTheTerminal) {
  if (!run_in_tmux("customer_report_cancel")) GTEST_SKIP() << "tmux is not installed";
  EXPECT_TRUE(nothing_printed());
}

TEST_F(CustomerLogRun, TheModificationLogOnTheTerminal) {
  if (!run_in_tmux("customer_log")) GTEST_SKIP() << "tmux is not installed";
  EXPECT_EQ(received(), test::file_text(kLogFile));
}

// A report in three ranges that designs no subheading or subtotal frame of
// its own (tests/fixtures/report-ranges): key 9 of the demo's menu prints
// RANGE TOTALS over the Query BY REGION CITY NAME at once. The ranges that
// ask for one get the standard ones: a subheading (the range's label and
// value, and for the region, whose element looks it up in REGION, the
// fields of its REGION record: code and name) from "STANDARD SUBHEADING", a subtotal (the range's label, the
// total's name, the range's total credit limit under the column of its
// total item) from "STANDARD SUBTOTAL".
class ReportRangesRun : public CustomerReportRun {
 protected:
  std::vector<std::string> fixtures() const override { return {"report-ranges"}; }
};

TEST_F(ReportRangesRun, RangesWithoutFramesPrintTheStandardSubheadingsAndSubtotals) {
  run_headless("report_ranges");
  const std::string printed = received();
  EXPECT_EQ(printed, test::file_text(kRangesFile)) << test::file_text(work.path() + "/sys.log");
  // Each region's subheading shows its REGION record's name (the one field
  // of REGION listed in a scan), in a cell of its own below the label and
  // code: the name read at its own place in the record, not the record's
  // first bytes (its key, the code, then the name run together).
  const std::pair<std::string, std::string> regions[] = {{"EA", "East"}, {"NO", "North"}, {"SO", "South"}, {"WE", "West"}};
  for (const auto& [code, name] : regions)
    EXPECT_NE(printed.find("\nREGION                        " + code + "\n" + name + "\n"), std::string::npos) << code;
}

TEST_F(ReportRangesRun, OnTheTerminal) {
  if (!run_in_tmux("report_ranges")) GTEST_SKIP() << "tmux is not installed";
  EXPECT_EQ(received(), test::file_text(kRangesFile));
}

// Customers whose credit limits add up to more than a credit limit's mask
// holds (tests/fixtures/credit-limits-high: three of region WE at
// 99999.99), run on their own (DETACHED). CREDIT LIST (the fixture reports
// of tests/fixtures/report-cases) keeps its total under the credit limit's
// own mask: the total prints filled with "?", the report is finished and
// no system error is reported. The demo's CUSTOMER REPORT gives its totals
// room for the credit limits of every customer it can number.
class HighCreditLimitsRun : public CustomerReportRun {
 protected:
  std::vector<std::string> fixtures() const override { return {"report-cases", "credit-limits-high"}; }
};
TEST_F(HighCreditLimitsRun, ATotalWiderThanItsItemPrintsQuestionMarksWithoutASystemError) {
  const std::string printed = printed_by("CREDIT LIST");
  EXPECT_NE(printed.find("\n13       99999.99       John McCarthy\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\nTotal:   ????????"), std::string::npos) << printed;
  EXPECT_EQ(system_errors(), "");
}

TEST_F(HighCreditLimitsRun, TheDemoReportsTotalHoldsThem) {
  const std::string printed = printed_by("CUSTOMER REPORT", "#END\n");
  EXPECT_NE(printed.find("323399.97"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('?'), std::string::npos) << printed;
  EXPECT_EQ(system_errors(), "");
}

// PRINT statements that start pages (tests/fixtures/report-print-pages):
// CREDIT PAGES prints each customer's name by PRINT at the Start of Frame
// of its detail frame, above the customer's number and credit limit and
// the lines left on the page: the name, written at the report's base
// level, is printed at once, so the lines left already count it. The
// new-page-before switch set for customer 6 ends the first page (its
// footing at the foot) before the name, so customer 6 heads the second
// page under the page heading; the new-page-after switch set for customer
// 8 ends the second page right after the name, so its number and credit
// limit head the third.
class PrintStatementPagesRun : public CustomerReportRun {
 protected:
  std::vector<std::string> fixtures() const override { return {"report-print-pages"}; }
};

TEST_F(PrintStatementPagesRun, ThePageSwitchesStartPagesAroundThePrintedRegion) {
  const std::string printed = printed_by("CREDIT PAGES");
  EXPECT_EQ(printed, test::file_text(kPrintPagesFile));
  EXPECT_EQ(system_errors(), "");
}

}  // namespace
}  // namespace vorn
