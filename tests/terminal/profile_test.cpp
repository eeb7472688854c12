/*
 * Checks how settings are kept per user in an INI text, first with the parser and writer on plain
 * strings, then through the profile calls on a real file. The fixture aims VORN_INI at a temporary
 * directory and hangs a USER record on ctl; calls that take no section name get theirs from that
 * record, here [alice]. Tests seed the file with raw text or a profile call, then compare the
 * value read or the exact file text, so spacing, key order and line ends count as behaviour.
 */
#include "terminal/profile/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/control_block.h"
#include "core/record_layout.h"
#include "core/system_records.h"
#include "terminal/profile/ini_file.h"
#include "terminal_fixture.h"

namespace vorn {
namespace {

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A profile in a temporary directory (VORN_INI) and a session whose USER
// record names the operating-system user "alice".
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    // Only the path is set here and no file is made, so a test can begin with a missing profile.
    ini = root.path() + "/profile.ini";
    setenv("VORN_INI", ini.c_str(), 1);
    std::memset(user, ' ', sizeof user);
    put_text(user, kUser.field("os_name"), "alice");
    ctl.user_rec = user;
  }
  void TearDown() override { unsetenv("VORN_INI"); }

  test::TempDataRoot root;
  std::string ini;
  uint8_t user[kUser.size];
};

// Lookups ignore case, blanks and a carriage return around a value are dropped, and so are the
// enclosing quotes. A line without "=" is skipped and does not end its section. An empty value
// gives "", while an absent key or section gives nullopt.
TEST(IniFile, ReadsSectionsAndKeysAsProfileStringsDo) {
  const IniFile ini = IniFile::parse(
      "; a comment\n"
      "[Master]\n"
      "  Last User =  bob  \r\n"
      "[Recent Hosts]\n"
      "Host 1=\"alpha\"\n"
      "broken line\n"
      "Host 2=\n");
  EXPECT_EQ(ini.get("master", "last user"), "bob");
  EXPECT_EQ(ini.get("Recent Hosts", "HOST 1"), "alpha");
  EXPECT_EQ(ini.get("Recent Hosts", "Host 2"), "");
  EXPECT_EQ(ini.get("Recent Hosts", "Host 3"), std::nullopt);
  EXPECT_EQ(ini.get("Nowhere", "Host 1"), std::nullopt);
}

TEST(IniFile, WritingKeepsEverythingElseAndCannotAddLines) {
  const std::string original = "; keep me\n[A]\nx=1\n# and me\ny=2\n[B]\nz=3\n";
  IniFile ini = IniFile::parse(original);
  EXPECT_EQ(ini.text(), original);
  // A key that exists is replaced on its own line and takes the caller's spelling, while the
  // header keeps its old one. A new key goes to the end of its section, ahead of [B].
  ini.set("a", "X", "10");
  ini.set("A", "w", "new");
  ini.set("C", "k", "v\n[Evil]\nk=1");
  // The bracket and the line break each turn into a blank, so the name is stored as "D  [E" with
  // two blanks and stays one header.
  ini.set("D]\n[E", "k", "v");
  EXPECT_EQ(ini.text(), "; keep me\n[A]\nX=10\n# and me\ny=2\nw=new\n[B]\nz=3\n[C]\nk=v [Evil] k=1\n[D  [E]\nk=v\n");
  // Line ends of either kind are written back as "\n", once and for all.
  EXPECT_EQ(IniFile::parse("[A]\r\r\nx=1\r\n").text(), "[A]\nx=1\n");
  const IniFile again = IniFile::parse(ini.text());
  EXPECT_EQ(again.get("C", "k"), "v [Evil] k=1");
  EXPECT_EQ(again.get("Evil", "k"), std::nullopt);
}

TEST_F(ProfileTest, LocationIsVornIniElseHome) {
  EXPECT_EQ(tm_ini_path(), ini);
  unsetenv("VORN_INI");
  const char* home = std::getenv("HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(tm_ini_path(), "/home/someone/.vorn.ini");
  if (home) setenv("HOME", home, 1);
}

TEST_F(ProfileTest, IntegersRoundTripAndBadValuesKeepWhatWasThere) {
  int32_t value = 42;
  tm_ini_read("Text Color", &value);  // no file yet
  EXPECT_EQ(value, 42);
  tm_ini_write("Text Color", 12632256);
  tm_ini_read("Text Color", &value);
  EXPECT_EQ(value, 12632256);
  EXPECT_NE(test::read_text_file(ini).find("[alice]\nText Color=12632256\n"), std::string::npos);

  // The whole value must be one decimal number that fits 32 bits: "12abc" is not read as 12, and
  // 99999999999 is above 2147483647. Blanks may surround the number but not split it from its
  // sign.
  for (const char* bad : {"", "   ", "12abc", "0x10", "99999999999", "- 5"}) {
    write_file(ini, std::string("[alice]\nText Color=") + bad + "\n");
    value = 7;
    tm_ini_read("Text Color", &value);
    EXPECT_EQ(value, 7) << "\"" << bad << "\"";
  }
  write_file(ini, "[ALICE]\ntext color = -5 \n");
  tm_ini_read("Text Color", &value);
  EXPECT_EQ(value, -5);
}

TEST_F(ProfileTest, WindowPositionNeedsFourNumbers) {
  WinRect rect;
  tm_get_winpos(&rect);  // nothing stored
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right - rect.left, kDefaultWinWidth);
  EXPECT_EQ(rect.bottom - rect.top, kDefaultWinHeight);

  tm_put_winpos({20, 30, 420, 330});
  // The rectangle holds edges but the file holds left, top, width and height: 420 - 20 = 400 and
  // 330 - 30 = 300. Reading adds them back, so bottom is 30 + 300 = 330.
  EXPECT_EQ(tm_profile_get("alice", "Window Position"), "20, 30, 400, 300");
  tm_get_winpos(&rect);
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.bottom, 330);

  for (const char* bad : {"5, 5", "1, 2, 3, 4, 5", "a, b, c, d", "1, 2, 3, 4x", ""}) {
    write_file(ini, std::string("[alice]\nWindow Position=") + bad + "\n");
    // Unlike the integer read, a bad value here overwrites the result with the defaults. One bad
    // number rejects all four: "1, 2, 3, 4x" gives left 10, not 1.
    tm_get_winpos(&rect);
    EXPECT_EQ(rect.left, 10) << bad;
    EXPECT_EQ(rect.right - rect.left, kDefaultWinWidth) << bad;
  }
}

TEST_F(ProfileTest, WithoutAUserSectionNothingIsReadOrWritten) {
  // Sections with an empty and a blank name are planted so that a missing user name cannot match
  // either of them by accident.
  write_file(ini, "[]\nText Color=5\n[ ]\nText Color=6\n");
  ctl.user_rec = nullptr;
  std::string section;
  EXPECT_FALSE(tm_ini_section(&section));
  int32_t value = 1;
  tm_ini_read("Text Color", &value);
  tm_ini_write("Background Color", 9);
  tm_put_winpos({1, 2, 3, 4});
  EXPECT_EQ(value, 1);
  EXPECT_EQ(test::read_text_file(ini), "[]\nText Color=5\n[ ]\nText Color=6\n");

  // The thin client's login name stands in for the USER record.
  tm_set_client_user("carol   ");
  ASSERT_TRUE(tm_ini_section(&section));
  EXPECT_EQ(section, "carol");
  tm_ini_write("Background Color", 9);
  EXPECT_EQ(tm_profile_get("carol", "Background Color"), "9");
}

TEST_F(ProfileTest, OtherSectionsAndLinesSurviveAWrite) {
  write_file(ini, "[Master]\nlast user=bob\n[Recent Hosts]\nHost 1=alpha\n");
  ASSERT_TRUE(tm_profile_put("Recent Hosts", "Host 2", "beta"));
  tm_ini_write("Text Color", 3);
  // A new key joins the end of its section, and a section not yet there is added at the end of the
  // file.
  EXPECT_EQ(test::read_text_file(ini), "[Master]\nlast user=bob\n[Recent Hosts]\nHost 1=alpha\nHost 2=beta\n[alice]\nText Color=3\n");
  // Nothing but the profile itself is left in its directory.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ProfileTest, AnUnreadableProfileIsLeftAlone) {
  // A directory fails to open as a file even for root, whom permission bits would not stop.
  std::filesystem::create_directory(ini);  // a directory where the file should be
  EXPECT_EQ(tm_profile_get("alice", "Text Color"), std::nullopt);
  EXPECT_FALSE(tm_profile_put("alice", "Text Color", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(ini));
}

}  // namespace
}  // namespace vorn
