/*
 * Checks the text helpers, the 60-byte blank test and the look-up of run parameters by comparing
 * return values and buffer contents with literal expectations. Texts are passed with explicit
 * lengths in most calls, so several cases use lengths shorter than the text or bytes that would
 * end a C string. Tests that involve engine state call test::fresh_engine() first; the others need
 * only local buffers. Tables of cases print the failing input, so a mismatch can be traced to its
 * row.
 */
#include "core/text_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/control_block.h"
#include "interpreter/runtime_params.h"
#include "support/test_env.h"

namespace vorn {
namespace {

TEST(TextUtils, TrimAllFind) {
  EXPECT_EQ(ut_trim_len("AB  ", 4), 2);
  EXPECT_EQ(ut_trim_len("    ", 4), 0);
  EXPECT_EQ(ut_trim_len(" A", 2), 2);
  EXPECT_TRUE(ut_all_chr("***", '*', 3));
  EXPECT_TRUE(ut_all_chr("", '*', 0));
  EXPECT_FALSE(ut_all_chr("**x", '*', 3));
  const char* s = "ABCABC";
  EXPECT_EQ(ut_find_chr(s, 'C', 6), s + 2);
  // The limit counts characters looked at: 2 covers indexes 0 and 1, so the C at index 2 is out of
  // reach.
  EXPECT_EQ(ut_find_chr(s, 'C', 2), nullptr);
}

// A single other character at every place of texts of every length up to
// past two words: each is seen, the trim ends just after it; so it does
// when every character before it is another one too (the last of several
// in a word is the one that counts).
TEST(TextUtils, TrimAndAllSeeEveryPlaceOfLongTexts) {
  for (int length = 0; length <= 20; ++length) {
    const std::string blanks(static_cast<size_t>(length), ' ');
    EXPECT_EQ(ut_trim_len(blanks.c_str(), length), 0) << length;
    EXPECT_TRUE(ut_all_chr(blanks.c_str(), ' ', length)) << length;
    for (int at = 0; at < length; ++at) {
      // The zero byte proves that the length, not a terminator, ends the scan. 0xA0 is a blank
      // (0x20) with the top bit set, so a comparison that dropped that bit would miss it.
      for (const char other : {'x', '\0', static_cast<char>(0xA0)}) {
        std::string text = blanks;
        text[static_cast<size_t>(at)] = other;
        EXPECT_EQ(ut_trim_len(text.data(), length), at + 1) << length << " " << at;
        EXPECT_FALSE(ut_all_chr(text.data(), ' ', length)) << length << " " << at;
        std::fill_n(text.begin(), at, 'y');
        EXPECT_EQ(ut_trim_len(text.data(), length), at + 1) << length << " " << at << " after others";
      }
    }
  }
}

TEST(TextUtils, CopyPad) {
  char f[6] = "#####";
  ut_cpy_pad(f, "AB", 5);
  EXPECT_EQ(std::string(f, 5), "AB   ");
  char g[4] = "###";
  ut_cpy_pad(g, "ABCDE", 3);  // no terminator within the width
  EXPECT_EQ(std::string(g, 3), "ABC");
}

TEST(TextUtils, Center) {
  struct Case {
    int width;
    std::string text;
    std::string expect;
  } cases[] = {
      {10, "ABC  ", "...ABC...."},
      {10, "ABCD", "...ABCD..."},
      {3, "ABC", "ABC"},
      {4, "ABCDEFGH", "ABCD"},  // longer than the field: cut, nothing written outside
      {5, "     ", "....."},
  };
  for (const Case& c : cases) {
    std::string buf(c.width + 4, '#');  // guard bytes on both sides
    std::string field(c.width, '.');
    buf.replace(2, c.width, field);
    // Only the trimmed text is written and the dots around it survive. "ABC  " counts as 3
    // characters, leaving 7 of 10: 3 go left and the odd one goes right, making 4. An all-blank
    // text trims to nothing and leaves the field as it was.
    ut_center(buf.data() + 2, c.width, c.text.data(), static_cast<int>(c.text.size()));
    EXPECT_EQ(buf.substr(2, c.width), c.expect) << c.text;
    EXPECT_EQ(buf.substr(0, 2) + buf.substr(2 + c.width), "####") << c.text;
  }
}

TEST(TextUtils, CopyCase) {
  test::fresh_engine();
  test::CapturedReports reports;
  char d[8];
  EXPECT_EQ(cpy_case('C', d, 8, "HELLO", 5), 5);
  EXPECT_EQ(std::string(d, 5), "Hello");
  // The result is the number of characters copied, held to the target size: 3 of the 5 fit.
  EXPECT_EQ(cpy_case('L', d, 3, "HELLO", 5), 3);
  EXPECT_EQ(std::string(d, 3), "hel");
  EXPECT_EQ(cpy_case('U', d, 8, "HeLlO", 5), 5);
  EXPECT_EQ(std::string(d, 5), "HeLlO");
  std::string before(d, 8);
  // An unknown conversion letter returns 0, leaves the target unchanged and gives the single
  // report checked below; the valid calls before it must add none.
  EXPECT_EQ(cpy_case('X', d, 8, "abc", 3), 0);
  EXPECT_EQ(std::string(d, 8), before);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cpy_case() - bad cnv type"});
}

TEST(TextUtils, Atoi4) {
  // Blank input answers -1, which keeps it apart from a real zero. Leading blanks are skipped, the
  // first non-digit ends the number, and leading zeros do not make it octal.
  EXPECT_EQ(ut_atoi4("    "), -1);
  EXPECT_EQ(ut_atoi4(" 12A"), 12);
  EXPECT_EQ(ut_atoi4("0042"), 42);
}

TEST(TextUtils, HexDump) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  const char data[] = "ABCDEFGHIJKLMNOP\x01Z";
  // 18 is 16 letters, the byte 01 and Z, without the literal's terminator, so the dump needs a
  // second, partly filled row. Its offset 10 is hexadecimal.
  ut_hex_dump("rec", data, 18, out);
  // The stream must be closed before buf and len are read, since open_memstream sets them on flush
  // or close. The buffer then belongs to the test, which frees it.
  std::fclose(out);
  const std::string expect =
      "rec:\n"
      "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
      "     0   41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
      "    10   01 5a                                           .Z              \n";
  EXPECT_EQ(std::string(buf, len), expect);
  std::free(buf);
}

TEST(TextUtils, RectSplit) {
  RectSplit r{};
  ASSERT_TRUE(ut_rect_split({{5, 5}, {10, 10}}, {{1, 1}, {20, 20}}, &r));
  EXPECT_EQ(r.count, 4u);
  // Entry 0 is the intersection and is not in count, hence 5 rows for a count of 4. Both corners
  // are inclusive, and the pieces cover the second rectangle without overlap: 36 + 80 + 200 + 24 +
  // 60 = 400 cells, which is 20 by 20.
  const int expect[5][4] = {{5, 5, 10, 10}, {1, 1, 4, 20}, {11, 1, 20, 20}, {5, 1, 10, 4}, {5, 11, 10, 20}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r.starts[i].a, expect[i][0]) << i;
    EXPECT_EQ(r.starts[i].b, expect[i][1]) << i;
    EXPECT_EQ(r.ends[i].a, expect[i][2]) << i;
    EXPECT_EQ(r.ends[i].b, expect[i][3]) << i;
  }
  // Q inside P: only the intersection.
  ASSERT_TRUE(ut_rect_split({{1, 1}, {20, 20}}, {{5, 5}, {6, 6}}, &r));
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(r.starts[0].a, 5);
  // Overlap on one side only.
  ASSERT_TRUE(ut_rect_split({{5, 5}, {10, 10}}, {{8, 1}, {12, 6}}, &r));
  // Pieces are packed without gaps: nothing lies below a = 5, so the part from a = 11 moves up to
  // entry 1, and the part ending at b = 4 follows as entry 2.
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.starts[1].a, 11);
  EXPECT_EQ(r.ends[2].b, 4);
  // Apart, and touching corners.
  EXPECT_FALSE(ut_rect_split({{5, 5}, {10, 10}}, {{11, 1}, {20, 20}}, &r));
  EXPECT_FALSE(ut_rect_split({{5, 5}, {10, 10}}, {{1, 11}, {4, 20}}, &r));
  EXPECT_TRUE(ut_rect_split({{5, 5}, {10, 10}}, {{10, 10}, {12, 12}}, &r));
}

TEST(TextUtils, BlankArea) {
  test::fresh_engine();
  char area[60];
  std::memset(area, ' ', 60);
  EXPECT_TRUE(se_is_blank60(area));
  std::memset(area, 0, 60);
  EXPECT_TRUE(se_is_blank60(area));
  // Blanks and zeros each count as blank only when they fill the whole area; one blank in the last
  // byte after 59 zeros is enough to fail.
  area[59] = ' ';
  EXPECT_FALSE(se_is_blank60(area));
}

TEST(RuntimeParams, FindsNamesWithoutRegardToCase) {
  test::fresh_engine();
  char a0[] = "vorn", a1[] = "-p=MENU", a2[] = "Host=alpha", a3[] = "c", a4[] = "long=abcdefghij";
  char* argv[] = {a0, a1, a2, a3, a4, nullptr};
  // The count includes the program name at index 0, which the look-up must pass over.
  ctl.arg_count = 5;
  ctl.arg_vector = argv;
  struct Case {
    std::string name;
    int width;
    int result;
    std::string buf_after;
    int len_after;
  } cases[] = {
      {"HOST", 8, 1, "alpha   ", 5},
      {"c", 20, 1, std::string(20, ' '), 20},  // no value: blanked, length kept
      {"long", 6, 1, "      ", 6},              // value does not fit
      {"-P", 4, 1, "MENU", 4},
      {"vorn", 4, 0, "vorn", 4},                // the program name is not an argument
      {"nothere", 8, 0, "nothere ", 8},
  };
  for (const Case& c : cases) {
    std::string buf = c.name;
    buf.resize(c.width, ' ');
    uint16_t len = static_cast<uint16_t>(c.width);
    // The buffer carries the blank-padded name in and the value out, while len carries the width
    // in and the value's length out. "HOST" in 8 bytes comes back as "alpha" plus 3 blanks with
    // len 5. Result 1 means the name was found, even if its value is missing or too long; on 0
    // both buffer and len stay as they were.
    EXPECT_EQ(RT_GETPARAM(nullptr, buf.data(), &len), c.result) << c.name;
    EXPECT_EQ(buf, c.buf_after) << c.name;
    EXPECT_EQ(len, c.len_after) << c.name;
  }
}

}  // namespace
}  // namespace vorn
