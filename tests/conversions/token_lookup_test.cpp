// The conversions' token look-up when no token cache is installed: every
// domain is a group without tokens, and the look-ups answer as the cache
// answers for such a group (blank texts and number -1 are no token, every
// other exact look-up misses, an inexact one by text gives no token).
#include "conversions/token_lookup.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::test {
namespace {

class WithoutTokenCache : public ::testing::Test {
 protected:
  void SetUp() override { token_lookup = TokenLookup{}; }
  void TearDown() override { token_lookup = kept; }
  const TokenLookup kept = token_lookup;
};

TEST_F(WithoutTokenCache, EveryDomainIsAGroupWithoutTokens) {
  EXPECT_EQ(find_token_group("0LA", "00", 0, "COLOUR                "), 0);

  struct Case {
    const char* text;  // null: a look-up by number
    int32_t n;
    bool exact;
    bool answered;  // false: null
  } cases[] = {
      {"RED", 3, true, false},     {"RED", 3, false, true},  {"   ", 3, true, true},
      {nullptr, 7, true, false},   {nullptr, kNoTokenNumber, true, true},
  };
  for (const Case& c : cases) {
    const token_entry* entry = find_token(0, c.text, c.n, c.exact);
    ASSERT_EQ(entry != nullptr, c.answered) << (c.text ? c.text : "number") << " " << c.n << " " << c.exact;
    if (!entry) continue;
    EXPECT_EQ(entry->number, kNoTokenNumber);
    EXPECT_EQ(std::string(entry->text, kTokenTextLen), std::string(kTokenTextLen, ' '));
  }
}

TEST_F(WithoutTokenCache, TheInstalledCallsAnswerOnceThereAreSome) {
  static token_entry found{7, 42, {}};
  token_lookup.group = [](const char*, const char*, uint8_t, const char*) -> uint16_t { return 7; };
  token_lookup.text = [](uint16_t, const char*, int32_t, bool) -> const token_entry* { return &found; };
  EXPECT_EQ(find_token_group("0LA", "00", 0, "COLOUR                "), 7);
  EXPECT_EQ(find_token(7, "RED", 3, true), &found);
  EXPECT_EQ(find_token(7, nullptr, 7, true), &found);
}

}  // namespace
}  // namespace vorn::test
