// Report buffer levels: pushes and their reuse, merges into another level,
// emptying levels down the chain, and windows with the order in which a
// matrix window's cells are flushed.
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_windows.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

TEST(ReportLevels, APushReusesThePoppedLevelAndAllocatesOnlyWithoutASpare) {
  TestReport t;
  rpt_buf* one = t.push();
  rpt_buf* two = t.push();
  EXPECT_EQ(one->level, 1);
  EXPECT_EQ(two->level, 2);
  EXPECT_EQ(two->next, t.base());
  EXPECT_EQ(t.base()->parent, two);
  const size_t made = t.r.levels.size();

  put_text(*two, 1, 1, "kept");
  ASSERT_TRUE(empty(&t.r, 0, false, true));
  EXPECT_EQ(chain_top(&t.r), t.base());
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"kept"}));
  EXPECT_TRUE(two->empty());

  // The popped levels come back with their numbers; a third is new.
  EXPECT_EQ(t.push(), one);
  EXPECT_EQ(t.push(), two);
  rpt_buf* three = t.push();
  EXPECT_EQ(three->level, 3);
  EXPECT_EQ(t.r.levels.size(), made + 1);
}

// Lines come in any order: they are kept in ascending numbers, a line
// found stays where it is while others are put before it, and the
// block-start scan of a print sees the next lines in order.
TEST(ReportLevels, LinesWrittenOutOfOrderAreKeptInOrderAndStayPut) {
  TestReport t(10);
  rpt_buf& level = *t.base();
  buf_line* five = level.line_record(5).line;
  for (uint32_t n : {9u, 2u, 7u, 1u, 5u, 3u}) level.line_record(n);
  EXPECT_EQ(level.line_record(5).line, five);
  EXPECT_FALSE(level.line_record(2).made);
  std::vector<uint32_t> numbers;
  for (const buf_line& line : level.lines) numbers.push_back(line.line);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 5, 7, 9}));
  const BufferLines& lines = level.lines;
  EXPECT_EQ(lines.upper_bound(3)->line, 5u);
  EXPECT_EQ(lines.upper_bound(0)->line, 1u);
  EXPECT_TRUE(lines.upper_bound(9) == lines.end());
  EXPECT_EQ(lines.find(4), nullptr);
  EXPECT_EQ(lines.find(10), nullptr);
  EXPECT_EQ(lines.find(7)->line, 7u);
}

TEST(ReportLevels, AMergeIsCutAtTheTargetsWidthWithItsRuns) {
  TestReport t(80);
  std::unique_ptr<rpt_buf> narrow = new_level(40);
  put_text(*narrow, 1, 1, std::string(40, 'x'));
  narrow->chrs.emplace(1, buf_chr{1, 0x100, 25, 10, 0});  // columns 74-83 in the target: cut
  narrow->chrs.emplace(1, buf_chr{1, 0x40, 35, 6, 0});    // columns 84-89: dropped
  narrow->lines[1].runs = 2;
  merge_buf(narrow.get(), t.base(), 50, 1, false);

  EXPECT_EQ(text_at(*t.base(), 1), std::string(49, ' ') + std::string(31, 'x'));
  ASSERT_EQ(t.base()->chrs.size(), 1u);
  const buf_chr& run = t.base()->chrs.begin()->second;
  EXPECT_EQ(run.column, 74);
  EXPECT_EQ(run.length, 7);
  EXPECT_EQ(t.base()->mark(49), 0u);
  EXPECT_EQ(t.base()->mark(50), 1u);
  EXPECT_EQ(t.base()->mark(80), 1u);
  EXPECT_TRUE(narrow->empty());
  EXPECT_TRUE(narrow->lines.empty());
}

TEST(ReportLevels, AMergeOverALineWritesOnlyTheColumnsTheSourceFilledThatFar) {
  TestReport t(20);
  put_text(*t.base(), 3, 1, "AAAAAAAAAA");
  rpt_buf* top = t.push();
  put_text(*top, 1, 1, "bbbbbb");
  put_text(*top, 3, 1, "xyz");   // columns 4-6 of level 1 reach line 1 only
  top->lines[3].text[4] = 'q';   // a character below their reach is not content
  merge_buf(top, t.base(), 1, 1, false);
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"bbbbbb", "-", "xyzAAAAAAA"}));
  EXPECT_EQ(t.base()->lines[3].printed, 0);
}

TEST(ReportLevels, MergeRefusesStartColumnZero) {
  CapturedReports reports;
  TestReport t;
  rpt_buf* top = t.push();
  put_text(*top, 1, 1, "x");
  merge_buf(top, t.base(), 0, 1, false);
  EXPECT_TRUE(reports.contains("merge_buf() - invalid start_col"));
  EXPECT_EQ(text_at(*top, 1), "x");
  EXPECT_TRUE(t.base()->empty());
}

TEST(ReportLevels, EmptyingMergesEachLevelBelowTheContentItCovers) {
  TestReport t(30);
  put_text(*t.base(), 1, 1, "base one");
  put_text(*t.base(), 2, 1, "base two");
  rpt_buf* one = t.push();
  put_text(*one, 1, 11, "one");
  rpt_buf* two = t.push();
  put_text(*two, 1, 21, "two");
  // Columns the base leaves free: both levels begin on its line 1.
  ASSERT_TRUE(empty(&t.r, 0, false, false));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"base one  one       two", "base two"}));
  // Without pop the levels stay on the chain, empty.
  EXPECT_EQ(chain_top(&t.r), two);
  EXPECT_TRUE(one->empty() && two->empty());

  // A level over the base's columns goes below them, with the level above
  // it that it carries.
  put_text(*one, 1, 1, "under");
  put_text(*two, 1, 25, "b");
  ASSERT_TRUE(empty(&t.r, 0, false, false));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"base one  one       two", "base two", "under                   b"}));
}

TEST(ReportLevels, EmptyingToTheTopOrAboveIt) {
  TestReport t;
  rpt_buf* one = t.push();
  put_text(*one, 1, 1, "stays");
  EXPECT_TRUE(empty(&t.r, 1, false, true));
  EXPECT_EQ(text_at(*one, 1), "stays");
  EXPECT_TRUE(t.base()->empty());
  t.r.status = 0;
  EXPECT_FALSE(empty(&t.r, 2, false, false));
  EXPECT_EQ(t.r.status, report_status::kLevelAboveTop);
}

TEST(ReportLevels, PendingLinesStayOwedWhenMergedIntoAnEmptyLevel) {
  TestReport t;
  rpt_buf* one = t.push();
  one->pending = 2;
  put_text(*one, 1, 1, "x");
  ASSERT_TRUE(empty(&t.r, 0, false, true));
  EXPECT_EQ(t.base()->pending, 2u);
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"x"}));

  // Into a level with content they become blank lines above the merged one.
  rpt_buf* again = t.push();
  again->pending = 2;
  put_text(*again, 1, 1, "y");
  ASSERT_TRUE(empty(&t.r, 0, false, true));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"x", "-", "-", "y"}));
}

TEST(ReportLevels, ResetKeepsOrDeletesAsAskedAndRefusesWindowsWithoutLines) {
  CapturedReports reports;
  TestReport t;
  put_text(*t.base(), 2, 1, "x");
  ASSERT_NE(rm_fill_wnd(&t.r, 0, rpt_wnd{0, kWindowAcross, 4, 20, 2, 10}), nullptr);
  rm_reset_buf(t.base(), false, true);
  EXPECT_TRUE(reports.contains("rm_reset_buf - invalid parameters"));
  EXPECT_EQ(t.base()->last_line, 2u);

  rm_reset_buf(t.base(), false, false);  // the content stays, the marks go
  EXPECT_EQ(t.base()->lines.size(), 1u);
  EXPECT_EQ(t.base()->last_line, 0u);
  EXPECT_EQ(t.base()->mark(1), 0u);
  rm_reset_buf(t.base(), true, true);
  EXPECT_TRUE(t.base()->lines.empty());
  EXPECT_TRUE(t.base()->windows.empty());
  EXPECT_EQ(t.base()->next_window_id, 1);
}

TEST(ReportLevels, AnEmptiedLevelsLinesAndRunsComeBackBlankUnderTheirNewNumbers) {
  TestReport t(20);
  rpt_buf& level = *t.base();
  buf_line& old = *level.line_record(3).line;
  old.text = std::string(20, 'x');
  old.runs = 2;
  old.printed = 1;
  old.block_start = 1;
  level.add_run(buf_chr{3, 0x40, 1, 5, 0});
  level.add_run(buf_chr{3, 0x100, 8, 2, 0});
  rm_reset_buf(&level, true, false);
  EXPECT_TRUE(level.lines.empty());
  EXPECT_TRUE(level.chrs.empty());

  const auto [line, made] = level.line_record(7);
  EXPECT_TRUE(made);
  EXPECT_EQ(level.lines.begin()->line, 7u);
  EXPECT_EQ(line->line, 7u);
  EXPECT_EQ(line->text, std::string(20, ' '));
  EXPECT_EQ(line->runs, 0u);
  EXPECT_EQ(line->printed, 0);
  EXPECT_EQ(line->block_start, 0);
  EXPECT_FALSE(level.line_record(7).made);

  // Runs keep the order they were written in on their line, reused or new.
  level.add_run(buf_chr{7, 0x100, 9, 1, 0});
  level.add_run(buf_chr{5, 0x40, 4, 1, 0});
  level.add_run(buf_chr{7, 0x40, 2, 1, 0});
  std::vector<std::pair<uint32_t, uint16_t>> runs;
  for (const auto& [number, run] : level.chrs) runs.emplace_back(number, run.column);
  EXPECT_EQ(runs, (std::vector<std::pair<uint32_t, uint16_t>>{{5, 4}, {7, 9}, {7, 2}}));
}

TEST(ReportWindows, CellCountsAndRefusedSizes) {
  CapturedReports reports;
  TestReport t;
  rpt_wnd* w = rm_fill_wnd(&t.r, 0, rpt_wnd{0, kWindowMatrix, 7, 25, 3, 10});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id, 1);
  EXPECT_EQ(w->cells_across, 2);
  EXPECT_EQ(w->cells_down, 2);
  EXPECT_EQ(w->cells, 4);

  struct Case {
    rpt_wnd window;
    const char* report;
  };
  const Case cases[] = {
      {{0, kWindowAcross, 0, 20, 2, 10}, "wnd_fill - bad row size "},
      {{0, kWindowAcross, 4, 0, 2, 10}, "wnd_fill - bad col size "},
      {{0, kWindowAcross, 4, 20, 0, 10}, "wnd_fill - bad max row  "},
      {{0, kWindowAcross, 4, 20, 2, 0}, "wnd_fill - bad max col  "},
      {{0, 4, 4, 20, 2, 10}, "wnd_fill - bad scroll type"},
  };
  for (const Case& c : cases) {
    reports.clear();
    EXPECT_EQ(rm_fill_wnd(&t.r, 0, c.window), nullptr) << c.report;
    EXPECT_TRUE(reports.contains(c.report)) << c.report;
  }
  EXPECT_EQ(t.base()->windows.size(), 1u);
  reports.clear();
  EXPECT_EQ(wnd_fill(&t.r, t.base(), rpt_wnd{0, kWindowAcross, 4, 20, 2, 10}), nullptr);
  EXPECT_TRUE(reports.contains("wnd_fill - bad window id"));
  EXPECT_FALSE(attach(&t.r, 0, 9));
  EXPECT_TRUE(reports.contains("attach - Window read failed"));
}

// Six images of two characters into a matrix window of 2 cells down and 3
// across, each in a cell 10 wide.
TEST(ReportWindows, AFullMatrixFlushesItsCellsDownTheFirstColumnFirst) {
  TestReport t(40);
  rpt_wnd* w = rm_fill_wnd(&t.r, 0, rpt_wnd{0, kWindowMatrix, 2, 30, 1, 10});
  ASSERT_NE(w, nullptr);
  for (int n = 1; n <= 6; ++n) {
    img_blk* image = compile_image(t.r, 1, 2, {"C" + std::to_string(n)});
    ASSERT_TRUE(write_image(t.r, image->number, 0, w));
    EXPECT_EQ(w->cells_used, n == 6 ? 0 : n);
  }
  EXPECT_TRUE(w->cell_file.empty());
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"C1        C3        C5", "C2        C4        C6"}));
}

TEST(ReportWindows, EmptyingFlushesAPartlyFilledMatrixAndAttachEndsIt) {
  TestReport t(40);
  rpt_buf* one = t.push();
  rpt_wnd* w = rm_fill_wnd(&t.r, 1, rpt_wnd{0, kWindowMatrix, 2, 30, 1, 10});
  ASSERT_NE(w, nullptr);
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(write_image(t.r, compile_image(t.r, 1, 2, {"M" + std::to_string(n)})->number, 1, w));
  EXPECT_EQ(w->cell_file.size(), 3u);
  // Level 0 is emptied into without popping: the window is flushed and kept.
  ASSERT_TRUE(empty(&t.r, 0, false, false));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"M1        M3", "M2"}));
  ASSERT_EQ(one->windows.size(), 1u);
  EXPECT_EQ(one->windows.begin()->second.cells_used, 0);

  ASSERT_TRUE(write_image(t.r, compile_image(t.r, 1, 2, {"M4"})->number, 1, w));
  EXPECT_TRUE(attach(&t.r, 1, w->id));
  EXPECT_TRUE(one->windows.empty());
  EXPECT_EQ(page_of(*one), (std::vector<std::string>{"M4"}));
}

}  // namespace
}  // namespace vorn::test
