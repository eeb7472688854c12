// Alpha and logic constants, in the field's form and the universal form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alpha_test_support.h"
#include "core/control_block.h"
#include "conversions/universal_value.h"
#include "universal_test_support.h"

namespace vorn {
namespace {

using test::ColourTokens;

// Converts single alpha and logic constants with cv_get_universal and checks the pointer, length
// and flag it leaves. Each fixture fills a conversion area, ties it to a universal_field through
// show_constant and converts it in run. A keep_type of 1 asks for the value in the field's own
// form, 0 for the universal form. The shared flag starts at 9, so a 0 or 1 afterwards was written
// by the call. Tests set up the engine or the colour tokens before they build a constant.
enum class Token { none, number, text };

// An alpha field and its constant.
struct AlphaConstant {
  // The call may rewrite this area as well as read it, so every conversion starts from a new
  // fixture.
  cnv_alpha_area area{};
  std::string text;
  universal_field f;
  uint8_t shared = 9;

  AlphaConstant(uint16_t len, std::string constant, uint8_t bits = kJustLeft, char fill = ' ',
                const std::string& mask = "", Token token = Token::none, uint16_t colour_group = 1)
      : text(std::move(constant)) {
    area.justification = bits;
    area.fill = fill;
    // An all-blank mask counts as no mask, so the padding goes in first. The copy over it has no
    // bound: mask must fit in area.mask.
    std::memset(area.mask, ' ', sizeof area.mask);
    std::memcpy(area.mask, mask.data(), mask.size());
    area.token_kind = kCnvNoToken;
    area.case_byte = 'U';
    if (token != Token::none) {
      // Both token forms use the same domain; token_as_text alone decides whether the field stores
      // the token's text or its number.
      area.token_handle = colour_group;
      area.token_kind = 0;
      area.token_as_text = token == Token::text;
    }
    test::show_constant(f, 1, len, text);
    f.alpha = &area;
  }
  // f.alpha points at this object's own area, so a copy would still work on the original's.
  AlphaConstant(const AlphaConstant&) = delete;
  bool run(int keep_type) { return cv_get_universal(f, keep_type, &shared, nullptr); }
  std::string value() const { return std::string(static_cast<const char*>(f.value), f.stored_len); }
};

TEST(UniversalAlpha, BlankConstantsAreShared) {
  test::ConversionEngine engine;
  for (int keep : {0, 1}) {
    AlphaConstant number(2, "     ", kJustLeft, ' ', "", Token::number);
    ASSERT_TRUE(number.run(keep));
    EXPECT_EQ(number.shared, 1);
    // Blank means no token, number -1. Both forms use the same two-byte constant, although a real
    // token number widens to four bytes in the universal form.
    EXPECT_EQ(number.f.value, &ctl.bin_consts[kMinusOne].b16);
    EXPECT_EQ(test::value_hex(number.f), "FFFF");
  }
  AlphaConstant kept(10, "   ");
  ASSERT_TRUE(kept.run(1));
  EXPECT_EQ(kept.shared, 1);
  EXPECT_EQ(kept.f.value, ctl.blanks);
  EXPECT_EQ(kept.f.stored_len, 10);
  AlphaConstant universal(10, "   ");
  ASSERT_TRUE(universal.run(0));
  EXPECT_EQ(universal.f.value, ctl.blanks);
  // In the universal form one blank stands for a blank text of whatever field length; the kept
  // form above spans all 10.
  EXPECT_EQ(universal.f.stored_len, 1);
  // Longer than the control block's 256 blanks: its own memory.
  AlphaConstant long_field(300, "   ");
  ASSERT_TRUE(long_field.run(1));
  EXPECT_EQ(long_field.shared, 0);
  EXPECT_EQ(long_field.value(), std::string(300, ' '));
}

TEST(UniversalAlpha, TextConstants) {
  ColourTokens tokens;
  struct Case {
    const char* what;
    uint16_t len;
    std::string text;
    uint8_t bits;
    char fill;
    std::string mask;
    Token token;
    int keep;
    bool ok;
    std::string value;  // as text, or hex for token numbers
    uint16_t stored_len;
  };
  // With mask ##-## the text 1234 is read place by place: 1 and 2 are taken, 3 lies under the dash
  // and is lost, 4 follows, and the last place stays blank. The universal rows ignore
  // justification, fill and mask, keep leading blanks and drop trailing ones.
  const Case cases[] = {
      {"kept: the field's justification and fill", 6, "ABC", kJustRight, '*', "", Token::none, 1, true, "***ABC", 6},
      // The constant is read as the field's display, literals in place.
      {"kept: the field's mask", 5, "12-34", kJustLeft, ' ', "##-##", Token::none, 1, true, "12-34", 5},
      {"kept: text under a literal is skipped", 5, "1234", kJustLeft, ' ', "##-##", Token::none, 1, true, "12-4 ", 5},
      {"universal: the text without trailing blanks", 20, "  AB C   ", kJustRight, '*', "##-##", Token::none, 0,
       true, "  AB C", 6},
      {"kept token number", 2, "BLUE", kJustLeft, ' ', "", Token::number, 1, true, "0300", 2},
      {"universal token number: four bytes", 2, "GREEN", kJustLeft, ' ', "", Token::number, 0, true, "02000000", 4},
      {"kept token text", 10, "RED", kJustLeft, ' ', "", Token::text, 1, true, "RED       ", 10},
      {"kept token text not in the domain", 10, "PURPLE", kJustLeft, ' ', "", Token::text, 1, false, "", 10},
      {"universal token text", 10, "RED  ", kJustLeft, ' ', "", Token::text, 0, true, "RED", 3},
  };
  for (const Case& c : cases) {
    AlphaConstant a(c.len, c.text, c.bits, c.fill, c.mask, c.token, tokens.handle);
    EXPECT_EQ(a.run(c.keep), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(a.shared, 0) << c.what;
    EXPECT_EQ(a.f.stored_len, c.stored_len) << c.what;
    // Token numbers are binary and compared as hex, low byte first: BLUE is 3, kept as 0300, and
    // GREEN is 2, widened to 02000000.
    EXPECT_EQ(c.token == Token::number ? test::value_hex(a.f) : a.value(), c.value) << c.what;
  }
}

TEST(UniversalAlpha, TheUniversalTextIsAnAsIsFieldWithoutMask) {
  test::ConversionEngine engine;
  AlphaConstant a(20, "ABC", kJustCentre | kJustWordWrap, '*', "##-##");
  ASSERT_TRUE(a.run(0));
  // The universal form also changes the area, which must describe the text now stored: the
  // centring, the star fill and the mask would no longer fit it.
  EXPECT_EQ(a.area.justification, kJustAsIs);
  EXPECT_EQ(a.area.fill, ' ');
  EXPECT_EQ(std::string(a.area.mask, 60), std::string(60, ' '));
  EXPECT_EQ(a.area.case_byte, 2);
}

// A logic field and its constant.
struct LogicConstant {
  cnv_logic_area area;
  std::string text;
  universal_field f;
  uint8_t shared = 9;
  LogicConstant(std::string constant, uint16_t len = 1) : area(test::language_logic_area()), text(std::move(constant)) {
    test::show_constant(f, 11, len, text);
    f.logic = &area;
  }
  bool run(int keep_type) { return cv_get_universal(f, keep_type, &shared, nullptr); }
};

TEST(UniversalLogic, YesNoAndBlank) {
  struct Case {
    bool german;
    std::string text;
    bool ok;
    // The expected address, not the character: a yes, a no and a blank each point into the control
    // block, so nothing is allocated.
    const void* value;
  };
  const Case cases[] = {
      {false, "Y", true, &ctl.logic_chars[0]}, {false, "y", true, &ctl.logic_chars[0]},
      {false, "1", true, &ctl.logic_chars[0]}, {false, "N", true, &ctl.logic_chars[1]},
      {false, "0", true, &ctl.logic_chars[1]}, {false, " ", true, ctl.blanks},
      {false, "Y  ", true, &ctl.logic_chars[0]}, {false, "X", false, nullptr},
      {false, "Y x", false, nullptr},          {true, "J", true, &ctl.logic_chars[0]},
      {true, "Y", false, nullptr},
  };
  for (const Case& c : cases) {
    for (int keep : {0, 1}) {
      test::ConversionEngine engine;
      // The letters for yes come first, then those for no. They are replaced after the engine is
      // set up and before the constant is built. J is then a yes and Y is rejected.
      if (c.german) std::memcpy(ctl.yes_no, "jJnN", 4);
      LogicConstant l(c.text);
      EXPECT_EQ(l.run(keep), c.ok) << c.text;
      if (!c.ok) continue;
      EXPECT_EQ(l.f.value, c.value) << c.text;
      EXPECT_EQ(l.shared, 1) << c.text;
      EXPECT_EQ(l.f.stored_len, 1) << c.text;
    }
  }
}

// A wrong logic length is reported but still converts, with the stored length set to 1. An unknown
// type is reported and fails.
TEST(UniversalLogic, OtherLengthsAndTypesAreReported) {
  test::ConversionEngine engine;
  test::CapturedReports reports;
  LogicConstant wide("Y", 2);
  EXPECT_TRUE(wide.run(1));
  EXPECT_TRUE(reports.contains("cv_get_universal() - bad logic length"));
  EXPECT_EQ(wide.f.stored_len, 1);

  reports.clear();
  universal_field other;
  other.type = 13;
  uint8_t shared = 9;
  EXPECT_FALSE(cv_get_universal(other, 1, &shared, nullptr));
  // The flag is written on failure too, here from 9 to 0.
  EXPECT_EQ(shared, 0);
  EXPECT_TRUE(reports.contains("cv_get_universal() - bad cnv_type"));
}

}  // namespace
}  // namespace vorn
