// The print manager on a temporary data root: print-file names, the bytes
// of lines with their movement and overstruck attributes, reading them back
// and positioning on pages, and the end of a print file (job file, KEEP,
// SAVE of an empty file, print flag off, a write that fails).
#include "runtime/print/print_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/system_records.h"
#include "platform/process_spawn.h"
#include "runtime/print/job_file.h"
#include "support/full_disk.h"
#include "print_text_fields.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

using test::set_text;

// One line to write: its movement, text and attribute runs.
struct Line {
  uint8_t control;
  uint8_t count;
  std::string text;
  std::vector<pm_run> runs;
};

pm_run run(uint32_t attribute, uint16_t column, uint16_t length) {
  pm_run r;
  r.attribute = attribute;
  r.column = column;
  r.length = length;
  return r;
}

// One line as the reader gives it back.
struct ReadLine {
  uint8_t control = 0;
  uint8_t count = 0;
  std::string text;
  std::vector<uint32_t> attributes;  // as many as the text has characters
  uint32_t page = 0;
};

class PrintManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    use_root(root.path());
    std::memcpy(ctl.user_id, "TUS", 3);
    user_record.fill(' ');
    std::memcpy(user_record.data(), "TUS", 3);
    const std::string name = "Terry User";
    std::memcpy(user_record.data() + kUser.field("os_name").offset, name.data(), name.size());
    ctl.user_rec = user_record.data();
    pm_reset_request(&req);
  }
  void TearDown() override {
    if (req.ctl) (void)pm_close(&req);
    unsetenv("VORN_PRT_SCRIPT");
    reap_children(true);
    ctl.data_path = {};
    ctl.user_rec = nullptr;
  }

  void use_root(const std::string& path) {
    root_text = path;
    ctl.data_path = {static_cast<uint16_t>(root_text.size()), root_text.c_str()};
  }
  std::string dir() const { return root_text + "/PRINT/TUS/"; }
  std::string name() const { return std::string(req.name, 8); }
  std::string file() const { return dir() + name(); }

  // Creates a print file for the prefix and writes the lines into it.
  void write_file(const std::string& prefix, const std::vector<Line>& lines) {
    set_text(req.name, prefix);
    ASSERT_TRUE(pm_create(&req, path));
    for (const Line& l : lines) {
      std::string text = l.text;
      pm_line line;
      line.text = text.data();
      line.length = static_cast<uint16_t>(text.size());
      line.runs = l.runs.data();
      line.run_count = static_cast<uint8_t>(l.runs.size());
      line.control = l.control;
      line.count = l.count;
      ASSERT_TRUE(pm_write_line(&req, &line));
    }
  }

  // Reads one line; false at the end.
  bool read(ReadLine* out) {
    text.fill('?');
    words.fill(0xDEAD);
    pm_line line;
    line.text = text.data();
    line.attributes = words.data();
    if (!pm_read_next(&req, &line)) return false;
    *out = as_read(line);
    return true;
  }
  ReadLine as_read(const pm_line& line) const {
    ReadLine r;
    r.control = line.control;
    r.count = line.count;
    r.text.assign(line.text, line.length);
    r.attributes.assign(line.attributes, line.attributes + line.length);
    r.page = req.pages;
    return r;
  }
  // Positions on a page (line when page is 0); the line the reader is on.
  bool go_to(uint32_t page, uint32_t line_number, ReadLine* out) {
    req.pages = page;
    req.line = line_number;
    pm_line line;
    line.text = text.data();
    line.attributes = words.data();
    if (!pm_goto_page(&req, &line)) return false;
    *out = as_read(line);
    return true;
  }
  std::vector<ReadLine> read_all() {
    std::vector<ReadLine> all;
    ReadLine r;
    while (read(&r)) all.push_back(r);
    return all;
  }

  test::TempDataRoot root;
  std::string root_text;
  std::array<uint8_t, 436> user_record{};
  pm_req req{};
  char path[kPrintPathLength] = {};
  std::array<char, kPrintLineChars> text{};
  std::array<uint32_t, kPrintLineChars> words{};
};

// A new print file takes the first free name of its prefix: the request's
// name without blanks, PRTFI when blank; when every number is taken the
// prefix gives up its last character for one digit more.
TEST_F(PrintManagerTest, PrintFilesAreNamedFromThePrefixWithTheFirstFreeNumber) {
  struct Case {
    const char* prefix;
    std::vector<std::string> present;
    const char* expected;
  };
  std::vector<std::string> all_prtfi;
  for (int n = 0; n < 1000; ++n) all_prtfi.push_back("PRTFI" + std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n));
  const Case cases[] = {
      {"", {}, "PRTFI000"},
      {"", {"PRTFI000", "PRTFI001"}, "PRTFI002"},
      {"", all_prtfi, "PRTF0000"},
      {"REPORTAB", {}, "REPORTA0"},
      {"MY REP", {}, "MYREP000"},
      {"MY REP", {"MYREP000"}, "MYREP001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("prefix \"") + c.prefix + "\"");
    fs::remove_all(root_text + "/PRINT");
    fs::create_directories(dir());
    for (const std::string& n : c.present) std::ofstream(dir() + n) << "x";
    pm_reset_request(&req);
    set_text(req.name, c.prefix);
    ASSERT_TRUE(pm_create(&req, path));
    EXPECT_EQ(name(), c.expected);
    EXPECT_EQ(std::string(path, kPrintPathLength), (dir() + c.expected).append(kPrintPathLength - file().size(), ' '));
    EXPECT_EQ(std::string(req.glyph, req.glyph_length), "amw");
    EXPECT_EQ(req.pages, 0u);
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(fs::file_size(file()), 0u);
    ASSERT_TRUE(pm_close(&req));
  }
}

// A user id or a prefix that would lead out of the print directory makes
// no file anywhere; the request says why.
TEST_F(PrintManagerTest, AnUnsafeUserIdOrPrefixIsRefused) {
  struct Case {
    const char* user;
    const char* prefix;
  };
  const Case cases[] = {{"..", "REP"}, {"A/B", "REP"}, {"TUS", "../X"}, {"TUS", "A\\B"}, {"TUS", "AB\nC"}};
  test::CapturedReports reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.prefix);
    set_text(ctl.user_id, c.user);
    pm_reset_request(&req);
    set_text(req.name, c.prefix);
    EXPECT_FALSE(pm_create(&req, path));
    EXPECT_EQ(req.ctl, nullptr);
    EXPECT_NE(req.error, 0u);
  }
  EXPECT_EQ(reports.count(), std::size(cases));
  EXPECT_FALSE(fs::exists(root_text + "/PRINT"));
  EXPECT_FALSE(fs::exists(root_text + "/X000000"));

  // A blank user id (no user control) has PRINT itself.
  set_text(ctl.user_id, "");
  pm_reset_request(&req);
  ASSERT_TRUE(pm_create(&req, path));
  EXPECT_TRUE(fs::exists(root_text + "/PRINT/PRTFI000"));
}

// Bold and underline on one character: the glyph struck three times, each
// strike underlined, 11 bytes; read back as the character with both marks.
TEST_F(PrintManagerTest, ABoldUnderlinedCharacterIsElevenBytesAndReadsBack) {
  write_file("BU", {{kPrintAdvance, 0, "A", {run(kPrintBold | kPrintUnderline, 1, 1)}}});
  ASSERT_TRUE(pm_close(&req));
  EXPECT_EQ(test::file_text(file()), std::string("A\b_\bA\b_\bA\b_", 11));
  ASSERT_TRUE(pm_open(&req));
  ReadLine r;
  ASSERT_TRUE(read(&r));
  EXPECT_EQ(r.text, "A");
  EXPECT_EQ(r.attributes, std::vector<uint32_t>{kPrintBold | kPrintUnderline});
}

// Two pages: the first has no form feed, the second begins with one; a
// line of blanks writes only its movement; trailing blanks go unless a run
// reaches over them; the block glyph and the blank attribute replace the
// character. The reader gives every line back with its movement.
TEST_F(PrintManagerTest, LinesAreWrittenWithTheirMovementAndOverstrikesAndReadBack) {
  write_file("PAGES", {
                          {kPrintNewPage, 0, "", {}},
                          {kPrintAtLine, 1, "TITLE   ", {}},
                          {kPrintAdvance, 2, "      ", {}},
                          {kPrintAdvance, 1, "AB", {run(kPrintUnderline, 4, 2)}},
                          {kPrintAtLine, 3, "ignored: already beyond", {}},
                          {kPrintNewPage, 0, "XYZ", {run(kPrintBlockBits, 1, 1), run(kPrintBlankBits | kPrintBold, 2, 1)}},
                          {kPrintAdvance, 1, "end", {}},
                      });
  EXPECT_EQ(req.pages, 2u);
  ASSERT_TRUE(pm_close(&req));
  EXPECT_EQ(test::file_text(file()),
            std::string("\nTITLE\n\n\nAB  \b_ \b_ignored: already beyond\fa\bm\bw \b \b Z\nend"));

  ASSERT_TRUE(pm_open(&req));
  const std::vector<ReadLine> lines = read_all();
  EXPECT_EQ(req.error, kPrintEndOfFile);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].count, 1);
  EXPECT_EQ(lines[0].text, "TITLE");
  // The line placed where the paper already was goes on the same line.
  EXPECT_EQ(lines[1].count, 3);
  EXPECT_EQ(lines[1].text, "AB   ignored: already beyond");
  std::vector<uint32_t> underlined(lines[1].text.size(), 0);
  underlined[3] = underlined[4] = kPrintUnderline;
  EXPECT_EQ(lines[1].attributes, underlined);
  EXPECT_EQ(lines[2].control, kPrintNewPage);
  EXPECT_EQ(lines[2].page, 2u);
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[3].count, 0);
  EXPECT_EQ(lines[3].text, "  Z");
  EXPECT_EQ(lines[3].attributes, (std::vector<uint32_t>{kPrintBlockRead, kPrintBold, 0}));
  EXPECT_EQ(lines[4].count, 1);
  EXPECT_EQ(lines[4].text, "end");
  EXPECT_EQ(lines[4].page, 2u);
}

// Runs whose bits change no cell (one of the two blank or block bits, a
// colour) write the line's characters as a line without runs does, and
// blanks as far as a run reaches beyond the text; beside a run that does
// change its cells, they still write their own characters.
TEST_F(PrintManagerTest, RunsThatChangeNoCellWriteTheTextAsItIs) {
  struct Case {
    std::string text;
    std::vector<pm_run> runs;
    std::string bytes;
  };
  const Case cases[] = {
      {"ABC   ", {run(0x10, 1, 2)}, "ABC"},
      {"ABC", {run(0x2000, 2, 5)}, "ABC   "},
      {"AB", {run(0x10, 1, 1), run(0x1000 | 0x4, 4, 3)}, "AB    "},
      {"   ", {run(0x20, 2, 1)}, "  "},
      {"ABCD", {run(0x10, 1, 1), run(kPrintUnderline, 3, 1), run(0x1000, 4, 3)}, "ABC\b_D  "},
      {"AB", {run(0, 0, 4), run(0x10, 2, 0)}, "AB"},
  };
  std::vector<Line> lines;
  std::string want;
  for (const Case& c : cases) {
    lines.push_back({kPrintAdvance, 1, c.text, c.runs});
    want += "\n" + c.bytes;
  }
  write_file("RUNS", lines);
  ASSERT_TRUE(pm_close(&req));
  EXPECT_EQ(test::file_text(file()), want);
}

// Pages are found from anywhere: forward, back to an earlier page, the
// same page again; a page beyond the last is not; with page 0 a line is
// found by its number.
TEST_F(PrintManagerTest, GoingToAPageLeavesItsFirstLineAsTheLastLineRead) {
  write_file("GOTO", {
                         {kPrintNewPage, 0, "", {}},
                         {kPrintAtLine, 1, "page one", {}},
                         {kPrintAdvance, 1, "one more", {}},
                         {kPrintNewPage, 0, "", {}},
                         {kPrintAtLine, 1, "page two", {}},
                         {kPrintNewPage, 0, "", {}},
                         {kPrintAtLine, 2, "page three", {}},
                     });
  ASSERT_TRUE(pm_close(&req));
  ASSERT_TRUE(pm_open(&req));
  EXPECT_EQ(req.line, 0u);
  ReadLine r;
  struct Step {
    uint32_t page;
    uint8_t control;
    std::string next_text;  // the line after the page's first
  };
  const Step steps[] = {{2, kPrintNewPage, "page two"}, {3, kPrintNewPage, "page three"}, {1, kPrintAdvance, "one more"},
                        {3, kPrintNewPage, "page three"}, {3, kPrintNewPage, "page three"}};
  for (const Step& s : steps) {
    SCOPED_TRACE("page " + std::to_string(s.page));
    ASSERT_TRUE(go_to(s.page, 0, &r));
    EXPECT_EQ(r.control, s.control);
    EXPECT_EQ(req.pages, s.page);
    if (s.page == 1) {
      EXPECT_EQ(r.text, "page one");
    }
    ReadLine next;
    ASSERT_TRUE(read(&next));
    EXPECT_EQ(next.text, s.next_text);
  }
  EXPECT_FALSE(go_to(4, 0, &r));
  EXPECT_EQ(req.error, kPrintEndOfFile);
  // Lines count every line feed and form feed: "page two" is line 4.
  ASSERT_TRUE(go_to(0, 4, &r));
  EXPECT_EQ(r.text, "page two");
  EXPECT_EQ(req.line, 4u);
}

// A line longer than the reader holds is cut (1019 bytes as stored, 255
// characters decoded) and the next line is read whole.
TEST_F(PrintManagerTest, TheReaderCutsLinesLongerThanItHolds) {
  fs::create_directories(dir());
  std::ofstream(dir() + "LONG0000") << std::string(2000, 'x') << "\nnext";
  set_text(req.name, "LONG0000");
  ASSERT_TRUE(pm_open(&req));
  char area[kPrintLineBytes + 1];
  EXPECT_EQ(pm_read_line(req.ctl, area), kPrintLineBytes);
  EXPECT_EQ(std::string(area), std::string(kPrintLineBytes, 'x'));
  EXPECT_EQ(req.ctl->read_offset, 2000u);
  EXPECT_EQ(pm_read_line(req.ctl, nullptr), 0u);

  ASSERT_TRUE(pm_open(&req));
  ReadLine r;
  ASSERT_TRUE(read(&r));
  EXPECT_EQ(r.text, std::string(kPrintLineChars, 'x'));
  ASSERT_TRUE(read(&r));
  EXPECT_EQ(r.text, "next");
  EXPECT_FALSE(read(&r));
  EXPECT_EQ(req.error, kPrintEndOfFile);
  ASSERT_TRUE(pm_close(&req));
  EXPECT_FALSE(read(&r));
  EXPECT_EQ(req.error, kPrintNoFile);
  EXPECT_FALSE(pm_close(&req));
}

class PrintSubmitTest : public PrintManagerTest {
 protected:
  void SetUp() override {
    PrintManagerTest::SetUp();
    // A script that notes how it was called and its arguments, one a line.
    script = root.path() + "/record-script";
    record = root.path() + "/script-args";
    std::ofstream(script) << "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a; do printf '%s\\n' \"$a\"; done; } > '" << record
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("VORN_PRT_SCRIPT", script.c_str(), 1);
  }
  void fill_settings() {
    req.mode = kPrintKeep;
    req.disposition = kPrintSave;
    req.copies = 2;
    req.notify = 1;
    req.banner = 0;
    req.print = 1;
    set_text(req.form_format, "WIDE");
    set_text(req.priority, "HIGH");
    const uint8_t date[8] = {20, 26, 12, 16, 9, 5, 30, 0};
    std::memcpy(req.print_date, date, 8);
    set_text(req.printer_name, "LASER");
    set_text(req.printer_id, "LASER 2ND FLOOR");
    set_text(req.printer_queue, "office\n-copies=99\r");
    set_text(req.printer_ctl, "duplex");
    set_text(req.form_name, "DEFAULT");
    set_text(req.form_id, "A4");
    set_text(req.form_ctl, "");
  }
  std::string script, record;
};

// KEEP: the job file as the script would read it, and no script started.
// A value cannot add a line of its own: its line breaks are dropped.
TEST_F(PrintSubmitTest, KeepWritesTheJobFileAndStartsNoScript) {
  write_file("JOB", {{kPrintAtLine, 1, "a line", {}}});
  fill_settings();
  PrintHandOver where;
  ASSERT_TRUE(pm_submit(&req, &where));
  EXPECT_EQ(where.kind, PrintHandOverKind::kept);
  EXPECT_EQ(where.file, "PRINT/TUS/" + name());
  EXPECT_EQ(req.ctl, nullptr);
  EXPECT_EQ(test::file_text(file() + ".cfg"),
            "-mode=KEEP\n"
            "-disposition=SAVE\n"
            "-copies=2\n"
            "-notify=Yes\n"
            "-banner=No\n"
            "-format=WIDE\n"
            "-priority=HIGH\n"
            "-date=2026-12-16 09:05\n"
            "-user=Terry User\n"
            "-printer_name=LASER\n"
            "-printer_id=LASER 2ND FLOOR\n"
            "-printer_ctl= duplex\n"
            "-printer_queue=office-copies=99\n"
            "-form_name=DEFAULT\n"
            "-form_id=A4\n"
            "-form_ctl= \n");
  EXPECT_EQ(test::file_text(file()), "\na line");
  reap_children(true);
  EXPECT_FALSE(fs::exists(record));
}

// Other modes start the script with the job file and the print file as
// two arguments; out-of-range settings are brought back to the defaults.
TEST_F(PrintSubmitTest, TheScriptGetsTheJobFileAndThePrintFile) {
  write_file("JOB", {{kPrintAtLine, 1, "a line", {}}});
  fill_settings();
  req.mode = 9;
  req.disposition = 0;
  req.copies = 255;
  std::memset(req.print_date, 0xFF, 8);
  PrintHandOver where;
  ASSERT_TRUE(pm_submit(&req, &where));
  EXPECT_EQ(where.kind, PrintHandOverKind::to_script);
  EXPECT_EQ(where.file, "PRINT/TUS/" + name());
  EXPECT_EQ(where.script, "record-script");
  EXPECT_EQ(where.mode, kPrintHold);
  reap_children(true);
  EXPECT_EQ(test::file_text(record), script + "\n-config=" + file() + ".cfg\n" + file() + "\n");
  const std::string job = test::file_text(file() + ".cfg");
  EXPECT_NE(job.find("-mode=HOLD\n-disposition=SCRATCH\n-copies=1\n"), std::string::npos) << job;
  EXPECT_NE(job.find("\n-date=\n"), std::string::npos) << job;
}

TEST_F(PrintSubmitTest, SaveOfAnEmptyFileIsSentAsScratch) {
  write_file("EMPTY", {});
  fill_settings();
  ASSERT_TRUE(pm_submit(&req));
  EXPECT_NE(test::file_text(file() + ".cfg").find("-disposition=SCRATCH\n"), std::string::npos);
}

// Print flag off: the file goes, no job file, no script.
TEST_F(PrintSubmitTest, WithThePrintFlagOffTheFileIsDeleted) {
  write_file("NOPRINT", {{kPrintAtLine, 1, "a line", {}}});
  fill_settings();
  req.mode = kPrintSpool;
  req.print = 0;
  PrintHandOver where;
  ASSERT_TRUE(pm_submit(&req, &where));
  EXPECT_EQ(where.kind, PrintHandOverKind::deleted);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(file() + ".cfg"));
  reap_children(true);
  EXPECT_FALSE(fs::exists(record));
  // Nothing left to submit.
  EXPECT_FALSE(pm_submit(&req));
  EXPECT_EQ(req.error, kPrintSubmitNoFile);
}

// A print file that could not be written in full is not printed: it stays
// as far as it got, with no job file, the request's error word says why and
// so does a report.
TEST_F(PrintSubmitTest, APrintFileWithAWriteErrorIsKeptAndNotPrinted) {
  test::FullDisk disk(root.path() + "/full", 64 * 1024);
  use_root(disk.path());
  set_text(req.name, "FULL");
  ASSERT_TRUE(pm_create(&req, path));
  fill_settings();
  req.mode = kPrintSpool;
  test::CapturedReports reports;
  const int outcome = disk.run_here([&] {
    const std::string text(200, 'y');
    for (int i = 0; i < 2000; ++i) {
      pm_line line;
      std::string copy = text;
      line.text = copy.data();
      line.length = static_cast<uint16_t>(copy.size());
      line.control = kPrintAdvance;
      line.count = 1;
      (void)pm_write_line(&req, &line);
    }
    return pm_submit(&req) ? 1 : 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_GT(req.error, kPrintWriteError);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(file() + ".cfg"));
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_NE(reports.all()[0].text.find("kept, not printed"), std::string::npos) << reports.all()[0].text;
  reap_children(true);
  EXPECT_FALSE(fs::exists(record));
}

TEST(JobFileDate, TheDateIsSixteenCharacters) {
  const uint8_t none[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t day_only[8] = {19, 99, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t full[8] = {20, 26, 12, 16, 23, 59, 59, 99};
  EXPECT_EQ(job_date_text(none), "");
  EXPECT_EQ(job_date_text(day_only), "1999-01-02 00:00");
  EXPECT_EQ(job_date_text(full), "2026-12-16 23:59");
}

}  // namespace
}  // namespace vorn
