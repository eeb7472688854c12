// Word wrap of multi-row text fields: breaks at blanks and paragraph marks,
// words longer than a row, justification of the rows, and the text read
// back from the rows.
#include <gtest/gtest.h>

#include <string>

#include "alpha_test_support.h"
#include "conversions/alpha_conversion.h"

namespace vorn {
namespace {

using test::AlphaFixture;

struct WrapCase {
  const char* what;
  uint8_t bits;      // without the word-wrap bit
  bool text_field;
  std::string stored;
  std::string shown;  // three rows of ten, joined by "|"
};

TEST(AlphaWrap, RowsBreakAtBlanksMarksAndLongWords) {
  test::ConversionEngine engine;
  ASSERT_EQ(ctl.fill_char, '_');  // the paragraph mark
  const WrapCase cases[] = {
      {"words", kJustLeft, false, "The quick brown fox jumps", "The quick |brown fox |jumps     "},
      {"a word that fills a row", kJustLeft, false, "abcdefghij klm", "abcdefghij|klm       |          "},
      {"paragraph mark shown", kJustLeft, false, "Dear Sir_Thanks", "Dear Sir_ |Thanks    |          "},
      {"paragraph mark in a text field", kJustLeft, true, "Dear Sir_Thanks", "Dear Sir  |Thanks    |          "},
      {"two marks", kJustLeft, true, "A_B_C", "A         |B         |C         "},
      {"long word runs on", kJustLeft, false, "abcdefghijklmnop qr", "abcdefghij|klmnop qr |          "},
      {"long word right", kJustRight, false, "abcdefghijklmnop", "    abcdef|ghijklmnop|          "},
      {"long word of whole rows right", kJustRight, false, "abcdefghijklmnopqrst",
       "          |abcdefghij|klmnopqrst"},
      {"long word centred, then its mark", kJustCentre, false, "abcdefghijklmn_xy",
       "abcdefghij|klmn_     |    xy    "},
      {"long word centred in a text field", kJustCentre, true, "abcdefghijklmn_xy",
       "abcdefghij|klmn      |    xy    "},
      {"right rows", kJustRight, false, "The quick brown fox", " The quick| brown fox|          "},
      {"spread over one column less", kJustSpread, false, "aa bb cc dd ee", "aa  bb cc |dd     ee |          "},
      {"spread ends a paragraph left", kJustSpread, false, "aa bb_cc", "aa bb_    |cc        |          "},
      {"right row filled by its mark keeps it", kJustRight, false, "abcdefghi_jk",
       "abcdefghi_|         _|        jk"},
      {"the same in a text field", kJustRight, true, "abcdefghi_jk", " abcdefghi|          |        jk"},
      {"text beyond the rows is left out", kJustLeft, false, "one two three four five six seven",
       "one two   |three four|five six  "},
  };
  for (const WrapCase& c : cases) {
    AlphaFixture a(40, 3, 10, static_cast<uint8_t>(c.bits | kJustWordWrap));
    a.area.text_flag = c.text_field ? 1 : 0;
    a.store(c.stored);
    ASSERT_TRUE(alp_itoe(a.f)) << c.what;
    EXPECT_EQ(a.shown(), c.shown) << c.what;
    EXPECT_TRUE(a.gaps_untouched()) << c.what;
  }
}

TEST(AlphaWrap, TheSecondMarkShowsAsABlankInTextFields) {
  test::ConversionEngine engine;
  const std::string text = std::string("ab") + ctl.char_182 + "cd";
  for (bool text_field : {false, true}) {
    AlphaFixture a(20, 2, 10, kJustLeft | kJustWordWrap);
    a.area.text_flag = text_field;
    a.store(text);
    ASSERT_TRUE(alp_itoe(a.f));
    EXPECT_EQ(a.shown(), (text_field ? std::string("ab cd") : text) + "     |          ");
  }
}

TEST(AlphaWrap, TheRowsReadBackAsOneText) {
  test::ConversionEngine engine;
  AlphaFixture a(40, 3, 10, kJustLeft | kJustWordWrap, '*');
  a.type("Dear   |Sir_   |  Thanks");
  ASSERT_TRUE(alp_etoi(a.f));
  // Runs of blanks become one, the mark takes the blank before it and ends
  // the run after it; the field's fill is shown nowhere, so that the rows
  // read back as the same text.
  EXPECT_EQ(a.stored_text(), std::string("Dear Sir_Thanks") + std::string(25, ' '));
  a.type("");
  ASSERT_TRUE(alp_itoe(a.f));
  EXPECT_EQ(a.shown(), "Dear Sir_ |Thanks    |          ");
  ASSERT_TRUE(alp_etoi(a.f));
  EXPECT_EQ(a.stored_text().substr(0, 15), "Dear Sir_Thanks");
}

}  // namespace
}  // namespace vorn
