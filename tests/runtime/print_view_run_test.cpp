// The print view's routines called by CALL from compiled statements, on a
// print file of the user's own: RT_PRINT_SETUP, RT_POPULATE_PRINT filling a
// memory display file with a page, RT_SCAN_PRINT finding a text (a blank
// and an underscore counting as equal) and showing its page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "files/front/record_access.h"
#include "interpreter/internal_functions.h"
#include "interpreter/file_run_fixture.h"
#include "runtime/print/print_view.h"
#include "runtime/print/print_view_lines.h"
#include "support/internal_function_guard.h"

namespace vorn::test {
namespace {

// The print file: three pages; page 1 with two blank lines and a text with
// an underscore, page 3 the same text with a blank.
const std::string kPrintFile =
    "\nTitle line\n\n\nAfter two blanks\nMY_CUSTOMER list"
    "\fSecond page\nfind me here"
    "\fThird page\nMY CUSTOMER again";

class PrintViewRun : public FileRun {
  // SetUp registers CALL routines; the table is put back after the test.
  const test::SavedInternalFunctions saved_routines_;

 public:
  void SetUp() override {
    FileRun::SetUp();
    std::vector<std::vector<uint8_t>> stored;
    ASSERT_TRUE(read_design_file("TST", "01", fd_file, stored));
    std::vector<LayoutRecord> files;
    for (auto& bytes : stored) files.emplace_back(kFile, std::move(bytes));
    files.push_back(data_file("PRTVIEW", kView, 1).set("rec_len", kPrintView.size));
    files.push_back(data_file("PRTDSPL", kDisplay, 3, 2)
                        .set("rec_len", kPrintDisplayLine.size)
                        .set("key_count", 1)
                        .set("key_elements", 0, 951)
                        .set("key_segs", 0, 1));
    files.push_back(data_file("SHORTDSP", kShort, 2, 2));  // records of 100 bytes
    files.push_back(data_file("PRTLINES", kLines, 3, 2)
                        .set("rec_len", kPrintViewLine.size)
                        .set("key_count", 1)
                        .set("key_elements", 0, 961)
                        .set("key_segs", 0, 1));
    ASSERT_TRUE(write_design_file("TST", "01", fd_file, files));
    stored.clear();
    ASSERT_TRUE(read_design_file("TST", "01", fd_element, stored));
    std::vector<LayoutRecord> elements;
    for (auto& bytes : stored) elements.emplace_back(kElement, std::move(bytes));
    elements.push_back(data_field("PV PAGE", "PRTVIEW", kView, 5, 0, 4, 941));
    elements.push_back(data_field("PV NAME", "PRTVIEW", kView, 1, 10, 8, 942));
    // The one key of a file: a unique ascending number.
    const auto unique_key = [](LayoutRecord r) {
      return r.set("key_kind", 0).set("key_no", 0).byte("dups", '0').byte("order", '+').set("fld_no", 1);
    };
    elements.push_back(unique_key(data_field("DSP LINE", "PRTDSPL", kDisplay, 5, 0, 2, 951)));
    elements.push_back(unique_key(data_field("LN NUMBER", "PRTLINES", kLines, 5, 0, 4, 961)));
    ASSERT_TRUE(write_design_file("TST", "01", fd_element, elements));

    std::memcpy(ctl.user_id, "TUS", 3);
    data_root = root.path();
    const std::string dir = data_root + "/PRINT/TUS";
    std::filesystem::create_directories(dir);
    print_file = dir + "/VIEW0000";
    std::ofstream(print_file, std::ios::binary) << kPrintFile;

    const auto pass = [](uint8_t ep, uint32_t n, const char* line) { return Stmt::shown(ep, n, line); };
    constexpr const char* kPassView = "      PASS     TST PRTVIEW                    RECORD           SHARE? Y";
    constexpr const char* kPassDisplay = "      PASS     TST PRTDSPL                    FILE             SHARE? Y";
    add({file_stmt(1, 100, kVerbCreate, "PRTDSPL", {'1', 0}), pass(1, 200, kPassView),
         pass(1, 300, "      CALL         ,RT_PRINT_SETUP            RESIDENT? N  END? N  FAIL 1"),
         pass(2, 100, kPassView), pass(2, 200, kPassDisplay),
         pass(2, 300, "      CALL         ,RT_POPULATE_PRINT         RESIDENT? N  END? N  FAIL 1"),
         pass(3, 100, kPassView), pass(3, 200, kPassDisplay),
         pass(3, 300, "      CALL         ,RT_SCAN_PRINT             RESIDENT? N  END? N  FAIL 1"),
         file_stmt(4, 100, kVerbCreate, "SHORTDSP", {'1', 0}), pass(4, 200, kPassView),
         pass(4, 300, "      PASS     TST SHORTDSP                   FILE             SHARE? Y"),
         pass(4, 400, "      CALL         ,RT_POPULATE_PRINT         RESIDENT? N  END? N  FAIL 1"),
         file_stmt(5, 100, kVerbCreate, "PRTLINES", {'1', 0}), pass(5, 200, kPassView),
         pass(5, 300, "      PASS     TST PRTLINES                   FILE             SHARE? Y"),
         pass(5, 400, "      CALL         ,RT_PRINT_LINES            RESIDENT? N  END? N  FAIL 1")});
    ASSERT_TRUE(compile()) << code();
    start_process();
    register_print_view_functions();
    record = field("PV PAGE");
    std::memcpy(record + kPrintView.field("name").offset, "VIEW0000", 8);
    ASSERT_EQ(run(1), kJumpNormal);
    ASSERT_EQ(process.call_result, 1u);
  }

  void TearDown() override {
    // The routines go out of the table again, as the tests after this one
    // expect it.
    for (const char* name : {"RT_PRINT_SETUP", "RT_POPULATE_PRINT", "RT_SCAN_PRINT", "RT_PRINT_LINES"})
      ii_set_internal_function(name, nullptr);
    FileRun::TearDown();
  }

  // The print-view record's fields.
  uint32_t word(const char* name) const { return get_u32(record, kPrintView.field(name).offset); }
  uint16_t half(const char* name) const { return get_u16(record, kPrintView.field(name).offset); }
  void set_half(const char* name, uint16_t value) { put_u16(record, kPrintView.field(name).offset, value); }
  void set_search(const std::string& text) {
    const auto f = kPrintView.field("search");
    std::memset(record + f.offset, ' ', f.length);
    std::memcpy(record + f.offset, text.data(), text.size());
  }

  // The display file's lines as "number:text" (trailing blanks cut), and
  // the attribute words of one line.
  std::vector<std::string> shown() {
    std::vector<std::string> lines;
    arb* display = FileControl(control_area("PRTDSPL")).main();
    EXPECT_NE(display, nullptr);
    if (!display || !start_at(display, 0, nullptr, 0)) return lines;
    std::vector<uint8_t> r(kPrintDisplayLine.size);
    uint16_t length = 0;
    const auto text = kPrintDisplayLine.field("text");
    while (read_next_into(display, r.data(), static_cast<uint16_t>(r.size()), &length)) {
      std::string t(reinterpret_cast<const char*>(r.data()) + text.offset, text.length);
      t.erase(t.find_last_not_of(' ') + 1);
      lines.push_back(std::to_string(get_u16(r.data(), 0)) + ":" + t);
    }
    return lines;
  }
  uint8_t* control_area(const char* file) {
    const std::array<uint8_t, kCfi.size> compiled_file = cfi("TST", file);
    return process.em->tables.slots[get_u32(compiled_file.data(), kCfi.field("control_ref").offset)];
  }

  // Shows a page (returns the CALL's result).
  uint32_t populate(uint32_t page) {
    put_u32(record, kPrintView.field("page").offset, page);
    EXPECT_EQ(run(2), kJumpNormal);
    return process.call_result;
  }
  uint32_t scan(const std::string& text, uint16_t start_line = 0, uint16_t start_position = 0) {
    set_search(text);
    set_half("start_line", start_line);
    set_half("start_position", start_position);
    EXPECT_EQ(run(3), kJumpNormal);
    return process.call_result;
  }

  static constexpr uint32_t kView = 51, kDisplay = 52, kShort = 53, kLines = 54;
  std::string data_root;
  std::string print_file;
  uint8_t* record = nullptr;
};

// Without a parent's report the record's own print file is viewed from its
// first page; each page fills the display, line feeds beyond the first as
// blank lines, a form feed ending the page.
TEST_F(PrintViewRun, PagesFillTheDisplayWithTheirLines) {
  EXPECT_EQ(word("page"), 1u);
  EXPECT_EQ(word("reader"), 0u);
  EXPECT_EQ(populate(1), 1u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"1:Title line", "2:", "3:", "4:After two blanks", "5:MY_CUSTOMER list"}));
  EXPECT_EQ(half("lines"), 5u);
  EXPECT_EQ(populate(3), 1u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"1:Third page", "2:MY CUSTOMER again"}));
  EXPECT_EQ(populate(2), 1u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"1:Second page", "2:find me here"}));
  // A page that is not there leaves the display empty.
  EXPECT_EQ(populate(4), 1u);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(half("lines"), 0u);
}

// The lines file of a preview is filled from the print file as far as it
// is read: the first read brings page 1 alone, so a page changed on disk
// after it is read as it stands when the reading reaches it; the lines are
// numbered on across pages. Binding again empties the file first.
TEST_F(PrintViewRun, TheLinesFileIsFilledFromThePrintFileAsItIsRead) {
  arb* lines = nullptr;
  // Reads the lines file from its start, `count` lines at most.
  auto walk = [&](size_t count) {
    std::vector<std::string> out;
    std::vector<uint8_t> r(kPrintViewLine.size);
    uint16_t length = 0;
    if (!start_at(lines, 0, nullptr, 0)) return out;
    const auto text = kPrintViewLine.field("text");
    while (out.size() < count && read_next_into(lines, r.data(), static_cast<uint16_t>(r.size()), &length)) {
      std::string t(reinterpret_cast<const char*>(r.data()) + text.offset, text.length);
      t.erase(t.find_last_not_of(' ') + 1);
      out.push_back(std::to_string(get_u32(r.data(), 0)) + ":" + t);
    }
    return out;
  };
  const std::vector<std::string> page_one{"1:Title line", "2:", "3:", "4:After two blanks", "5:MY_CUSTOMER list"};
  ASSERT_EQ(run(5), kJumpNormal);
  ASSERT_EQ(process.call_result, 1u);
  lines = FileControl(control_area("PRTLINES")).main();
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(walk(1), (std::vector<std::string>{"1:Title line"}));
  std::string changed = kPrintFile;
  changed.replace(changed.find("Second page"), 11, "Changed page");
  std::ofstream(print_file, std::ios::binary | std::ios::trunc) << changed;
  std::vector<std::string> all = page_one;
  for (const char* line : {"6:Changed page", "7:find me here", "8:Third page", "9:MY CUSTOMER again"}) all.push_back(line);
  EXPECT_EQ(walk(100), all);

  std::ofstream(print_file, std::ios::binary | std::ios::trunc) << kPrintFile;
  ASSERT_EQ(run(5), kJumpNormal);
  all[5] = "6:Second page";
  EXPECT_EQ(walk(100), all) << "the lines of the print file once, as it is now";

  // A page of no lines (two form feeds in a row) adds none, and the pages
  // after it follow.
  std::string blank_page = kPrintFile;
  blank_page.replace(blank_page.find("\fThird page"), 1, "\f\f");
  std::ofstream(print_file, std::ios::binary | std::ios::trunc) << blank_page;
  ASSERT_EQ(run(5), kJumpNormal);
  EXPECT_EQ(walk(100), all) << "the pages after a blank one";
}

// A display file whose records cannot hold a display line is refused, and
// said so.
TEST_F(PrintViewRun, ADisplayFileOfShortRecordsIsRefused) {
  EXPECT_EQ(run(4), kJumpNormal);
  EXPECT_EQ(process.call_result, 0u);
  EXPECT_TRUE(reported("display records of 100 bytes cannot hold a line of 1280"));
}

// A blank in the search text finds an underscore and the other way round;
// the next search starts where the caller moves the start on to; a text
// that is not there, or no search asked, answers 0.
TEST_F(PrintViewRun, SearchesFindTheTextAndShowItsPage) {
  EXPECT_EQ(scan("MY CUSTOMER"), 1u);
  EXPECT_EQ(word("page"), 1u);
  EXPECT_EQ(half("found_line"), 5u);
  EXPECT_EQ(half("found_column"), 1u);
  EXPECT_EQ(shown().size(), 5u);

  EXPECT_EQ(scan("MY CUSTOMER", 5, 1), 1u);
  EXPECT_EQ(word("page"), 3u);
  EXPECT_EQ(half("found_line"), 2u);
  EXPECT_EQ(half("found_column"), 1u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"1:Third page", "2:MY CUSTOMER again"}));

  put_u32(record, kPrintView.field("page").offset, 1);
  EXPECT_EQ(scan("me_here"), 1u);
  EXPECT_EQ(word("page"), 2u);
  EXPECT_EQ(half("found_line"), 2u);
  EXPECT_EQ(half("found_column"), 6u);

  // Case counts; a match never runs over the end of a line.
  put_u32(record, kPrintView.field("page").offset, 1);
  for (const char* missing : {"my customer", "list Second", "again and"}) {
    EXPECT_EQ(scan(missing), 0u) << missing;
    EXPECT_EQ(half("found_line"), 0u) << missing;
    EXPECT_EQ(half("found_column"), 0u) << missing;
    EXPECT_EQ(word("page"), 1u) << missing;
  }
  record[kPrintView.field("no_search").offset] = '1';
  EXPECT_EQ(scan("Title"), 0u);
}

}  // namespace
}  // namespace vorn::test

