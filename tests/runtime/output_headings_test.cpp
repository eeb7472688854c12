// The standard heading records: STD as a report starts and after its page
// and column headings are generated, and the placement rules of the column
// headings (image rows, overlaps, alignment, lines moved up, underscores of
// renewed headings), and the report date through a date mask.
#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "runtime/report/output/standard_heading_records.h"
#include "runtime/report/output/standard_headings.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

std::string trimmed(std::string_view s) { return std::string(s.substr(0, s.find_last_not_of(' ') + 1)); }

TEST(StandardHeadings, TheStdRecordAtReportStart) {
  const StdRecord std = std_at_report_start(80, "CUSTOMER REPORT", '-');
  EXPECT_EQ(get_u32(std.data(), 0), 0u);                 // page number
  EXPECT_EQ(get_u16(std.data(), 4), 80u);                // width
  EXPECT_EQ(get_u16(std.data(), 6), 1u);                 // image row counter
  for (size_t at = 8; at < 518; ++at) ASSERT_EQ(std[at], 0) << at;  // no column marked
  EXPECT_EQ(std[518], 0);                                // no column heading lines
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(std.data()) + 519, 60),
            "CUSTOMER REPORT" + std::string(45, ' '));
  EXPECT_EQ(std[579], '-');
  EXPECT_EQ(std[580], heading_kind::kWithColumns);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(std.data()) + 581, 3), "101");
  for (size_t at = 584; at < 1859; ++at) ASSERT_EQ(std[at], ' ') << at;
  for (size_t at = 1859; at < 2114; ++at) ASSERT_EQ(std[at], '-') << at;
  for (size_t at = 2114; at < 2174; ++at) ASSERT_EQ(std[at], ' ') << at;
  EXPECT_EQ(std[2174], '1');
}

TEST(StandardHeadings, PageHeadingLines) {
  StdRecord std = std_at_report_start(60, "Customers", '_');
  const std::string database = "Demonstration database" + std::string(38, ' ');
  const std::string date = "16/12/2026 20:30" + std::string(14, ' ');
  const std::string label = "Page" + std::string(26, ' ');
  PageHeadingTexts t;
  t.database = database;
  t.heading_text = "All regions";
  t.date = date;
  t.user_id = "ABC";
  t.page_label = label;
  t.page_number = 7;
  gen_page_heading(std, t);
  EXPECT_EQ(std::string(std_page_line(std, 1)), std::string(19, ' ') + "Demonstration database" + std::string(19, ' '));
  // Date from column 1; the heading text centred; user, label and a
  // five-digit page number in the last columns.
  EXPECT_EQ(std::string(std_page_line(std, 2)),
            "16/12/2026 20:30" + std::string(8, ' ') + "All regions" + std::string(11, ' ') + "ABC Page 00007");
  EXPECT_EQ(trimmed(std_page_line(std, 3)), std::string(25, ' ') + "Customers");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(std.data()) + 2114, 16), "16/12/2026 20:30");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(std.data()) + 2144, 4), "Page");
}

// Each new page renews the number at the end of line 2, which the report
// start wrote as 00000; a line too narrow for the right-hand block keeps
// its text and only the number field changes.
TEST(StandardHeadings, ANewPageShowsItsOwnNumberInLineTwo) {
  struct Case {
    uint16_t width;
    uint32_t page;
    std::string line_2_end;
  };
  for (const Case& c : {Case{60, 3, "ABC Page 00003"}, Case{60, 123456, "ABC Page 23456"}, Case{12, 3, "16/12/2026  "}}) {
    StdRecord std = std_at_report_start(c.width, "Customers", '_');
    PageHeadingTexts t;
    t.date = "16/12/2026";
    t.user_id = "ABC";
    t.page_label = "Page";
    gen_page_heading(std, t);
    std_set_page_number(std, c.page);
    const std::string line = std::string(std_page_line(std, 2));
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.line_2_end.size())), c.line_2_end) << c.width;
    EXPECT_EQ(get_u32(std.data(), 0), c.page);
    EXPECT_EQ(trimmed(std_page_line(std, 3)), std::string((c.width - 9) / 2, ' ') + "Customers");
  }
}

// An STD of width 40 whose columns 1-20 belong to image row 1 and 21-40
// to image row 2.
StdRecord two_image_rows() {
  StdRecord std = std_at_report_start(40, "T", '_');
  mark_image_columns(std, 1, 19);   // columns 1-20: width + 1 columns
  mark_image_columns(std, 1, 39);   // the rest, 21-40, for row 2
  return std;
}

TEST(StandardHeadings, ImageRowsMarkOnlyColumnsNoEarlierImageCovered) {
  const StdRecord std = two_image_rows();
  EXPECT_EQ(get_u16(std.data(), 6 + 2 * 1), 1u);
  EXPECT_EQ(get_u16(std.data(), 6 + 2 * 20), 1u);
  EXPECT_EQ(get_u16(std.data(), 6 + 2 * 21), 2u);
  EXPECT_EQ(get_u16(std.data(), 6 + 2 * 40), 2u);
  EXPECT_EQ(get_u16(std.data(), 6), 3u);
}

TEST(StandardHeadings, ColumnHeadingPlacement) {
  struct Case {
    const char* what;
    uint8_t kind;
    std::vector<StdhitmRecord> items;
    std::vector<std::string> lines;  // lines 1-3, trailing blanks cut
    uint8_t count;
  } cases[] = {
      {"left, right and centre",
       heading_kind::kWithColumns,
       {stdhitm_record(1, 8, 1, alignment::kLeft, "Code", "No."),
        stdhitm_record(10, 8, 1, alignment::kRight, "Amount", "EUR"),
        stdhitm_record(21, 10, 2, alignment::kCentre, "Name", "")},
       {"Code       Amount      Name", "No.           EUR", ""},
       2},
      {"the second of two overlapping headings is not placed",
       heading_kind::kWithColumns,
       {stdhitm_record(1, 10, 1, alignment::kLeft, "Customer name", ""),
        stdhitm_record(8, 5, 1, alignment::kLeft, "Zip", "")},
       {"Customer name", "", ""},
       2},
      {"an item of image row 2 over columns of row 1 gets no heading",
       heading_kind::kWithColumns,
       {stdhitm_record(5, 5, 2, alignment::kLeft, "Late", "")},
       {"", "", ""},
       0},
      {"only second-line headings move up to line 1",
       heading_kind::kWithColumns,
       {stdhitm_record(1, 5, 1, alignment::kLeft, "", "Qty")},
       {"Qty", "", ""},
       1},
      {"renewed headings underline, and move up the same way",
       heading_kind::kRenewed,
       {stdhitm_record(1, 5, 1, alignment::kLeft, "", "Qty"),
        stdhitm_record(11, 6, 1, alignment::kRight, "", "Total")},
       {"Qty        Total", "___        _____", ""},
       2},
      {"renewed first-line headings move their underscores up to line 2",
       heading_kind::kRenewed,
       {stdhitm_record(3, 6, 1, alignment::kCentre, "Qty", "")},
       {"   Qty", "   ___", ""},
       2},
  };
  for (const Case& c : cases) {
    StdRecord std = two_image_rows();
    std[580] = c.kind;
    gen_std_colh(std, c.items);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(trimmed(std_column_line(std, k)), c.lines[k - 1]) << c.what << " line " << k;
    EXPECT_EQ(std[518], c.count) << c.what;
    EXPECT_EQ(std[581], c.count ? '0' : '1') << c.what;
  }
}

TEST(StandardHeadings, AnUnknownAlignmentIsAnInternalErrorAndPlacesNothing) {
  CapturedReports reports;
  StdRecord std = two_image_rows();
  gen_std_colh(std, {stdhitm_record(1, 5, 1, 2, "Odd", "")});
  EXPECT_TRUE(reports.contains("gen_std_colh() - unexpected case switch"));
  EXPECT_EQ(trimmed(std_column_line(std, 1)), "");
}

// The report date of STD: a day and time through the date mask in force,
// in at most the 30 characters of the date field. 15 February 2000, 14:30
// (1 January 2000 is day 730116).
TEST(StandardHeadings, TheReportDateThroughTheDateMask) {
  fresh_engine();
  constexpr uint32_t kDay = 730116 + 31 + 14, kTime = (14 * 3600 + 30 * 60) * 100;
  const struct {
    const char* mask;
    const char* shown;
  } cases[] = {
      {"06/05/0807", "02/15/2000"},
      {"05.06.0807 04:03", "15.02.2000 14:30"},
      {"0807-06-05", "2000-02-15"},
  };
  for (const auto& c : cases) EXPECT_EQ(std_date_text(c.mask, kDay, kTime), c.shown) << c.mask;

  CapturedReports reports;
  EXPECT_EQ(std_date_text("no date here", kDay, kTime), "");
  EXPECT_TRUE(reports.contains("gen_std_date() - bad standard date mask"));
}

TEST(StandardHeadings, StdhitmRecordBytes) {
  const StdhitmRecord r = stdhitm_record(12, 9, 3, alignment::kRight, "Amount", "in EUR");
  EXPECT_EQ(get_u16(r.data(), 0), 12u);
  EXPECT_EQ(get_u16(r.data(), 2), 9u);
  EXPECT_EQ(get_u16(r.data(), 4), 3u);
  EXPECT_EQ(r[6], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 7, 60),
            "Amount" + std::string(24, ' ') + "in EUR" + std::string(24, ' '));
}

}  // namespace
}  // namespace vorn::test
