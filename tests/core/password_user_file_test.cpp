// Reading and changing passwords in the USER file.
#include <gtest/gtest.h>

#include <cstring>

#include "session/user_passwords.h"
#include "startup_fixture.h"

namespace vorn::test {
namespace {

// Runs the USER file password routines against files built record by record. A test lays out
// records with user_with and make_user_file, changes passwords through set or the login routines,
// and reads them back two ways: get goes through ut_get_user_pw, while stored fetches the raw
// record by its key, so a test can see the bytes actually kept. Failures are injected through the
// test_driver.fail map, keyed by operation and file.
class Passwords : public StartupTest {
 protected:
  std::vector<uint8_t> user_with(const std::string& id, const std::string& os_name, const PasswordField& field) {
    std::vector<uint8_t> rec = user(id, os_name);
    // The whole field is copied byte for byte, so a test can lay down blanks, zeros or a scrambled
    // form exactly as it wants them stored.
    std::memcpy(rec.data() + kUser.field("password").offset, field.data(), field.size());
    return rec;
  }
  // The copy has no length check: text must fit the field.
  static PasswordField plain(const std::string& text) {
    PasswordField f;
    f.fill(' ');
    std::copy(text.begin(), text.end(), f.begin());
    return f;
  }
  // The stored record of a user, read straight from the file.
  std::vector<uint8_t> stored(const std::string& id) {
    SysFileDesc d;
    fd_user(d.fd, KeyArray(d.keys), SegArray(d.segs));
    // These checks are EXPECT because ASSERT cannot be used in a function that returns a value. A
    // failed read is marked and the close still runs.
    EXPECT_TRUE(fm_open(d.fd, ctl.sys_level, 0x800, 1, 15));
    std::vector<uint8_t> rec;
    EXPECT_TRUE(read_key(d.fd.arb, std::vector<uint8_t>(id.begin(), id.end()), &rec));
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return rec;
  }
  std::string get(const char* id, uint16_t width = 30) {
    // Filled with '#' so that the check on the tail proves the routine itself padded with blanks.
    // With "hunter2" in 30 bytes, n is 7 and the other 23 must be blank.
    std::string dest(width, '#');
    const uint16_t n = ut_get_user_pw(dest.data(), width, id, nullptr, 0);
    EXPECT_EQ(dest.substr(n), std::string(width - n, ' '));
    return dest.substr(0, n);
  }
  uint32_t set(const std::string& new_pw, const std::string& old_pw, const char* id) {
    // Lengths travel beside the pointers, so trailing blanks in either password reach the routine
    // and count in the length passed.
    return ut_set_user_pw(new_pw.data(), static_cast<uint16_t>(new_pw.size()), old_pw.data(),
                          static_cast<uint16_t>(old_pw.size()), id);
  }
};

TEST_F(Passwords, APlainPasswordReadsBackByUserIdOrBySystemName) {
  make_user_file({user_with("JDO", "jdoe", plain("hunter2")), user_with("ABC", "other", plain(""))});
  EXPECT_EQ(get("JDO"), "hunter2");
  EXPECT_EQ(get("JDO", 4), "hunt");  // cut to the destination
  char dest[10];
  const std::string name = "jdoe";
  // With no user id, the record is found by its system name. The result is the password's length,
  // 7, not the 10 bytes filled.
  EXPECT_EQ(ut_get_user_pw(dest, sizeof dest, nullptr, name.data(), static_cast<uint16_t>(name.size())), 7);
  EXPECT_EQ(std::string(dest, 10), "hunter2   ");
  EXPECT_EQ(get("ABC"), "");
  // An unknown user gives length 0, just as ABC's blank password does; this result alone cannot
  // tell the two apart.
  EXPECT_EQ(get("XXX"), "");
}

TEST_F(Passwords, ANewPasswordIsStoredScrambledAndReadsBack) {
  make_user_file({user_with("JDO", "jdoe", plain(""))});
  EXPECT_EQ(set("s3cret", "", "JDO"), kPwChanged);
  EXPECT_EQ(get("JDO"), "s3cret");
  const std::vector<uint8_t> rec = stored("JDO");
  PasswordField field;
  std::memcpy(field.data(), rec.data() + kUser.field("password").offset, field.size());
  EXPECT_TRUE(password_is_scrambled(field, "JDO"));
  EXPECT_EQ(std::search(rec.begin(), rec.end(), std::begin("s3cret"), std::end("s3cret") - 1), rec.end());
  // The rest of the record is untouched.
  std::vector<uint8_t> expected = user_with("JDO", "jdoe", field);
  // The expected record is rebuilt around the field just read, so a difference can only come from
  // bytes outside the password.
  EXPECT_EQ(rec, expected);

  // Changed again with the old one; then emptied, which stores blanks.
  EXPECT_EQ(set("n3w", "s3cret", "JDO"), kPwChanged);
  EXPECT_EQ(get("JDO"), "n3w");
  EXPECT_EQ(set("", "n3w", "JDO"), kPwChanged);
  EXPECT_EQ(get("JDO"), "");
  // An empty password is kept as a blank field, not as a scrambled one.
  EXPECT_EQ(stored("JDO"), user_with("JDO", "jdoe", plain("")));
}

TEST_F(Passwords, AWrongOldPasswordOrATooLongNewOneChangesNothing) {
  make_user_file({user_with("JDO", "jdoe", plain("hunter2"))});
  const std::vector<uint8_t> before = stored("JDO");
  // "hunter3" has the stored length of 7 and differs only in its text; "hunter", at 6, is reported
  // as a length mismatch instead.
  EXPECT_EQ(set("new", "hunter3", "JDO"), kPwOldText);
  EXPECT_EQ(set("new", "hunter", "JDO"), kPwOldLength);
  // The old password is right here, so the length of 30 alone causes the refusal. It shares its
  // result with a failed rewrite.
  EXPECT_EQ(set(std::string(30, 'n'), "hunter2", "JDO"), kPwNotRewritten);
  EXPECT_EQ(stored("JDO"), before);
  // Trailing blanks of the old password do not count: "hunter2  " matches at 7 characters. 29 is
  // the longest new password accepted.
  EXPECT_EQ(set(std::string(29, 'n'), "hunter2  ", "JDO"), kPwChanged);
  EXPECT_EQ(get("JDO"), std::string(29, 'n'));
}

TEST_F(Passwords, FailuresOfTheUserFileAreResults) {
  make_user_file({user_with("JDO", "jdoe", plain(""))});
  const uint32_t unknown = set("pw", "", "XXX");
  EXPECT_NE(unknown, kPwChanged);
  EXPECT_GT(unknown, 3u);  // the read's status
  // Only the rewrite fails, so the record is still found and read first.
  test_driver.fail["rewrite:USER"] = 200580;
  EXPECT_EQ(set("pw", "", "JDO"), kPwNotRewritten);
  // The stored password is still empty, which is why the UT_SET_PASS call below succeeds with an
  // old length of 0.
  EXPECT_EQ(get("JDO"), "");
  // The routines for ILF code take the lengths by address.
  test_driver.fail.clear();
  const uint16_t new_len = 2, old_len = 0, width = 8;
  EXPECT_EQ(UT_SET_PASS("pw", &new_len, "", &old_len, "JDO"), kPwChanged);
  char dest[8];
  // Returns the password's length, 2, while width tells how many bytes of dest are filled, the
  // last 6 with blanks.
  EXPECT_EQ(UT_GET_PASS(dest, &width, "JDO", nullptr, nullptr), 2u);
  EXPECT_EQ(std::string(dest, 8), "pw      ");
}

// The one check the login dialog and the network listener make.
TEST_F(Passwords, TheLoginCheckReadsEitherFormAndNamesWhatIsWrong) {
  EXPECT_FALSE(ut_user_file_in_use()) << "no USER file";
  EXPECT_EQ(ut_check_login("jdoe", "hunter2"), LoginCheck::no_user_file);
  // Called between a check and the making of the next USER file, here and again after the empty
  // one. Keep that order when adding a file.
  ut_forget_user_pw_file();
  make_user_file({});
  EXPECT_FALSE(ut_user_file_in_use()) << "an empty USER file";
  ut_forget_user_pw_file();

  PasswordField scrambled;
  // Scrambled for "ABC", the id of the record it goes into below; the key byte comes from the user
  // id, so the two must agree.
  ASSERT_TRUE(store_password(scrambled, "s3cret", "ABC"));
  // Zero bytes: a record laid out without a password; "PAA" is a user id
  // whose key byte is 1, which a zero byte at the marker must not fool.
  PasswordField zero{}, zero_padded{};
  std::memcpy(zero_padded.data(), "hunter2", 7);
  make_user_file({user_with("JDO", "jdoe", plain("hunter2")), user_with("ABC", "ann", scrambled),
                  user_with("NOP", "nopass", plain("")), user_with("PAA", "zeroed", zero),
                  user_with("ZER", "zero-padded", zero_padded)});
  EXPECT_TRUE(ut_user_file_in_use());
  struct Case {
    const char* name;
    const char* password;
    LoginCheck expected;
  };
  // A password has to match in full and in case: both a prefix ("hunter") and an extension
  // ("hunter22") fail. Names are case-sensitive too, and an empty name is unknown even though some
  // records hold no password.
  const Case cases[] = {
      {"jdoe", "hunter2", LoginCheck::accepted},
      {"jdoe", "hunter", LoginCheck::wrong_password},
      {"jdoe", "hunter22", LoginCheck::wrong_password},
      {"jdoe", "Hunter2", LoginCheck::wrong_password},
      {"jdoe", "", LoginCheck::wrong_password},
      {"ann", "s3cret", LoginCheck::accepted},
      {"ann", "s3creT", LoginCheck::wrong_password},
      {"nopass", "", LoginCheck::accepted},
      {"nopass", "x", LoginCheck::wrong_password},
      {"zeroed", "", LoginCheck::accepted},
      {"zeroed", "x", LoginCheck::wrong_password},
      {"zero-padded", "hunter2", LoginCheck::accepted},
      {"zero-padded", "hunter", LoginCheck::wrong_password},
      {"JDOE", "hunter2", LoginCheck::unknown_user},
      {"", "", LoginCheck::unknown_user},
  };
  for (const Case& c : cases) EXPECT_EQ(ut_check_login(c.name, c.password), c.expected) << c.name << "/" << c.password;
  EXPECT_EQ(ut_check_login(std::string(81, 'j'), ""), LoginCheck::unknown_user) << "longer than the key";
}

// The login name "jdoe" only finds the record. The scramble is keyed by that record's user id,
// "JDO", which the check on the stored field confirms.
TEST_F(Passwords, TheLoginPasswordChangeStoresTheScrambledFormOfTheRecordsOwnId) {
  make_user_file({user_with("JDO", "jdoe", plain("hunter2"))});
  EXPECT_EQ(ut_change_login_password("jdoe", "n3w"), LoginPasswordChange::changed);
  EXPECT_EQ(get("JDO"), "n3w");
  EXPECT_EQ(ut_check_login("jdoe", "n3w"), LoginCheck::accepted);
  const std::vector<uint8_t> rec = stored("JDO");
  PasswordField field;
  std::memcpy(field.data(), rec.data() + kUser.field("password").offset, field.size());
  EXPECT_TRUE(password_is_scrambled(field, "JDO"));

  EXPECT_EQ(ut_change_login_password("nobody", "x"), LoginPasswordChange::no_record);
  // A password of 30 characters and a failing rewrite give the same result, and after both the
  // earlier "n3w" still reads back.
  EXPECT_EQ(ut_change_login_password("jdoe", std::string(30, 'x')), LoginPasswordChange::not_rewritten);
  test_driver.fail["rewrite:USER"] = 200580;
  EXPECT_EQ(ut_change_login_password("jdoe", "other"), LoginPasswordChange::not_rewritten);
  test_driver.fail.clear();
  EXPECT_EQ(get("JDO"), "n3w");
}

}  // namespace
}  // namespace vorn::test
