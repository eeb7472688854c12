// Report images: their size limits, loading with characteristics and
// items, the write rules (place below the level's marks, hidden cells,
// floating items, blank rows, lines before, after and kept, messages,
// separator), window placement across, and item updates.
#include <gtest/gtest.h>

#include "conversions/conversion_block.h"
#include "core/message_record.h"
#include "files/front/record_access.h"
#include "report_fixture.h"
#include "runtime/process/message_files.h"
#include "runtime/report/report_windows.h"
#include "session/messages.h"
#include "support/file_manager_fixture.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

// A refused compile returns no image and reports why. The limits are tried from both sides: 22
// rows and 256 columns are refused, 21 rows by 255 columns compile.
TEST(ReportImages, SizeLimitsAtCompile) {
  // Reported as before the first screen, whatever an earlier test left.
  fresh_engine();
  CapturedReports reports;
  TestReport t;
  EXPECT_EQ(compile_image(t.r, 1, 10, std::vector<std::string>(22, "x")), nullptr);
  EXPECT_TRUE(reports.contains("cmpl_img - image rows exceeds maximum size"));
  EXPECT_EQ(compile_image(t.r, 1, 256, {"x"}), nullptr);
  EXPECT_TRUE(reports.contains("cmpl_img - image columns exceeds maximum size"));
  img_blk* biggest = compile_image(t.r, 1, 255, std::vector<std::string>(21, "x"));
  ASSERT_NE(biggest, nullptr);
  EXPECT_EQ(biggest->number, 1);
  // 21 rows of 255 columns make 5355 cells; the record takes 31 bytes more.
  EXPECT_EQ(img_record_size(biggest->rows, biggest->columns), 5386u);
  // The counter moves only for an image that compiles, so the two refused ones before it used up
  // no number.
  EXPECT_EQ(t.r.image_counter, 1);
}

TEST(ReportImages, AnImageIsPlacedBelowTheMarksOfItsOwnColumnsAndCutAtTheWidth) {
  TestReport t(80);
  const uint16_t left = compile_image(t.r, 1, 20, {"left 1", "left 2"})->number;
  const uint16_t right = compile_image(t.r, 41, 20, {"right"})->number;
  const uint16_t wide = compile_image(t.r, 70, 20, {"0123456789ABCDEFGHIJ"})->number;
  ASSERT_TRUE(write_image(t.r, left));
  ASSERT_TRUE(write_image(t.r, right));
  ASSERT_TRUE(write_image(t.r, left));
  ASSERT_TRUE(write_image(t.r, wide));
  rpt_buf& b = *t.base();
  // The wide image begins in column 70 of an 80 column report, so only 11 of its 20 characters
  // fit: 0 to 9 and A. The 24 blanks before it are columns 46 to 69.
  EXPECT_EQ(page_of(b), (std::vector<std::string>{std::string("left 1") + std::string(34, ' ') + "right" +
                                                      std::string(24, ' ') + "0123456789A",
                                                  "left 2", "left 1", "left 2"}));
  // Column 69 lies between the right image (41 to 60) and the wide one (from 70), so nothing has
  // moved its mark.
  EXPECT_EQ(b.mark(69), 0u);
  EXPECT_EQ(b.mark(70), 1u);
  EXPECT_EQ(b.mark(80), 1u);
  EXPECT_EQ(b.mark(1), 4u);
  // The first line the image writes starts a block; the others do not.
  EXPECT_EQ(b.lines[3].block_start, 1);
  EXPECT_EQ(b.lines[4].block_start, 0);
}

// Characteristics are given in the image's own rows and columns; the write turns them into blanked
// text, or into runs placed by the report's lines and columns.
TEST(ReportImages, HiddenCellsAndAttributeRunsReachTheLines) {
  TestReport t(40);
  const auto hidden = chr_record(1, 1, 1, 3, 0x10);
  const auto shown_blank = chr_record(1, 5, 1, 2, 0x10 | 0x20);
  const auto bold_underline = chr_record(2, 2, 2, 3, 0x40 | 0x100, 7);  // two rows: one record each
  const auto ignored = chr_record(1, 8, 1, 2, 0x4);                    // no bit a report keeps
  img_blk* image = compile_image(t.r, 11, 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}, {},
                                 {hidden.data(), shown_blank.data(), bold_underline.data(), ignored.data()});
  ASSERT_NE(image, nullptr);
  // One record each for the hidden and the shown blank cells and two for the two-row one; the
  // characteristic with bit 0x4 adds none.
  EXPECT_EQ(t.r.chrs.size(), 4u);
  ASSERT_TRUE(write_image(t.r, image->number));
  rpt_buf& b = *t.base();
  // Bit 0x10 alone blanks a, b and c on the line. With 0x20 set as well, e and f are still written
  // and their attributes go along as a run.
  EXPECT_EQ(page_of(b), (std::vector<std::string>{std::string(10, ' ') + "   defghij",
                                                  std::string(10, ' ') + "klmnopqrst",
                                                  std::string(10, ' ') + "uvwxyz"}));
  // Runs of a bit other than hidden: the shown blank on line 1, the bold
  // underline on lines 2 and 3, at their columns in the line.
  std::vector<std::tuple<uint32_t, uint32_t, uint16_t, uint16_t, uint8_t>> runs;
  for (const auto& [line, run] : b.chrs) runs.emplace_back(line, run.attribute, run.column, run.length, run.extra);
  // A run's column is the image's start column plus the cell's column less one: 11 + 5 - 1 = 15
  // for the shown blank, 11 + 2 - 1 = 12 for the bold underline. The extra value 7 is carried to
  // both of its rows.
  EXPECT_EQ(runs, (decltype(runs){{1, 0x30, 15, 2, 0}, {2, 0x140, 12, 3, 7}, {3, 0x140, 12, 3, 7}}));
  EXPECT_EQ(b.lines[1].runs, 1u);
  // The working attributes are cleared by the write.
  EXPECT_EQ(std::count(image->work->attributes.begin(), image->work->attributes.end(), 0u),
            static_cast<long>(image->work->attributes.size()));
}

// An item hidden or shown record by record, and marked bold on some: each
// write hides, shows and marks what its own record's updates left, whatever
// the records before it did.
TEST(ReportImages, ItemsHiddenShownAndMarkedRecordByRecord) {
  struct Update {
    // Only the bits in mask change, and they take their setting from value: {0, kHide} shows the
    // item again, {kHide, kHide} hides it.
    uint32_t value, mask;
  };
  struct Record {
    std::vector<Update> updates;
    std::string line;
    bool bold;
  };
  constexpr uint32_t kHide = 0x10, kBold = 0x40;
  // The order of the records matters. Those without updates come right after a hidden or a bold
  // one to show that nothing is carried over, and where one record has two updates to the same bit
  // the later one counts.
  const Record records[] = {
      {{}, "ID:ABCDE", false},
      {{{kHide, kHide}}, "ID:", false},
      {{{0, kHide}}, "ID:ABCDE", false},
      {{{kHide, kHide}, {0, kHide}}, "ID:ABCDE", false},
      {{{0, kHide}, {kHide, kHide}}, "ID:", false},
      {{{kBold, kBold}}, "ID:ABCDE", true},
      {{}, "ID:ABCDE", false},
      {{{kHide | kBold, kHide | kBold}}, "ID:", true},
      {{{0, kHide | kBold}}, "ID:ABCDE", false},
  };
  // One report and one image serve all the records, since state left from one record to the next
  // is what is being tested.
  TestReport t(40);
  const auto item = item_record(1, 4, 5);
  img_blk* image = compile_image(t.r, 1, 10, {"ID:ABCDE"}, {item.data()});
  ASSERT_NE(image, nullptr);
  rpt_buf& b = *t.base();
  // The image has one row, so record n is written on line n.
  for (uint32_t n = 1; n <= std::size(records); ++n) {
    const Record& record = records[n - 1];
    // Loading comes before the updates, which are refused for an image that is not loaded, and it
    // gives each record a fresh start.
    ASSERT_TRUE(rm_exec_reg(&t.r, image->number));
    for (const Update& u : record.updates)
      ASSERT_TRUE(rm_upd_itm_chr(&t.r, ReportItemUpdate{image->number, 1, 4, false, nullptr}, u.value, u.mask));
    ASSERT_TRUE(rm_write_img(&t.r, image->number, nullptr, 0, nullptr));
    EXPECT_EQ(text_at(b, n), record.line) << "record " << n;
    // A hidden item that is also bold still leaves its run, though its text is blank: record 8
    // expects "ID:" and a run.
    const auto run = std::find_if(b.chrs.begin(), b.chrs.end(), [&](const auto& entry) { return entry.first == n; });
    EXPECT_EQ(run != b.chrs.end(), record.bold) << "record " << n;
    if (run != b.chrs.end()) EXPECT_EQ(std::tuple(run->second.attribute & kBold, run->second.column, run->second.length),
                                       std::tuple(kBold, uint16_t{4}, uint16_t{5}));
  }
}

TEST(ReportImages, AFloatingItemMovesLeftToItsGap) {
  struct Case {
    // The blanks to leave between the item and the text before it. Six blanks stand there, so a
    // gap of 1 moves the item five columns left; 6 or more leaves it in place, as it never moves
    // right, and so does -1.
    int8_t gap;
    std::string line;
  };
  // A gap below -1 (a damaged compiled item) moves it no further than the
  // blanks before it.
  const Case cases[] = {{1, "AB XYZ"}, {5, "AB     XYZ"},  {6, "AB      XYZ"},
                        {9, "AB      XYZ"}, {-1, "AB      XYZ"}, {-5, "ABXYZ"}};
  for (const Case& c : cases) {
    TestReport t(40);
    const auto item = item_record(1, 9, 3, c.gap);
    img_blk* image = compile_image(t.r, 1, 20, {"AB      XYZ"}, {item.data()});
    ASSERT_TRUE(write_image(t.r, image->number));
    // The cast makes a failure show the gap as a number, since an int8_t is streamed as a
    // character.
    EXPECT_EQ(text_at(*t.base(), 1), c.line) << int(c.gap);
  }
}

// The same five rows under each mode. Blank rows moved to the bottom still count in last_line,
// squeezed ones do not, and a blank row with an underline is not squeezed out because it has
// something to print.
TEST(ReportImages, BlankRowModes) {
  const std::vector<std::string> rows = {"one", "", "three", "", "five"};
  struct Case {
    uint8_t mode;
    bool underlined_blank_row;
    std::vector<std::string> page;
    uint32_t last_line;
  };
  const Case cases[] = {
      {kBlankRowsKept, false, {"one", "", "three", "", "five"}, 5},
      {kBlankRowsToBottom, false, {"one", "three", "five", "", ""}, 5},
      {kBlankRowsSqueezed, false, {"one", "three", "five"}, 3},
      {kBlankRowsSqueezed, true, {"one", "", "three", "five"}, 4},
  };
  for (const Case& c : cases) {
    TestReport t(20);
    const auto underline = chr_record(2, 1, 1, 5, 0x100);
    std::vector<const uint8_t*> chrs;
    if (c.underlined_blank_row) chrs.push_back(underline.data());
    img_blk image;
    image.rows = 5;
    image.columns = 10;
    image.blank_row_mode = c.mode;
    // The text is one string of rows times columns characters without separators, so each row must
    // be padded to exactly 10. The loop takes a copy of each row because append changes it.
    for (std::string r : rows) image.text += r.append(10 - r.size(), ' ');
    const uint16_t number = cmpl_img(&t.r, image, {}, chrs)->number;
    ASSERT_TRUE(write_image(t.r, number));
    EXPECT_EQ(t.base()->last_line, c.last_line) << int(c.mode);
    std::vector<std::string> page = page_of(*t.base());
    EXPECT_EQ(page, c.page) << int(c.mode);
  }
  // Trailing blank rows only are dropped by mode 2.
  TestReport t(20);
  img_blk image;
  image.rows = 3;
  image.columns = 5;
  image.blank_row_mode = kBlankRowsDropTrailing;
  // Three rows of five characters: blank, "a", blank. The leading blank row stays.
  image.text = "     a         ";
  ASSERT_TRUE(write_image(t.r, cmpl_img(&t.r, image, {}, {})->number));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"", "a"}));
}

TEST(ReportImages, LinesBeforeAfterKeptAndTheSeparator) {
  TestReport t(20);
  put_text(*t.base(), 1, 1, "above");
  img_blk image;
  image.rows = 1;
  image.columns = 6;
  image.start_column = 3;
  image.text = "body  ";
  image.lines_before = 2;
  image.lines_after = 1;
  image.lines_kept = 2;
  image.separator = '-';
  ASSERT_TRUE(write_image(t.r, cmpl_img(&t.r, image, {}, {})->number));
  rpt_buf& b = *t.base();
  // Line 1 holds "above": the image begins below it.
  EXPECT_EQ(page_of(b), (std::vector<std::string>{"above", "", "", "  body", "  ------", "", "", ""}));
  EXPECT_EQ(b.last_line, 8u);
  // The mark takes in the line after the image (6) but not the two kept lines, which count only in
  // last_line.
  EXPECT_EQ(b.mark(3), 6u);
  EXPECT_EQ(b.mark(1), 1u);
  // The block begins at the first of the lines before, not at the body, so those lines stay with
  // the image.
  EXPECT_EQ(b.lines[2].block_start, 1);
  EXPECT_EQ(b.lines[3].block_start, 0);
  EXPECT_EQ(b.lines[6].printed, 0);  // a line after the image
  EXPECT_EQ(b.lines[7].printed, 1);  // kept lines are not printed
  EXPECT_EQ(b.lines[8].printed, 1);
}

TEST(ReportImages, AnAcrossWindowFillsARowOfCellsThenBeginsBelow) {
  TestReport t(40);
  rpt_wnd* w = rm_fill_wnd(&t.r, 0, rpt_wnd{0, kWindowAcross, 10, 30, 2, 10});
  ASSERT_NE(w, nullptr);
  const uint16_t two_rows = compile_image(t.r, 1, 8, {"a1", "a2"})->number;
  const uint16_t one_row = compile_image(t.r, 1, 8, {"b1"})->number;
  for (uint16_t n : {two_rows, one_row, one_row, one_row}) ASSERT_TRUE(write_image(t.r, n, 0, w));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"a1        b1        b1", "a2", "b1"}));
  EXPECT_EQ(w->cells_used, 4);
}

TEST(ReportImages, AnEmptyWindowWithoutRoomWritesNothing) {
  TestReport t(40);
  put_text(*t.base(), 3, 1, "xxx");
  rpt_wnd* w = rm_fill_wnd(&t.r, 0, rpt_wnd{0, kWindowDown, 2, 30, 1, 10});
  ASSERT_NE(w, nullptr);
  // Having no room is not an error: the write answers true but leaves the page and the window's
  // cell count as they were.
  ASSERT_TRUE(write_image(t.r, compile_image(t.r, 1, 8, {"nothing"})->number, 0, w));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"-", "-", "xxx"}));
  EXPECT_EQ(w->cells_used, 0);
}

TEST(ReportImages, MessageLinesAtAWidth) {
  const std::vector<std::string> texts = {std::string(250, 'm') + "    ", std::string(200, ' '), "short"};
  EXPECT_EQ(rm_msg_lines(std::span(texts).first(1), 100), 3u);
  // 200 blanks would fill two lines of 100, but trailing blanks are not counted, and a text with
  // nothing left still takes one line.
  EXPECT_EQ(rm_msg_lines(std::span(texts).subspan(1, 1), 100), 1u);
  EXPECT_EQ(rm_msg_lines(texts, 100), 5u);
  // The cast chooses the overload that counts a message file's lines; without a file there are
  // none.
  EXPECT_EQ(rm_msg_lines(static_cast<arb*>(nullptr), 100), 0u);
}

// The file manager with the conversions started (cv_init), which item
// redisplays and message files need.
class ReportWithEngine : public FileManagerTest {
 protected:
  void SetUp() override {
    FileManagerTest::SetUp();
    cv_init();
  }
  // Undone in the reverse order of SetUp: the global conversion tables go back to their defaults
  // before the file manager is taken down, so later tests do not find them filled.
  void TearDown() override {
    alpha_logic_converters = AlphaLogicConverters{};
    date_mask_records = DateMaskRecords{};
    FileManagerTest::TearDown();
  }
};

TEST_F(ReportWithEngine, ItemUpdatesChangeAttributesAndConvertTheValueAgain) {
  TestReport t(40);
  const auto item = item_record(1, 4, 5);
  img_blk* image = compile_image(t.r, 1, 10, {"ID:"}, {item.data()});
  ReportItemUpdate update{image->number, 1, 4, false, nullptr};
  // Cleared first, so that the status checked below can only come from this call.
  t.r.status = 0;
  EXPECT_FALSE(rm_upd_itm_chr(&t.r, update, 0x10, 0x10));
  EXPECT_EQ(t.r.status, report_status::kNotLoaded);
  ASSERT_TRUE(rm_exec_reg(&t.r, image->number));
  // The loaded item points into the working text: row 1, column 4 is offset 3.
  EXPECT_EQ(t.r.items.begin()->second.display, image->work->text.data() + 3);

  // The item's rectangle is hidden; a redisplay with mask 0 converts only.
  ASSERT_TRUE(rm_upd_itm_chr(&t.r, update, 0x10, 0x10));
  // No terminating zero; stored_len gives the length.
  char value[5] = {'H', 'E', 'L', 'L', 'O'};
  cnv conversion;
  conversion.value = value;
  conversion.stored_len = 5;
  conversion.data_type = 1;  // alpha
  conversion.rows = 1;
  conversion.columns = 5;
  conversion.display_size = 5;
  conversion.alpha.justification = kJustAsIs;
  update.redisplay = true;
  update.conversion = &conversion;
  ASSERT_TRUE(rm_upd_itm_chr(&t.r, update, 0, 0));
  EXPECT_EQ(image->work->text.substr(0, 8), "ID:HELLO");
  // The item covers cells 3 to 7. The redisplay left the hidden bit on them, and cell 8, just past
  // the item, was never touched.
  EXPECT_EQ(image->work->attributes[3], 0x10u);
  EXPECT_EQ(image->work->attributes[8], 0u);
  ASSERT_TRUE(rm_write_img(&t.r, image->number, nullptr, 0, nullptr));
  EXPECT_EQ(text_at(*t.base(), 1), "ID:");  // hidden when written

  t.r.status = 0;
  // Column 5 lies inside the item, but an item is found only by the position where it begins,
  // column 4.
  EXPECT_FALSE(rm_upd_itm_chr(&t.r, ReportItemUpdate{image->number, 1, 5, false, nullptr}, 0, 0));
  EXPECT_EQ(t.r.status, report_status::kNotFound);
  // Four columns from column 8 would end at 11, one past the image's 10.
  EXPECT_FALSE(upd_chr(&t.r, {image->number, 1, 8, 1, 4}, 0x40, 0x40));
  EXPECT_TRUE(reports.contains("upd_chr - characteristic doesn't fit on image"));
  EXPECT_FALSE(upd_chr(&t.r, {9, 1, 1, 1, 1}, 0x40, 0x40));
  EXPECT_TRUE(reports.contains("upd_chr - can't find image block"));
}

// Queued messages go below the image, cut to its width, and leave the file.
TEST_F(ReportWithEngine, QueuedMessagesAreWrittenBelowTheImageAndRemoved) {
  arb* messages = la_create_fi(kProcessMessageText, ctl.sys_level);
  ASSERT_NE(messages, nullptr);
  const std::string long_text = std::string(25, 'a') + std::string(5, 'b');
  uint32_t key = 1;
  for (const std::string& text : {long_text, std::string(), std::string("last")}) {
    const std::vector<uint8_t> record = la_fitting_record(messages, key++, 0, text, {});
    ASSERT_TRUE(write_from(messages, record.data(), static_cast<uint16_t>(record.size())));
  }
  // At width 10 the 30 characters take three lines, the empty text one and "last" one. Counting
  // leaves the records in the file for the write below.
  EXPECT_EQ(rm_msg_lines(messages, 10), 5u);
  TestReport t(40);
  const uint16_t number = compile_image(t.r, 5, 10, {"image"})->number;
  ASSERT_TRUE(rm_exec_reg(&t.r, number));
  ASSERT_TRUE(rm_write_img(&t.r, number, messages, 0, nullptr));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"    image", "    aaaaaaaaaa", "    aaaaaaaaaa",
                                                          "    aaaaabbbbb", "", "    last"}));
  EXPECT_EQ(rm_msg_lines(messages, 10), 0u);
  EXPECT_TRUE(no_messages(messages));

  // The emptied file is seen empty without a read, and a message queued
  // after that is written below the next image all the same.
  ASSERT_TRUE(rm_write_img(&t.r, number, messages, 0, nullptr));
  const std::vector<uint8_t> record = la_fitting_record(messages, key, 0, "again", {});
  ASSERT_TRUE(write_from(messages, record.data(), static_cast<uint16_t>(record.size())));
  EXPECT_FALSE(no_messages(messages));
  ASSERT_TRUE(rm_write_img(&t.r, number, messages, 0, nullptr));
  EXPECT_EQ(page_of(*t.base()), (std::vector<std::string>{"    image", "    aaaaaaaaaa", "    aaaaaaaaaa",
                                                          "    aaaaabbbbb", "", "    last", "    image",
                                                          "    image", "    again"}));
  EXPECT_TRUE(no_messages(messages));
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
