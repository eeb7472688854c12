// Printing a report's lines through the real print manager on a temporary
// data root: advances and the trailing gap, page positioning, the page and
// block refusals and how a refused call goes on, gaps too long for one
// line, a golden print file of bold and underlined text, the end of a
// report, and PRINT's region.
#include "runtime/report/report_printing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/control_block.h"
#include "core/system_records.h"
#include "platform/process_spawn.h"
#include "report_fixture.h"
#include "runtime/print/print_manager.h"
#include "runtime/report/report_wiring.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

class ReportPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_engine();
    root_text = root.path();
    ctl.data_path = {static_cast<uint16_t>(root_text.size()), root_text.c_str()};
    std::memcpy(ctl.user_id, "TUS", 3);
    user_record.fill(' ');
    std::memcpy(user_record.data(), "TUS", 3);
    ctl.user_rec = user_record.data();
    rm_init();
  }
  void TearDown() override {
    rm_init();
    reap_children(true);
    ctl.data_path = {};
    ctl.user_rec = nullptr;
  }

  // A report of the width whose print file is kept at its end (KEEP: the
  // job file is written, no script started).
  rpt_blk* report(uint16_t width = 40, const std::string& prefix = "RPT") {
    path.fill(' ');
    rpt_blk* r = create("REPORT TEST", prefix, width, path.data());
    EXPECT_NE(r, nullptr);
    if (!r) return nullptr;
    EXPECT_EQ(r->status, report_status::kOk);
    r->print.print_mode = kPrintKeep;
    r->page_not_begun = 0;
    file = std::string(path.data(), path.size());
    file.erase(file.find_last_not_of(' ') + 1);
    return r;
  }
  // The print file's bytes once the report has ended.
  std::string ended(rpt_blk* r) {
    EXPECT_TRUE(rm_cleanup(r));
    return file_text(file);
  }

  TempDataRoot root;
  std::string root_text, file;
  std::array<uint8_t, kUser.size> user_record{};
  std::array<char, kPrintPathLength> path{};
  CapturedReports reports;
};

TEST_F(ReportPrinting, LinesAdvanceFromTheLastLineAndTheGapToTheLastLineFollows) {
  rpt_blk* r = report();
  put_text(*r->current_chain, 1, 1, "one");
  put_text(*r->current_chain, 2, 1, "two");
  put_text(*r->current_chain, 5, 3, "five");
  r->current_chain->last_line = 7;
  ASSERT_TRUE(rm_print(r, false, kPrintWhereItStands));
  EXPECT_EQ(r->lines_left, 7);  // without paging: the lines used
  EXPECT_TRUE(r->current_chain->lines.empty());
  EXPECT_EQ(ended(r), "\none\ntwo\n\n\n  five\n\n");
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ReportPrinting, BlocksThatDoNotFitAreRefusedAndTheNextCallGoesOn) {
  rpt_blk* r = report();
  r->page_length = 20;
  r->lines_left = 10;
  rpt_buf& b = *r->current_chain;
  for (uint32_t n = 1; n <= 3; ++n) put_text(b, n, 1, "a" + std::to_string(n));
  for (uint32_t n = 4; n <= 15; ++n) put_text(b, n, 1, "b" + std::to_string(n));
  b.lines[1].block_start = 1;
  b.lines[4].block_start = 1;  // 12 lines: more than the 7 left after the first block
  EXPECT_FALSE(rm_print(r, false, kPrintAtNewPage));
  EXPECT_EQ(r->status, report_status::kBlockDoesNotFit);
  EXPECT_EQ(r->lines_left, 7);
  EXPECT_EQ(b.lines[3].printed, 1);
  EXPECT_EQ(b.lines[4].printed, 0);

  // A new page: the call goes on with the first line not printed.
  r->lines_left = 12;
  ASSERT_TRUE(rm_print(r, false, kPrintAtNewPage));
  EXPECT_EQ(r->lines_left, 0);
  std::string expected = "\na1\na2\na3\f\nb4";
  for (int n = 5; n <= 15; ++n) expected += "\nb" + std::to_string(n);
  EXPECT_EQ(ended(r), expected);
}

TEST_F(ReportPrinting, PageRefusalsAndThePageChain) {
  rpt_blk* r = report();
  r->page_length = 20;
  r->lines_left = 3;
  r->current_chain->pending = 3;
  EXPECT_FALSE(rm_print(r, false, kPrintWhereItStands));  // pending lines equal to the lines left
  EXPECT_EQ(r->status, report_status::kBlockDoesNotFit);

  r->page_not_begun = 1;
  r->status = 0;
  EXPECT_FALSE(rm_print(r, false, kPrintWhereItStands));
  EXPECT_EQ(r->status, report_status::kPageNotBegun);

  // The page chain is printed before the page has begun, and never
  // answers that a block does not fit.
  rpt_buf* body = r->current_chain;
  r->current_chain = r->page_chain;
  put_text(*r->page_chain, 1, 1, "heading");
  r->page_chain->lines[1].block_start = 1;
  r->page_chain->pending = 1;
  r->lines_left = 1;
  ASSERT_TRUE(rm_print(r, false, kPrintWhereItStands));
  EXPECT_EQ(r->lines_left, -1);
  r->current_chain = body;
  body->pending = 0;
  EXPECT_EQ(ended(r), "\n\nheading");
}

TEST_F(ReportPrinting, LinePositions) {
  rpt_blk* r = report();
  r->page_length = 60;
  r->lines_left = 60;
  ASSERT_TRUE(rm_print(r, false, kPrintAtNewPage));  // the first page: no form feed
  put_text(*r->current_chain, 1, 1, "x");
  ASSERT_TRUE(rm_print(r, false, 3));  // down to line 3, then the line one further
  EXPECT_EQ(r->lines_left, 57);
  ASSERT_TRUE(rm_print(r, false, 2));  // at or above the file's line: nothing
  EXPECT_EQ(r->lines_left, 57);
  EXPECT_FALSE(rm_print(r, false, -2));
  EXPECT_TRUE(reports.contains("prt_buf - invalid line position"));
  put_text(*r->current_chain, 1, 1, "y");
  ASSERT_TRUE(rm_print(r, false, kPrintAtNewPage));
  EXPECT_EQ(ended(r), "\n\n\n\nx\f\ny");
}

TEST_F(ReportPrinting, GapsLongerThanOneLineCanHoldAreSplit) {
  rpt_blk* r = report();
  put_text(*r->current_chain, 1, 1, "a");
  put_text(*r->current_chain, 300, 1, "b");
  r->current_chain->last_line = 900;
  ASSERT_TRUE(rm_print(r, false, kPrintWhereItStands));
  EXPECT_EQ(ended(r), "\na" + std::string(299, '\n') + "b" + std::string(600, '\n'));
}

// An image with a bold title and an underlined total, printed: the golden
// file holds the overstruck bytes.
TEST_F(ReportPrinting, BoldAndUnderlinedTextMatchTheGoldenPrintFile) {
  rpt_blk* r = report(30, "GOLDEN");
  const auto bold = chr_record(1, 1, 1, 6, 0x40);
  const auto underline = chr_record(2, 8, 1, 2, 0x100);
  const auto both = chr_record(2, 12, 1, 1, 0x140);
  img_blk* image = compile_image(*r, 3, 20, {"Report", "Total: 42  *"}, {}, {bold.data(), underline.data(), both.data()});
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(write_image(*r, image->number));
  ASSERT_TRUE(rm_print(r, false, kPrintWhereItStands));
  EXPECT_EQ(fs::path(file).filename(), "GOLDEN00");
  EXPECT_EQ(ended(r), file_text(std::string(VORN_FIXTURES_DIR) + "/report_print/bold_underline.prt"));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ReportPrinting, TheEndOfAReport) {
  rpt_blk* first = report();
  const std::string first_file = file;
  rpt_blk* second = report();
  EXPECT_EQ(second->number, first->number + 1);
  EXPECT_EQ(report_count(), 2u);
  EXPECT_EQ(report_of("REPORT TEST", second->number), second);

  // Print flag off: the file goes, no job file is written.
  first->print.print_flag = '0';
  ASSERT_TRUE(rm_cleanup(first));
  EXPECT_FALSE(fs::exists(first_file));
  EXPECT_FALSE(fs::exists(first_file + ".cfg"));
  EXPECT_EQ(report_count(), 1u);

  // Kept with its job file, which carries the report's settings.
  second->print.copies = 3;
  second->print.disposition = kPrintSave;
  put_text(*second->current_chain, 1, 1, "x");
  ASSERT_TRUE(rm_print(second, false, kPrintWhereItStands));
  EXPECT_EQ(ended(second), "\nx");
  const std::string job = file_text(file + ".cfg");
  EXPECT_NE(job.find("-mode=KEEP\n-disposition=SAVE\n-copies=3\n"), std::string::npos) << job;
  EXPECT_EQ(report_count(), 0u);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ReportPrinting, PrintWritesItsRegionIntoTheProcesssReport) {
  rpt_blk* r = report(30);
  ProcessControl* p = pcb_new();
  EXPECT_FALSE(write_print_region(*p, "no report", 1, 1, 10));
  attach_report(*p, r, 0);
  EXPECT_EQ(p->report_print, r->print_request) << "a print view of the process reads the report's print file";
  put_text(*r->current_chain, 1, 1, "first");
  ASSERT_TRUE(write_print_region(*p, "hello world", 4, 2, 6));
  EXPECT_EQ(page_of(*r->current_chain), (std::vector<std::string>{"first", "   hello", "   world"}));
  EXPECT_EQ(r->current_image, nullptr);
  // The process's block is filed like a running process's: the end of the
  // report takes the report and its freed print request from it.
  ASSERT_TRUE(pcb_write(p));
  ASSERT_TRUE(rm_cleanup(r));
  EXPECT_EQ(p->report, nullptr);
  EXPECT_EQ(p->report_print, nullptr);
  pcb_remove(p);
  pcb_free(p);
}

}  // namespace
}  // namespace vorn::test
