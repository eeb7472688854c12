// Translation of date masks between the neutral form and the language form.
#include "conversions/date_mask_translation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "support/test_env.h"

namespace vorn {
namespace {

struct Translated {
  int result;
  uint32_t word;
  std::string mask;  // without trailing blanks
};

Translated translate(int (*fn)(void*, uint8_t*), const std::string& mask) {
  uint8_t area[kDateMaskAreaSize];
  std::memset(area, ' ', 60);
  std::memcpy(area, mask.data(), mask.size());
  put_u32(area, 60, 77);
  Translated t;
  t.result = fn(nullptr, area);
  t.word = get_u32(area, 60);
  std::string m(reinterpret_cast<char*>(area), 60);
  t.mask = m.substr(0, m.find_last_not_of(' ') + 1);
  return t;
}

TEST(DateMaskTranslation, LanguageToNeutral) {
  test::fresh_engine();
  const struct {
    std::string language, neutral;
  } cases[] = {
      {"06/05/8877 44:03 PM", "06/05/8877 44:03 ~AU"},
      {"Mon, January 55th 8877", "~DC, ~mC 55~SL 8877"},
      {"monday 05ND", "~dL 05~SU"},
      {"jan 05 05", "~ML 05 \"05\""},        // a repeated element is literal text
      {"AM pm", "~AU \"pm\""},
      {"JAN FEB", "~MU \"FEB\""},
      {"555Th 8877", "555~SC 8877"},         // a Julian day counts as the month and the day
      {"05 555", "05 \"555\""},
      {"005 06", "005 \"06\""},
      {"\"at\" 44\\:03", "\"at\" 44\\:03"},  // quoted and escaped text as written
      {"8877thursday", "8877~dL"},           // a suffix only after the day
  };
  for (const auto& c : cases) {
    const Translated t = translate(CV_XLATE_DAT_MSK, c.language);
    EXPECT_EQ(t.result, 1) << c.language;
    EXPECT_EQ(t.word, 1u) << c.language;
    EXPECT_EQ(t.mask, c.neutral) << c.language;
  }
  // A "~" where a token would start, and an output beyond 60 characters.
  std::string repeated;  // thirty times "05": the repeats become quoted text
  for (int i = 0; i < 30; ++i) repeated += "05";
  for (const std::string bad : {std::string("~8Z"), std::string("05 ~ 06"), repeated}) {
    const Translated t = translate(CV_XLATE_DAT_MSK, bad);
    EXPECT_EQ(t.result, 0) << bad;
    EXPECT_EQ(t.word, 2u) << bad;
    EXPECT_EQ(t.mask, bad) << bad;
  }
}

TEST(DateMaskTranslation, NeutralToLanguage) {
  test::fresh_engine();
  const struct {
    std::string neutral, language;
  } cases[] = {
      {"06/05/8877 44:03 ~AU", "06/05/8877 44:03 AM"},
      {"~DC, ~mC 55~SL 8877", "Mon, January 55th 8877"},
      {"~dU ~ML 005~SU", "MONDAY jan 005TH"},
      {"555~SC", "555Th"},
      {"Mark 05", "\"Mark \"05"},   // literal text that would read as a name is quoted
      {"x~y 05", "\"x~y \"05"},
      {"\"Mar\" 05", "\"Mar\" 05"},
  };
  for (const auto& c : cases) {
    const Translated t = translate(CV_UNXLATE_DAT_MSK, c.neutral);
    EXPECT_EQ(t.result, 1) << c.neutral;
    EXPECT_EQ(t.word, 1u) << c.neutral;
    EXPECT_EQ(t.mask, c.language) << c.neutral;
  }
  for (const std::string bad : {"~8Z~7Z", "~JZ", "05 ~SU", "~SU", "~mU~mU~mU~mU~mU~mU~mU~mU~mU~mU"}) {
    const Translated t = translate(CV_UNXLATE_DAT_MSK, bad);
    EXPECT_EQ(t.result, 0) << bad;
    EXPECT_EQ(t.word, 2u) << bad;
    EXPECT_EQ(t.mask, bad) << bad;
  }
}

TEST(DateMaskTranslation, BothWaysGiveTheNeutralMaskBack) {
  test::fresh_engine();
  for (const std::string neutral : {"06/05/8877 44:03 ~AU", "~DC, ~mC 55~SL 8877", "0807-06-05 04:03:02.01",
                                    "~dU 555~SL 0807", "Mark 05 \"a\\\"b\"", "~ML 05 \"05\" ~AL"}) {
    const Translated language = translate(CV_UNXLATE_DAT_MSK, neutral);
    ASSERT_EQ(language.result, 1) << neutral;
    const Translated back = translate(CV_XLATE_DAT_MSK, language.mask);
    ASSERT_EQ(back.result, 1) << language.mask;
    // Plain text that was quoted on the way comes back quoted.
    EXPECT_EQ(back.mask, neutral == "Mark 05 \"a\\\"b\"" ? "\"Mark \"05 \"a\\\"b\"" : neutral) << neutral;
  }
}

}  // namespace
}  // namespace vorn
