// The two forms of the USER record's password field, and the scramble
// tables that stored files depend on.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "session/user_passwords.h"

namespace vorn {
namespace {

std::string hex(const PasswordField& f) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : f) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

PasswordField plain(const std::string& text) {
  PasswordField f;
  f.fill(' ');
  std::copy(text.begin(), text.end(), f.begin());
  return f;
}

// Pinned: passwords stored by any earlier build must read back, so these
// bytes never change. One user id per permutation (even and odd second
// character), and the key byte of both halves. The first was worked by hand:
// "secret" xor AF, "s" to 17, "c" to 8, "r" to 26 ..., the marker AE at 11,
// and position 3 mixed with 22 (8F xor 8F).
TEST(PasswordForms, ScrambledBytesArePinned) {
  EXPECT_EQ(password_key("JDO"), 0xAF);  // even first character: its low bits, then the third's
  EXPECT_EQ(password_key("ACE"), 0x31);  // odd: the second's, then the first's
  struct Case {
    const char* user;
    const char* password;
    const char* scrambled;
  };
  for (const Case c : {Case{"JDO", "secret", "8f8f8f008f8f8f8fcc8f8fae8f8fca8f8fdc8f8fdb8f8fca8f8fdd8f8f8f"},
                       Case{"ACE", "Pa55w0rd!", "111111111100111111611130041111105011011111041111431111465511"}}) {
    SCOPED_TRACE(c.user);
    PasswordField f;
    ASSERT_TRUE(store_password(f, c.password, c.user));
    EXPECT_EQ(hex(f), c.scrambled);
  }
}

TEST(PasswordForms, TheTablesKeepTheMarkerAndEveryPosition) {
  for (const PasswordPermutation& p : kPasswordScramble) {
    PasswordField f;
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i);
    for (const auto& s : p.swaps) std::swap(f[s[0]], f[s[1]]);
    EXPECT_EQ(f[kPasswordMarker], kPasswordWidth - 1);
    PasswordField sorted = f;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(sorted[i], i);
  }
}

TEST(PasswordForms, EveryPasswordReadsBackFromItsScrambledForm) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> byte(0x21, 0xFE), length(1, kPasswordMax);
  for (int round = 0; round < 2000; ++round) {
    const char user[3] = {static_cast<char>(byte(random)), static_cast<char>(byte(random)),
                          static_cast<char>(byte(random))};
    std::string password(length(random), ' ');
    for (char& ch : password) ch = static_cast<char>(byte(random));
    PasswordField f, work;
    ASSERT_TRUE(store_password(f, password, user));
    ASSERT_TRUE(password_is_scrambled(f, user));
    ASSERT_EQ(read_password(f, user, work), password) << round;
  }
}

TEST(PasswordForms, PlainAndEmptyFieldsReadAsTheyStand) {
  PasswordField f, work;
  EXPECT_EQ(read_password(plain("hunter2"), "JDO", work), "hunter2");
  EXPECT_EQ(read_password(plain(std::string(30, 'x')), "JDO", work), std::string(30, 'x'));
  ASSERT_TRUE(store_password(f, "", "JDO"));
  EXPECT_EQ(f, plain(""));
  EXPECT_FALSE(password_is_scrambled(f, "JDO"));
  EXPECT_EQ(read_password(f, "JDO", work), "");
  // Trailing blanks are not part of a password.
  ASSERT_TRUE(store_password(f, "abc   ", "JDO"));
  EXPECT_EQ(read_password(f, "JDO", work), "abc");
  // Zero bytes are padding too, and a field of them holds no password, also
  // for a user id whose key byte (1) a zero marker would match.
  ASSERT_EQ(password_key("PAA"), 1);
  PasswordField zero{};
  for (const char* user : {"JDO", "PAA"}) {
    SCOPED_TRACE(user);
    EXPECT_FALSE(password_is_scrambled(zero, user));
    EXPECT_EQ(read_password(zero, user, work), "");
  }
  PasswordField padded{};
  std::copy_n("hunter2", 7, padded.begin());
  EXPECT_EQ(read_password(padded, "JDO", work), "hunter2");
}

TEST(PasswordForms, APasswordLongerThanTwentyNineIsRefusedNotCut) {
  PasswordField f = plain("old");
  EXPECT_FALSE(store_password(f, std::string(30, 'a'), "JDO"));
  EXPECT_EQ(f, plain("old"));
  PasswordField work;
  ASSERT_TRUE(store_password(f, std::string(29, 'a'), "JDO"));
  EXPECT_EQ(read_password(f, "JDO", work), std::string(29, 'a'));
}

}  // namespace
}  // namespace vorn
