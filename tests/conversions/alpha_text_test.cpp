// Justification and the alpha edit mask on plain texts.
#include "conversions/alpha_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conversions/conversion_block.h"

namespace vorn {
namespace {

// Checks cv_justify, cv_edit_mask and the two mask queries directly on plain character buffers,
// with no fixture or engine set up. The first and third tests run tables of cases, each naming
// itself in the failure message, and compare the whole destination, so a misplaced fill shows as
// well as a wrong text. The last two tests settle which masks count as none and how long a mask
// is. The tests share no state and can run in any order.
struct JustifyCase {
  const char* what;
  int width;
  std::string text;
  uint8_t bits;
  char fill;
  std::string expected;
};

TEST(AlphaText, JustificationPlacesTheTextAndItsFill) {
  // Centring rounds the left margin up: ABC in 10 columns leaves 7, so 4 go before it and 3 after.
  // Spreading divides the spare columns among the gaps: A B C in 12 has 7 spare for two gaps, 3
  // each and the odd one to the first, giving gaps of 5 and 4. An overlong text keeps its front
  // even when right-justified.
  const JustifyCase cases[] = {
      {"right with fill", 10, "ABC", kJustRight, '*', "*******ABC"},
      {"left with fill", 10, "ABC  ", kJustLeft, '_', "ABC_______"},
      {"centre starts half a column right", 10, "HELLO", kJustCentre, ' ', "   HELLO  "},
      {"centre even room", 10, "ABCD", kJustCentre, ' ', "   ABCD   "},
      {"centre odd room rounds up", 10, "ABC", kJustCentre, ' ', "    ABC   "},
      {"centre fills both ends", 9, "ABC", kJustCentre, '*', "***ABC***"},
      {"spread widens every blank", 11, "A B C", kJustSpread, ' ', "A    B    C"},
      {"spread gives the first blanks the rest", 12, "A B C", kJustSpread, ' ', "A     B    C"},
      {"spread of one word stays left", 6, "ABC", kJustSpread, '*', "ABC   "},
      {"spread of a full text", 5, "AB CD", kJustSpread, ' ', "AB CD"},
      {"as is keeps blanks inside and fills both ends", 5, "  AB  ", kJustAsIs, '.', "..AB."},
      {"a longer text is cut to the width", 5, "ABCDEFGH", kJustRight, ' ', "ABCDE"},
      {"trailing blanks do not count", 6, "AB    ", kJustRight, ' ', "    AB"},
  };
  for (const JustifyCase& c : cases) {
    // Starts blank because a blank fill can leave columns past the text unwritten, as the next
    // test shows for a left field.
    std::string dst(static_cast<size_t>(c.width), ' ');
    cv_justify(dst.data(), c.width, c.text.data(), static_cast<int>(c.text.size()), c.bits, c.fill);
    EXPECT_EQ(dst, c.expected) << c.what;
  }
}

TEST(AlphaText, JustificationLeavesTheRestOfTheDestination) {
  std::string dst = "xxxxxxxxxx";
  cv_justify(dst.data(), 10, "AB", 2, kJustLeft, ' ');
  EXPECT_EQ(dst, "ABxxxxxxxx");
  // Width 0 writes nothing.
  cv_justify(dst.data(), 0, "ZZ", 2, kJustAsIs, '*');
  EXPECT_EQ(dst, "ABxxxxxxxx");
}

struct MaskCase {
  const char* what;
  std::string mask;
  std::string text;
  uint8_t bits;
  char fill;
  std::string expected;
};

TEST(AlphaText, EditMaskWritesLiteralsAndPlaceholders) {
  // Leading blanks depend on the justification: left keeps them as text, as-is turns them into
  // fill, right strips them. In the ten-placeholder case the seven digits are placed from the end,
  // so the first three placeholders take the fill.
  const MaskCase cases[] = {
      {"seven digits", "###-####", "1234567", kJustLeft, ' ', "123-4567"},
      {"short text gets fill", "###-####", "12", kJustLeft, '_', "12_-____"},
      {"leading blanks as fill", "###-####", "  12345", kJustAsIs, '0', "001-2345"},
      {"a left field keeps leading blanks", "###-####", " 12", kJustLeft, '*', " 12-****"},
      {"right fills from the end", "###-####", "12345 ", kJustRight, '0', "001-2345"},
      {"right strips both ends", "(###)###-####", "  5551234  ", kJustRight, ' ', "(   )555-1234"},
      {"every placeholder alike", "@&*!#/##", "ABCDEFG", kJustLeft, ' ', "ABCDE/FG"},
      {"text beyond the mask is dropped", "##-##", "123456", kJustLeft, ' ', "12-34"},
  };
  for (const MaskCase& c : cases) {
    // A mask is a fixed-size, blank-padded array without a terminator, so its length comes from
    // its last character that is not blank.
    char mask[kCnvMaskLen];
    std::memset(mask, ' ', sizeof mask);
    std::memcpy(mask, c.mask.data(), c.mask.size());
    // Two extra characters act as guards: they must still be # afterwards, which proves nothing
    // was written past the mask.
    std::string dst(c.mask.size() + 2, '#');
    const int n = cv_edit_mask(dst.data(), c.text.data(), static_cast<int>(c.text.size()), mask, c.bits, c.fill);
    // The result is the mask's length, not the count of characters placed: 12 in ###-#### still
    // returns 8.
    EXPECT_EQ(n, static_cast<int>(c.mask.size())) << c.what;
    EXPECT_EQ(dst, c.expected + "##") << c.what;
  }
}

TEST(AlphaText, BlankMasksAreNone) {
  char blanks[kCnvMaskLen], zeros[kCnvMaskLen], mask[kCnvMaskLen];
  std::memset(blanks, ' ', sizeof blanks);
  std::memset(zeros, 0, sizeof zeros);
  std::memset(mask, ' ', sizeof mask);
  std::memcpy(mask, "##/##", 5);
  EXPECT_TRUE(alpha_mask_blank(blanks));
  EXPECT_TRUE(alpha_mask_blank(zeros));
  EXPECT_EQ(alpha_mask_len(zeros), 0);
  EXPECT_FALSE(alpha_mask_blank(mask));
  EXPECT_EQ(alpha_mask_len(mask), 5);
}

// A mask is none only when every one of its characters is blank, or every
// one a zero byte: one other character anywhere, the first or the last
// included, makes it a mask, and so does a blank among zero bytes.
TEST(AlphaText, OneOtherCharacterAnywhereMakesAMask) {
  for (const char background : {' ', '\0'})
    for (const char other : {'#', '@', 'X', ' ', '\0', '\xff'})
      for (int at = 0; at < kCnvMaskLen; ++at) {
        char mask[kCnvMaskLen];
        std::memset(mask, background, sizeof mask);
        mask[at] = other;
        const bool blank = other == background;
        const std::string what = "background " + std::to_string(background) + ", " + std::to_string(other) +
                                 " at " + std::to_string(at);
        EXPECT_EQ(alpha_mask_blank(mask), blank) << what;
        // A mask's length counts to its last character that is not blank.
        const bool last_blank = other == ' ' && at == kCnvMaskLen - 1;
        // Zero bytes count towards the length unless the whole mask is zero. A # at index 4 gives
        // 5 among blanks, but the full kCnvMaskLen among zero bytes.
        const int length = blank ? 0 : background == ' ' ? at + 1 : kCnvMaskLen - (last_blank ? 1 : 0);
        EXPECT_EQ(alpha_mask_len(mask), length) << what;
      }
}

}  // namespace
}  // namespace vorn
