// The reader of the seed sources: blocks, fields, quoting, and the errors
// of malformed text with their lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vornseed/seed_source.h"

namespace vorn::seed {
namespace {

TEST(SeedSource, ReadsHeaderAndRecordBlocks) {
  const std::string text =
      "# leading comment\n"
      "file = MESSAGE\n"
      "language = 00\n"
      "\n"
      "\n"
      "msg_no = 10\n"
      "# a comment inside a block does not split it\n"
      "text =   two words  \n"
      "\n"
      "msg_no = 20\r\n"
      "text = \"  padded \\\"q\\\" \\\\ \\x41\\x7e\"\r\n"
      "text += more\n";
  SeedSource src;
  std::vector<SeedError> errors;
  ASSERT_TRUE(parse_source("m.msg", text, src, errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(src.header.line, 2u);
  EXPECT_EQ(src.header_value("file"), "MESSAGE");
  EXPECT_EQ(src.header_value("language"), "00");
  EXPECT_EQ(src.header_value("missing"), "");
  ASSERT_EQ(src.records.size(), 2u);

  const SeedBlock& a = src.records[0];
  EXPECT_EQ(a.line, 6u);
  ASSERT_EQ(a.fields.size(), 2u);
  EXPECT_EQ(a.fields[1].name, "text");
  EXPECT_EQ(a.fields[1].value, "two words");  // blanks around an unquoted value go
  EXPECT_EQ(a.fields[1].line, 8u);

  const SeedBlock& b = src.records[1];
  ASSERT_EQ(b.fields.size(), 3u);
  EXPECT_EQ(b.fields[1].value, "  padded \"q\" \\ A~");  // quotes keep blanks; escapes resolved
  EXPECT_FALSE(b.fields[1].append);
  EXPECT_TRUE(b.fields[2].append);
  EXPECT_EQ(b.fields[2].value, "more");
}

TEST(SeedSource, NamesMayIndexAndNest) {
  SeedSource src;
  std::vector<SeedError> errors;
  ASSERT_TRUE(parse_source("a.rec", "file = APPL\ndefault.keep[2] = 1\n\nlocale.currency = $\n", src, errors));
  EXPECT_EQ(src.header.fields[1].name, "default.keep[2]");
  EXPECT_EQ(src.records[0].fields[0].name, "locale.currency");
}

TEST(SeedSource, HeaderOnlyIsAnEmptyFile) {
  SeedSource src;
  std::vector<SeedError> errors;
  ASSERT_TRUE(parse_source("u.rec", "# nobody yet\nfile = USER\n", src, errors));
  EXPECT_TRUE(src.records.empty());
}

// Each malformed source gives one error on the expected line; the blocks
// around a bad one are still read.
TEST(SeedSource, MalformedLinesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    uint32_t line;
    const char* message;
  };
  const Case cases[] = {
      {"file = X\n\nno equals sign\n", 3, "expected \"name = value\""},
      {"file = X\n\n = 5\n", 3, "a field name is missing"},
      {"file = X\n\nMsg_No = 5\n", 3, "\"Msg_No\" is not a field name"},
      {"file = X\n\ntext = \"open\n", 3, "must end with a quote"},
      {"file = X\n\ntext = \"a\"b\"\n", 3, "a quote inside a quoted text"},
      {"file = X\n\ntext = \"\\q\"\n", 3, "unknown escape \\q"},
      {"file = X\n\ntext = \"\\x4\"\n", 3, "two hexadecimal digits"},
      {"file = X\n\ntext = \"ab\\\"\n", 3, "a backslash ends the quoted text"},
      {"msg_no = 5\n", 1, "the first block must begin with \"file = "},
      {"# only a comment\n", 1, "the first block must begin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SeedSource src;
    std::vector<SeedError> errors;
    EXPECT_FALSE(parse_source("bad.msg", c.text, src, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].file, "bad.msg");
    EXPECT_EQ(errors[0].line, c.line);
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
  }
}

TEST(SeedSource, ABadBlockIsDroppedAndTheOthersKept) {
  SeedSource src;
  std::vector<SeedError> errors;
  EXPECT_FALSE(parse_source("m.msg", "file = MESSAGE\n\nmsg_no = 1\n\nmsg_no = 2\noops\n\nmsg_no = 3\n", src, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "m.msg:6: expected \"name = value\"");
  ASSERT_EQ(src.records.size(), 2u);
  EXPECT_EQ(src.records[0].fields[0].value, "1");
  EXPECT_EQ(src.records[1].fields[0].value, "3");
}

// A source whose records are read as they are built hands over the same
// blocks, and reports the same faults at the same lines, as one parsed at
// once: blocks of differing sizes one after the other (each filled in the
// place of the one before), quoting, appends, comments, CR-LF and a bad
// block among them; also behind a header longer than the piece of a
// source first read for it.
// Blocks handed by for_each_record against those of the whole text.
void expect_same_blocks(const std::vector<SeedBlock>& handed, const std::vector<SeedBlock>& parsed) {
  ASSERT_EQ(handed.size(), parsed.size());
  for (size_t b = 0; b < handed.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(handed[b].line, parsed[b].line);
    ASSERT_EQ(handed[b].fields.size(), parsed[b].fields.size());
    for (size_t f = 0; f < handed[b].fields.size(); ++f) {
      const SeedField &x = handed[b].fields[f], &y = parsed[b].fields[f];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.value, y.value);
      EXPECT_EQ(x.append, y.append);
      EXPECT_EQ(x.line, y.line);
      EXPECT_EQ(x.value_column, y.value_column);
    }
  }
}

// Writes the text (a DATA source) to a file, reads its header alone and
// then its records through for_each_record, and checks that the blocks and
// the faults found are those of the text parsed at once, which it returns.
SeedSource expect_read_later_as_at_once(const std::string& text, std::vector<SeedBlock>& handed) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("seed-source-" + std::to_string(::getpid()) + ".rec");
  std::ofstream(path, std::ios::binary) << text;
  SeedSource parsed;
  std::vector<SeedError> parse_errors;
  EXPECT_FALSE(parse_source(path.string(), text, parsed, parse_errors));
  SeedSource later;
  std::vector<SeedError> errors;
  EXPECT_TRUE(read_source(path.string(), later, errors, "DATA"));
  EXPECT_TRUE(errors.empty());  // the records' faults are found as they are read
  EXPECT_TRUE(later.records_unread);
  EXPECT_EQ(later.header_value("name"), parsed.header_value("name"));
  for_each_record(later, errors, [&](const SeedBlock& b) { handed.push_back(b); });
  std::filesystem::remove(path);
  EXPECT_EQ(errors.size(), parse_errors.size());
  for (size_t i = 0; i < errors.size() && i < parse_errors.size(); ++i) EXPECT_EQ(errors[i].text(), parse_errors[i].text());
  expect_same_blocks(handed, parsed.records);
  return parsed;
}

TEST(SeedSource, RecordsReadLaterAreThoseParsedAtOnce) {
  const std::string records =
      "field = A: 1\nfield = B: \"  two  \"\nfield += C: 3\n\n"
      "# one field\nfield = A: 2\n\n\n"
      "field = A: 3\r\nbad line\nfield = B: x\n\n"
      "field = \"quoted \\x41\"\nfield = B: \n\n"
      "field = A: 4\nfield = B: 5\nfield = C: 6\nfield = D: 7";
  for (const std::string& header : {std::string("file = DATA\nname = PART\n\n"),
                                    "file = DATA\nname = PART\nnote = " + std::string(100000, 'n') + "\n\n"}) {
    SCOPED_TRACE(header.size());
    std::vector<SeedBlock> handed;
    const SeedSource parsed = expect_read_later_as_at_once(header + records, handed);
    EXPECT_EQ(parsed.header_value("name"), "PART");
    EXPECT_EQ(parsed.records.size(), 4u);
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[1].fields[0].value, "A: 2");
    EXPECT_EQ(handed[2].fields[0].value, "quoted A");
  }

  // Another file's source is parsed whole, as before.
  SeedSource other;
  std::vector<SeedError> errors;
  ASSERT_TRUE(parse_source("m.msg", "file = MESSAGE\n\nmsg_no = 1\n", other, errors));
  EXPECT_FALSE(other.records_unread);
  size_t blocks = 0;
  for_each_record(other, errors, [&](const SeedBlock&) { ++blocks; });
  EXPECT_EQ(blocks, 1u);
}

// A source of many records is read in pieces: blocks, their lines and the
// faults found are those of the whole text, wherever a piece ends (in a
// block, on a line of blanks, between the two empty lines of a gap) and for
// a block longer than a piece.
TEST(SeedSource, RecordsReadLaterInPiecesAreThoseParsedAtOnce) {
  std::string records;
  for (int i = 0; records.size() < 5'000'000; ++i) {
    records += "field = NUMBER: " + std::to_string(i) + "\nfield = NAME: \"Customer " + std::to_string(i) + "\"\n";
    if (i % 7 == 0) records += "# a comment\n";
    if (i % 11 == 0) records += "a bad line\n";
    records += i % 5 == 0 ? "   \t\r\n" : i % 3 == 0 ? "\n\n" : "\n";
    if (i == 9000) records += "field = LONG: " + std::string(2'500'000, 'x') + "\n\n";
  }
  records += "field = LAST: 1";  // no newline at the end
  std::vector<SeedBlock> handed;
  const SeedSource parsed = expect_read_later_as_at_once("file = DATA\nname = MANY\n\n" + records, handed);
  EXPECT_GT(parsed.records.size(), 30'000u);  // a few dozen pieces
}

TEST(SeedSource, UnreadableFileIsAnError) {
  SeedSource src;
  std::vector<SeedError> errors;
  EXPECT_FALSE(read_source("/nonexistent/dir/x.msg", src, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "/nonexistent/dir/x.msg: cannot be read");
}

}  // namespace
}  // namespace vorn::seed
