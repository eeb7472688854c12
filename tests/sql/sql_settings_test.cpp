// The settings texts: what a text sets, and where and why a bad one stops.
#include "sql/sql_settings.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

std::string password_of_session() { return "s3cret  "; }

SettingsContext context() {
  SettingsContext c;
  c.db = "DB1";
  c.appl = "ORD";
  c.version = "01";
  c.file = "CUSTOMER";
  c.pid = 4242;
  c.uname = "alice";
  c.own_password = password_of_session;
  return c;
}

struct Case {
  const char* text;
  SettingsResult result;
  size_t error_at;        // checked when the result is not kOk
  const char* table;      // expected table name (kOk)
  const char* dsn;
};

TEST(SqlSettings, StatementsVariablesAndFunctions) {
  using R = SettingsResult;
  const Case cases[] = {
      {"dsn=SALES:table_name=$lcase($file):", R::kOk, 0, "customer", "SALES"},
      {"  dsn = SALES :  table_name = t_$db$appl$version :", R::kOk, 0, "t_DB1ORD01", "SALES"},
      {"table_name=$ucase(x$lcase(AB)y):", R::kOk, 0, "XABY", ""},
      {"table_name=p$pid:database=D$uid:", R::kOk, 0, "p4242", "D"},
      {"table_name=$uname:", R::kOk, 0, "alice", ""},
      // The terminator statement ends with the old terminator; the new one
      // ends the statements after it.
      {"terminator=;:table_name=a:b;dsn=X;", R::kOk, 0, "a:b", "X"},
      // Accepted words without effect, and a variable used as a keyword.
      {"server=s1:sql_log=1:dbg_log=2:$file=zz:", R::kOk, 0, "", ""},
      {"", R::kOk, 0, "", ""},
      {"bogus=1:", R::kMissingKeyword, 0, "", ""},
      {"dsn=a:table_name=$nope:", R::kMissingKeyword, 17, "", ""},
      {"dsn SALES:", R::kMissingEquals, 4, "", ""},
      {"dsn=SALES", R::kMissingTerminator, 9, "", ""},
      {"dsn=SAL)ES:", R::kSyntaxError, 7, "", ""},
      {"table_name=$lcase(abc:", R::kMissingParen, 21, "", ""},
      {"table_name=$lcase():", R::kNoOperand, 11, "", ""},
      // Names longer than the 29 characters a database block holds.
      {"table_name=abcdefghijabcdefghijabcdefghij:", R::kNameTooLong, 11, "", ""},
      {"dsn=abcdefghijabcdefghijabcdefghij:", R::kNameTooLong, 4, "", ""},
      {"table_name=abcdefghijabcdefghijabcdefghi:", R::kOk, 0, "abcdefghijabcdefghijabcdefghi", ""},
  };
  for (const Case& c : cases) {
    SqlSettings s;
    const SettingsParse parse = sb_parse_settings(c.text, context(), s);
    EXPECT_EQ(parse.result, c.result) << c.text;
    if (c.result != R::kOk) {
      EXPECT_EQ(parse.error_at, c.error_at) << c.text;
      continue;
    }
    EXPECT_EQ(s.table_name, c.table) << c.text;
    EXPECT_EQ(s.dsn, c.dsn) << c.text;
  }
}

TEST(SqlSettings, TheTextEndsAt256CharactersOrAtANul) {
  SqlSettings s;
  std::string text = "dsn=A:" + std::string(245, ' ') + "table_name=never:";
  EXPECT_EQ(sb_parse_settings(text, context(), s).result, SettingsResult::kMissingKeyword);  // cut inside "table_name"
  text = std::string("dsn=A:\0table_name=never:", 24);
  SqlSettings t;
  EXPECT_EQ(sb_parse_settings(text, context(), t).result, SettingsResult::kOk);
  EXPECT_EQ(t.table_name, "");
}

// "$pwd(" gives the session's own password, only to "login_pwd".
TEST(SqlSettings, PasswordOnlyForTheLoginOfTheSessionsOwnUser) {
  SqlSettings s;
  EXPECT_EQ(sb_parse_settings("login_name=$uname:login_pwd=$pwd($uname):", context(), s).result, SettingsResult::kOk);
  EXPECT_EQ(s.login_name, "alice");
  EXPECT_EQ(s.login_pwd, "s3cret");
  const struct {
    const char* text;
    size_t at;
  } refused[] = {
      {"login_pwd=$pwd(bob):", 10},          // another user's password
      {"table_name=$pwd($uname):", 11},      // outside the password setting
      {"dsn=$lcase($pwd(alice)):", 11},
  };
  for (const auto& r : refused) {
    SqlSettings t;
    const SettingsParse parse = sb_parse_settings(r.text, context(), t);
    EXPECT_EQ(parse.result, SettingsResult::kPasswordRefused) << r.text;
    EXPECT_EQ(parse.error_at, r.at) << r.text;
    EXPECT_EQ(t.table_name.find("s3cret"), std::string::npos);
    EXPECT_EQ(t.dsn.find("s3cret"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn
