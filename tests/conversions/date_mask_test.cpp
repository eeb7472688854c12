// The date mask language: tokens, and compilation for each storage type and
// range.
#include "conversions/date_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "date_test_support.h"
#include "support/test_env.h"

namespace vorn {
namespace {

using test::CompiledField;

struct TokenCase {
  std::string mask;
  bool names;
  DateTokenKind kind;
  int length;
  char code_or_fill;  // element digit, fill, or case letter
};

TEST(DateMask, TokensOfEachForm) {
  test::fresh_engine();
  const TokenCase cases[] = {
      {"~8Z", false, DateTokenKind::element, 3, 'Z'},
      {"~1B", false, DateTokenKind::element, 3, 'B'},
      {"~JZ", false, DateTokenKind::julian, 3, 'Z'},
      {"~AL", false, DateTokenKind::ampm, 3, 'L'},
      {"~SU", false, DateTokenKind::suffix, 3, 'U'},
      {"~MC", false, DateTokenKind::month_abbrev, 3, 'C'},
      {"~mU", false, DateTokenKind::month_name, 3, 'U'},
      {"~DL", false, DateTokenKind::day_abbrev, 3, 'L'},
      {"~dC", false, DateTokenKind::day_name, 3, 'C'},
      {"~9Z", false, DateTokenKind::literal, 1, 0},   // no element 9: a literal "~"
      {"~AX", false, DateTokenKind::literal, 1, 0},
      {"~", false, DateTokenKind::literal, 1, 0},
      {"88", false, DateTokenKind::element, 2, 'B'},
      {"04", false, DateTokenKind::element, 2, 'Z'},
      {"00", false, DateTokenKind::literal, 1, 0},
      {"99", false, DateTokenKind::literal, 1, 0},
      {"555", false, DateTokenKind::julian, 3, 'B'},  // not element 5 and a literal 5
      {"005", false, DateTokenKind::julian, 3, 'Z'},
      {"055", false, DateTokenKind::julian, 3, 'Z'},
      {"\"ab\\\"c\"", false, DateTokenKind::literal, 7, 0},
      {"\\5", false, DateTokenKind::literal, 2, 0},
      {"January", true, DateTokenKind::month_name, 7, 'C'},
      {"jan", true, DateTokenKind::month_abbrev, 3, 'L'},
      {"MONDAY", true, DateTokenKind::day_name, 6, 'U'},
      {"Sun", true, DateTokenKind::day_abbrev, 3, 'C'},
      {"pm", true, DateTokenKind::ampm, 2, 'L'},
      {"May", true, DateTokenKind::month_name, 3, 'C'},  // a full name before a 3-letter one
      {"jan", false, DateTokenKind::literal, 1, 0},      // names only in the language form
  };
  for (const TokenCase& c : cases) {
    DateToken t;
    date_mask_token(c.mask.data(), static_cast<int>(c.mask.size()), 0, c.names, &t);
    EXPECT_EQ(t.kind, c.kind) << c.mask;
    EXPECT_EQ(t.length, c.length) << c.mask;
    if (c.kind == DateTokenKind::element || c.kind == DateTokenKind::julian) EXPECT_EQ(t.fill, c.code_or_fill) << c.mask;
    else if (c.kind != DateTokenKind::literal) EXPECT_EQ(t.letter_case, c.code_or_fill) << c.mask;
  }
  DateToken t;
  const std::string quoted = "\"ab\\\"c\"";
  date_mask_token(quoted.data(), static_cast<int>(quoted.size()), 0, false, &t);
  EXPECT_EQ(std::string(t.text, t.text_len), "ab\"c");
}

struct CompileCase {
  std::string mask;
  uint8_t type;
  int hi, lo;
  bool ampm;
  std::string compiled;
  int result;
  int range_hi, range_lo;
  uint8_t type_after;
  uint8_t julian, h24;
};

// A whole mask's kept tokens are those read one by one: for masks seen
// again, also after more masks than are kept pushed them out, for a prefix
// of a kept mask, and for a buffer whose text changed; a literal's text is
// its own token's.
TEST(DateMask, KeptTokensAreThoseReadOneByOne) {
  test::fresh_engine();
  const std::string masks[] = {"08070605",    "~5Z/~6Z/~8Z~7Z", "'at' ~3Z:~2Z", "~8Z-~6Z-~5Z", "\\~1Z",
                               "~4Z.~3Z.~2Z", "~7Z~6Z~5Z",      "~JZ ~AL",      "x",           "~5B ~SU",
                               "~8Z~7Z~6Z~5Z~4Z~3Z~2Z~1Z"};
  // Each token with its text, read while the token is the reader's.
  struct Read {
    DateToken token;
    std::string text;
  };
  auto one_by_one = [](const char* mask, int len) {
    std::vector<Read> tokens;
    DateToken t;
    for (int mp = 0; mp < len; mp += t.length) {
      date_mask_token(mask, len, mp, false, &t);
      tokens.push_back({t, t.text ? std::string(t.text, t.text_len) : std::string()});
    }
    return tokens;
  };
  auto expect_same = [&](const char* mask, int len) {
    const std::vector<Read> want = one_by_one(mask, len);
    const auto kept = date_mask_tokens(mask, len);
    ASSERT_EQ(kept->size(), want.size()) << std::string(mask, len);
    for (size_t i = 0; i < want.size(); ++i) {
      const DateToken& a = (*kept)[i];
      const DateToken& b = want[i].token;
      EXPECT_TRUE(a.kind == b.kind && a.element == b.element && a.fill == b.fill &&
                  a.letter_case == b.letter_case && a.start == b.start && a.length == b.length &&
                  a.text_len == b.text_len)
          << std::string(mask, len) << " token " << i;
      ASSERT_EQ(a.text == nullptr, b.text == nullptr);
      if (a.text) {
        EXPECT_EQ(a.text, a.text_buf);
        EXPECT_EQ(std::string(a.text, a.text_len), want[i].text);
      }
    }
  };
  for (int round = 0; round < 3; ++round)
    for (const std::string& mask : masks) {
      const int len = static_cast<int>(mask.size());
      expect_same(mask.c_str(), len);
      expect_same(mask.c_str(), len - 1);
    }
  char buffer[16] = "~5Z/~6Z";
  EXPECT_EQ(date_mask_tokens(buffer, 7)->size(), 3u);
  std::memcpy(buffer, "~5Z~6Z ", 7);
  expect_same(buffer, 7);
}

TEST(DateMask, CompiledMasks) {
  test::fresh_engine();
  const std::string field_default = "06/05/8877 44:33:22.11 am";
  const std::string system_default = "0807-06-05 04:03:02.01";
  const std::string clock = "~MC 55~SL, 44:03 ~AL";
  const std::string application_default = "06/05/0807 04:03 ~AU";
  const CompileCase cases[] = {
      // The field default keeps the date and drops the time and the blank before it...
      {field_default, 1, 8, 5, true, "~6Z/~5Z/~8B~7B", 10, 8, 5, 4, 0, 1},
      // ... or keeps the time with its literal "am" (literal text in a compiled mask).
      {field_default, 1, 4, 1, true, "~4B:~3B:~2B.~1B am", 14, 4, 1, 4, 0, 1},
      {field_default, 1, 8, 1, true, "~6Z/~5Z/~8B~7B ~4B:~3B:~2B.~1B am", 25, 8, 1, 4, 0, 1},
      {field_default, 1, 6, 5, true, "~6Z/~5Z", 5, 6, 5, 4, 0, 1},
      {system_default, 1, 8, 1, true, "~8Z~7Z-~6Z-~5Z ~4Z:~3Z:~2Z.~1Z", 22, 8, 1, 4, 0, 1},
      {system_default, 1, 7, 6, true, "~7Z-~6Z", 5, 7, 6, 4, 0, 1},
      {clock, 1, 8, 1, true, "~MC ~5B~SL, ~4B:~3Z ~AL", 18, 6, 3, 4, 0, 0},
      // AM/PM forbidden: the token falls out with the blank before it.
      {clock, 1, 8, 1, false, "~MC ~5B~SL, ~4B:~3Z", 15, 6, 3, 4, 0, 1},
      {application_default, 1, 8, 3, true, "~6Z/~5Z/~8Z~7Z ~4Z:~3Z ~AU", 19, 8, 3, 4, 0, 0},
      {"~8Z~7Z~6Z~5Z~4Z~3Z~2Z~1Z", 15, 8, 1, true, "~8Z~7Z~6Z~5Z~4Z~3Z~2Z~1Z", 16, 8, 1, 15, 0, 1},
      // Storage types: binary by the words it needs, packed by the range.
      {system_default, 5, 8, 5, true, "~8Z~7Z-~6Z-~5Z", 4, 8, 5, 7, 0, 1},
      {system_default, 5, 8, 1, true, "~8Z~7Z-~6Z-~5Z ~4Z:~3Z:~2Z.~1Z", 8, 8, 1, 7, 0, 1},
      {system_default, 5, 4, 1, true, "~4Z:~3Z:~2Z.~1Z", 4, 4, 1, 7, 0, 1},
      {"0807005", 5, 8, 5, true, "~8Z~7Z~JZ", 4, 8, 5, 6, 1, 1},
      {"08070605", 8, 8, 5, true, "~8Z~7Z~6Z~5Z", 5, 8, 5, 10, 0, 1},
      {"0807555", 8, 8, 5, true, "~8Z~7Z~JB", 5, 8, 5, 9, 1, 1},
      {"0807555", 1, 8, 5, true, "~8Z~7Z~JB", 7, 8, 5, 3, 1, 1},
      {"0807-06-05", 7, 8, 5, true, "~8Z~7Z-~6Z-~5Z", 4, 8, 5, 7, 0, 1},
      // Names: a day name needs year to day, a month name the month.
      {"~dC, ~mU 55~SL 8877", 1, 8, 5, true, "~dC, ~mU ~5B~SL ~8B~7B", 32, 8, 5, 4, 0, 1},
      {"~DU 05", 1, 6, 5, true, "~5Z", 2, 5, 5, 4, 0, 1},
      // Text before the first token waits for it; quoted and escaped text stays as written.
      {"(06)", 1, 6, 6, true, "(~6Z)", 4, 6, 6, 4, 0, 1},
      {"\"at\" 44", 1, 4, 4, true, "\"at\" ~4B", 5, 4, 4, 4, 0, 1},
      {"05\\5", 1, 5, 5, true, "~5Z\\5", 3, 5, 5, 4, 0, 1},
      // The mask must cover a contiguous range.
      {"08-05", 1, 8, 5, true, "~8Z-~5Z", 0, 0, 0, 4, 0, 1},
      {"005", 1, 5, 5, true, "", 0, 0, 0, 4, 0, 1},
      {"  ", 1, 8, 1, true, "", 0, 0, 0, 4, 0, 1},
  };
  for (const CompileCase& c : cases) {
    CompiledField f(c.mask, c.type, c.hi, c.lo, c.ampm);
    const std::string what = c.mask + " type " + std::to_string(c.type) + " " + std::to_string(c.hi) + "-" +
                             std::to_string(c.lo);
    EXPECT_EQ(f.compiled(), c.compiled) << what;
    EXPECT_EQ(f.length, c.result) << what;
    EXPECT_EQ(f.desc.hi, c.range_hi) << what;
    EXPECT_EQ(f.desc.lo, c.range_lo) << what;
    EXPECT_EQ(f.desc.type, c.type_after) << what;
    EXPECT_EQ(f.desc.julian, c.julian) << what;
    EXPECT_EQ(f.desc.h24, c.h24) << what;
    EXPECT_EQ(std::string(f.mask + f.desc.mask_len, kDateMaskMax - f.desc.mask_len),
              std::string(kDateMaskMax - f.desc.mask_len, ' '))
        << what;
  }
}

TEST(DateMask, CompilingACompiledMaskChangesNothing) {
  test::fresh_engine();
  for (const std::string mask : {"06/05/8877 44:33:22.11 am", "~MC 55~SL, 44:03 ~AL", "\"on\" ~dC 0807-06-05 \\a\\t 44"}) {
    CompiledField first(mask, 1, 8, 1);
    CompiledField second(first.compiled(), 1, first.desc.hi, first.desc.lo);
    EXPECT_EQ(second.compiled(), first.compiled()) << mask;
    EXPECT_EQ(second.length, first.length) << mask;
  }
}

TEST(DateMask, OverlongAndBadTypes) {
  test::fresh_engine();
  test::CapturedReports reports;
  // Thirty two-character elements compile to ninety characters: refused.
  CompiledField overlong(std::string(60, '1'), 1, 1, 1);
  EXPECT_EQ(overlong.length, 0);
  EXPECT_LE(overlong.desc.mask_len, kDateMaskMax);
  EXPECT_EQ(reports.count(), 0u);

  CompiledField bad_type("0807", 2, 8, 7);
  EXPECT_EQ(bad_type.length, 0);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"cv_cmpl_date_msk() - bad storage type"});
}

}  // namespace
}  // namespace vorn
