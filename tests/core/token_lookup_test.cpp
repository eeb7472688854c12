// Option names and codes through the seeded TOKEN file, both ways, and the
// answers when the file cannot be opened.
#include <gtest/gtest.h>

#include "session/option_tokens.h"
#include "message_fixture.h"

namespace vorn::test {
namespace {

using TokenLookup = MessageTest;

TEST_F(TokenLookup, NamesAndCodesBothWays) {
  const std::pair<std::string, uint32_t> names[] = {
      {"END", 274}, {"EMERGENCY END", 274}, {"CANCEL", 278}, {"ENTER", 304}, {"OPTION 7", 7}};
  for (const auto& [name, code] : names) EXPECT_EQ(ut_get_token(name), code) << name;
  // A code with several names answers the one whose character is blank.
  EXPECT_STREQ(ut_get_token(274u), "END");
  EXPECT_STREQ(ut_get_token(304u), "ENTER");
  EXPECT_STREQ(ut_get_token(7u), "OPTION 7");  // inner blanks stay
  EXPECT_EQ(ut_get_token("NO SUCH OPTION"), kUnknownOptionCode);
  EXPECT_EQ(ut_get_token(std::string(40, 'E')), kUnknownOptionCode);  // cut to 30
  // An unknown code answers an empty text, not the previous look-up's.
  EXPECT_STREQ(ut_get_token(274u), "END");
  EXPECT_STREQ(ut_get_token(99999u), "");
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(TokenLookup, WithoutTheTokenFile) {
  Description token = design(fd_token, "0LA");
  ASSERT_TRUE(fm_scratch(token.fd, fm_option::kSystemOwn));
  EXPECT_EQ(ut_get_token("END"), kUnknownOptionCode);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.texts()[0].rfind("can't open token file - ", 0), 0u) << reports.texts()[0];
  EXPECT_STREQ(ut_get_token(274u), "");
}

}  // namespace
}  // namespace vorn::test
