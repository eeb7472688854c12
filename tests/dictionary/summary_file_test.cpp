// The SUMMARY text: what the writer gives, that the parser reads it back
// as it was, and that malformed text is refused at the line at fault.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "dictionary/summary_file.h"
#include "summary_print.h"

namespace vorn::test {
namespace {

// Checks the SUMMARY text in both directions and the conversion of record images between the local
// and the portable form. The text tests take one sample block, change it or its written text, and
// expect the parser to give equal blocks back or to refuse with a fault kind and a line. The
// sample's fields fill 100 bytes end to end: 6, 3 times 5, 71 and 8. A test that shortens the
// images must also drop the keys and fields that reach past the new length.
SummaryBlock orders_block() {
  SummaryBlock b;
  b.name = "ORDERS  ";
  b.storage_kind = 1;
  b.org = 3;
  b.flag14 = '1';
  b.var_len = '0';
  b.keys = {{"ORDER NO              ", '+', 0, 21, {{"ORDER NO              ", '+', 1, 0, 6, 1}}},
            {"STAMP                 ", '-', 1, 17,
             {{"STAMP                 ", '+', 5, 92, 4, 8}, {"STAMP                 ", '-', 6, 96, 4, 8}}}};
  b.fields = {{"ORDER NO              ", 1, 1, 0, 6},
              {"LINES                 ", 3, 8, 6, 5},
              {"NOTE                  ", 1, 1, 21, 71},
              {"STAMP                 ", 1, 7, 92, 8}};
  b.initial.assign(100, ' ');
  b.null_image.assign(100, 0xFF);
  b.initial[99] = 0x0C;
  return b;
}

TEST(SummaryText, TheWriterLaysABlockOutLineByLine) {
  SummaryBlock b = orders_block();
  b.keys.resize(1);
  b.fields.resize(1);
  // The 6 in the FILE line below is the size of the images, and the two 1s that end the line count
  // the keys and the fields left after the cuts above.
  b.initial.assign(6, 'A');
  b.null_image = {0, 1, 0xAB, 0xFF, 0x20, 0x7F};
  EXPECT_EQ(summary_header() + write_summary_block(b),
            "1\n"
            "FILE:  ORDERS   1 3 1 6 0 1 1\n"
            "KEY:  ORDER NO               + 0 21 1\n"
            "SEGMENT:  ORDER NO               + 1 0 6 1\n"
            "ORDER NO               1 1 0 6\n"
            "414141414141\n"
            "0001ABFF207F\n");
}

TEST(SummaryText, ParseOfWriteGivesTheBlocksBack) {
  SummaryBlock second = orders_block();
  second.name = "CODES   ";
  second.org = 2;
  second.keys.clear();
  second.fields.resize(2);
  second.initial.assign(40, 'x');  // exactly one image line
  second.null_image.assign(40, 0);
  const std::vector<SummaryBlock> blocks{orders_block(), second, orders_block()};
  std::string text = summary_header();
  for (const auto& b : blocks) text += write_summary_block(b);

  // A record of 100 bytes gives image lines of 40, 40 and 20 bytes.
  const std::string last_field = "STAMP                  1 7 92 8\n";
  // The position is the first digit of the first block's images. 40 bytes take 80 digits and a
  // newline, so the second line starts at 81 and the third at 162; the 20 bytes left take 40
  // digits.
  const size_t image_at = text.find(last_field) + last_field.size();
  EXPECT_EQ(text.find('\n', image_at), image_at + 80);
  EXPECT_EQ(text.find('\n', image_at + 81), image_at + 81 + 80);
  EXPECT_EQ(text.find('\n', image_at + 162), image_at + 162 + 40);

  std::vector<SummaryBlock> read;
  SummaryError error;
  ASSERT_TRUE(parse_summary(text, &read, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(read, blocks);
  // Lower-case digits are still hexadecimal.
  std::string lower = text;
  // The last match is the end of the third block's initial image, whose byte 99 is 0x0C. The null
  // image after it is all FF and cannot match.
  const size_t last_image = lower.rfind("0C\n");
  lower.replace(last_image, 2, "0c");
  ASSERT_TRUE(parse_summary(lower, &read, &error)) << error.what;
  EXPECT_EQ(read, blocks);
}

// Every line is written whole, whatever bytes the block holds: an order
// the format does not define reaches the text and is refused at its own
// line, and the lines after it stay lines of their own.
TEST(SummaryText, OrdersRoundTripAndAnUndefinedOneIsRefusedAtItsLine) {
  SummaryBlock b = orders_block();
  // A blank is a defined order for a key and for a segment, and must survive although blanks also
  // separate the values.
  b.keys[0].order = ' ';
  b.keys[1].segments[1].order = ' ';
  std::vector<SummaryBlock> read;
  SummaryError error;
  ASSERT_TRUE(parse_summary(summary_header() + write_summary_block(b), &read, &error)) << error.what;
  EXPECT_EQ(read, std::vector<SummaryBlock>{b});

  const struct {
    const char* what;
    bool in_segment;
    char order;
    SummaryFault fault;
    size_t line;
  } cases[] = {
      {"key NUL", false, '\0', SummaryFault::key, 5},
      {"segment NUL", true, '\0', SummaryFault::segment, 7},
      {"key newline", false, '\n', SummaryFault::key, 5},
      {"segment letter", true, 'a', SummaryFault::segment, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SummaryBlock bad = orders_block();
    if (c.in_segment)
      bad.keys[1].segments[1].order = c.order;
    else
      bad.keys[1].order = c.order;
    const std::string text = summary_header() + write_summary_block(bad);
    // The order is added to a std::string as a single char, which keeps a NUL; inside a C string
    // it would end the text there.
    const std::string line = c.in_segment ? std::string("SEGMENT:  STAMP                  ") + c.order + " 6 96 4 8\n"
                                          : std::string("KEY:  STAMP                  ") + c.order + " 1 17 2\n";
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_FALSE(parse_summary(text, &read, &error));
    EXPECT_EQ(error.fault, c.fault) << error.what;
    EXPECT_EQ(error.line, c.line) << error.what;
  }
}

// Refuses the broken texts, then parses the unchanged good text, which shows that the refusals
// come from the changes and not from the sample itself.
TEST(SummaryText, MalformedTextIsRefusedAtItsLine) {
  SummaryBlock b = orders_block();
  b.keys.resize(1);
  b.fields.resize(1);
  b.initial.assign(6, 'A');
  b.null_image.assign(6, 'B');
  const std::string good = "1\n" + write_summary_block(b);
  // Lines: 1 header, 2 FILE, 3 KEY, 4 SEGMENT, 5 field, 6 and 7 images.
  const auto replace_line = [&](int n, const std::string& with) {
    std::string t = good;
    size_t at = 0;
    for (int i = 1; i < n; ++i) at = t.find('\n', at) + 1;
    t.replace(at, t.find('\n', at) - at, with);
    return t;
  };
  const struct {
    const char* what;
    std::string text;
    SummaryFault fault;
    size_t line;
  } cases[] = {
      {"empty", "", SummaryFault::header, 1},
      {"header 2", "2\n", SummaryFault::header, 1},
      {"header with blanks", " 1\n", SummaryFault::header, 1},
      {"no newline at the end", good.substr(0, good.size() - 1), SummaryFault::image, 7},
      {"block cut after FILE", good.substr(0, good.find("KEY:")), SummaryFault::key, 3},
      {"image cut", good.substr(0, good.find("424242")), SummaryFault::image, 7},
      {"wrong prefix", replace_line(2, "FILES: ORDERS   1 3 1 6 0 1 1"), SummaryFault::file, 2},
      {"short name", replace_line(2, "FILE:  ORD"), SummaryFault::file, 2},
      {"name leaves its place", replace_line(2, "FILE:  ../x     1 3 1 6 0 1 1"), SummaryFault::file, 2},
      {"name with a slash", replace_line(2, "FILE:  a/b      1 3 1 6 0 1 1"), SummaryFault::file, 2},
      {"blank name", replace_line(2, "FILE:           1 3 1 6 0 1 1"), SummaryFault::file, 2},
      {"storage kind 3", replace_line(2, "FILE:  ORDERS   3 3 1 6 0 1 1"), SummaryFault::file, 2},
      {"blank flag", replace_line(2, "FILE:  ORDERS   1 3   6 0 1 1"), SummaryFault::file, 2},
      {"record length 0", replace_line(2, "FILE:  ORDERS   1 3 1 0 0 1 1"), SummaryFault::file, 2},
      {"negative record length", replace_line(2, "FILE:  ORDERS   1 3 1 -6 0 1 1"), SummaryFault::file, 2},
      {"huge record length", replace_line(2, "FILE:  ORDERS   1 3 1 99999999999 0 1 1"), SummaryFault::file, 2},
      {"18 keys", replace_line(2, "FILE:  ORDERS   1 3 1 6 0 18 1"), SummaryFault::file, 2},
      {"two blanks", replace_line(2, "FILE:  ORDERS   1  3 1 6 0 1 1"), SummaryFault::file, 2},
      {"trailing text", replace_line(2, "FILE:  ORDERS   1 3 1 6 0 1 1 9"), SummaryFault::file, 2},
      {"missing value", replace_line(2, "FILE:  ORDERS   1 3 1 6 0 1"), SummaryFault::file, 2},
      {"key number 17", replace_line(3, "KEY:  ORDER NO               + 17 21 1"), SummaryFault::key, 3},
      {"no segments", replace_line(3, "KEY:  ORDER NO               + 0 21 0"), SummaryFault::key, 3},
      {"key short", replace_line(3, "KEY:  ORDER NO"), SummaryFault::key, 3},
      {"key order NUL", replace_line(3, std::string("KEY:  ORDER NO               \0 0 21 1", 37)), SummaryFault::key, 3},
      {"key order a letter", replace_line(3, "KEY:  ORDER NO               A 0 21 1"), SummaryFault::key, 3},
      {"segment order NUL", replace_line(4, std::string("SEGMENT:  ORDER NO               \0 1 0 6 1", 43)),
       SummaryFault::segment, 4},
      {"segment order 0xFF", replace_line(4, "SEGMENT:  ORDER NO               \xFF 1 0 6 1"), SummaryFault::segment, 4},
      {"segment beyond the record", replace_line(4, "SEGMENT:  ORDER NO               + 1 2 6 1"),
       SummaryFault::segment, 4},
      {"segment type 2", replace_line(4, "SEGMENT:  ORDER NO               + 1 0 6 2"), SummaryFault::segment, 4},
      {"segment as a field line", replace_line(4, "ORDER NO               1 1 0 6"), SummaryFault::segment, 4},
      {"field beyond the record", replace_line(5, "ORDER NO               2 1 0 6"), SummaryFault::field, 5},
      {"field count overflow", replace_line(5, "ORDER NO               65535 1 0 65535"), SummaryFault::field, 5},
      {"field not a number", replace_line(5, "ORDER NO               1 x 0 6"), SummaryFault::field, 5},
      {"image line too long", replace_line(6, "41414141414141"), SummaryFault::image, 6},
      {"image not hex", replace_line(7, "4242424242GG"), SummaryFault::image, 7},
      {"image with a sign", replace_line(7, "42424242+242"), SummaryFault::image, 7},
      {"a second block cut", good + "FILE:  ORDERS   1 3 1 6 0 1 1\n", SummaryFault::key, 9},
      {"text after the last block", good + "junk\n", SummaryFault::file, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SummaryBlock> blocks;
    SummaryError error;
    EXPECT_FALSE(parse_summary(c.text, &blocks, &error));
    EXPECT_EQ(error.fault, c.fault) << error.what;
    EXPECT_EQ(error.line, c.line) << error.what;
    EXPECT_FALSE(error.what.empty());
  }
  std::vector<SummaryBlock> blocks;
  SummaryError error;
  EXPECT_TRUE(parse_summary(good, &blocks, &error)) << error.what;
  // The vector still holds the good block from the parse above, so finding it empty afterwards
  // shows that the parser replaces its content rather than appending.
  EXPECT_TRUE(parse_summary("1\n", &blocks, &error)) << "a header alone: no files";
  EXPECT_TRUE(blocks.empty());
}

TEST(SummaryText, ImagesCarryBinaryFieldsBigEndianAndPackedSignsCAndD) {
  // Sign nibbles in force other than C and D: positive A, negative B.
  PackedConst saved[6];
  // These constants are shared with the rest of the test program, so they are put back at the end.
  // The checks between are EXPECT, which continue after a failure and so reach the restore.
  std::memcpy(saved, ctl.pd_consts, sizeof saved);
  ctl.pd_consts[kOne].digits[7] = 0x1A;
  ctl.pd_consts[kMinusOne].digits[7] = 0x1B;
  // A 2-byte and a 4-byte binary, an 8-byte binary date, two packed
  // occurrences (negative, positive) and a type-12 value.
  const std::vector<SummaryField> fields{{"B2", 1, 5, 0, 2},  {"B4", 1, 5, 2, 4},  {"D8", 1, 7, 6, 8},
                                         {"P", 2, 8, 14, 2},  {"T12", 1, 12, 18, 9}, {"A", 1, 1, 27, 2}};
  // D8 is swapped as two 4-byte words, not as one of 8: 11 12 13 14 21 22 23 24 becomes 14 13 12
  // 11 24 23 22 21. In P the digits stay and the signs change, 2B to 2D and 4A to 4C. T12 has its
  // sign in the eighth of 9 bytes; the last stays 2.
  std::vector<uint8_t> image{0x05, 0x00, 0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
                             0x01, 0x2B, 0x03, 0x4A, 0, 0, 0, 0, 0, 0, 0, 0x5B, 2, 'a', 'b'};
  const std::vector<uint8_t> local = image;
  summary_image_to_portable(image.data(), image.size(), fields);
  const std::vector<uint8_t> portable{0x00, 0x05, 0x04, 0x03, 0x02, 0x01, 0x14, 0x13, 0x12, 0x11, 0x24, 0x23,
                                      0x22, 0x21, 0x01, 0x2D, 0x03, 0x4C, 0, 0, 0, 0, 0, 0, 0, 0x5D, 2, 'a', 'b'};
  EXPECT_EQ(image, portable);
  // The way back depends on the same constants: D must become B and C must become A again.
  summary_image_from_portable(image.data(), image.size(), fields);
  EXPECT_EQ(image, local);
  // A field that does not fit the image is left alone.
  std::vector<uint8_t> short_image{1, 2, 3};
  summary_image_to_portable(short_image.data(), short_image.size(), {{"B4", 1, 5, 0, 4}});
  EXPECT_EQ(short_image, (std::vector<uint8_t>{1, 2, 3}));
  std::memcpy(ctl.pd_consts, saved, sizeof saved);
}

}  // namespace
}  // namespace vorn::test
