// The server password file: a line "user:password" per user, comments and
// empty lines left out, nothing when the setting or the line is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/environment.h"
#include "sql/sql_passwords.h"

namespace vorn::test {
namespace {

// Each test writes its own password text into a scratch directory named after the process id,
// points VORN_SQL_PASSWORDS at it and checks what sb_server_password answers for given user names.
// Every change of the variable is followed by env_reread, so that the lookup works from the new
// setting.
class ServerPasswords : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("vorn-passwords-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
  }
  // The setting goes before the directory does, so no later test in this process inherits a path
  // to a deleted file.
  void TearDown() override {
    unsetenv("VORN_SQL_PASSWORDS");
    env_reread();
    std::filesystem::remove_all(directory_);
  }
  void use_file(const std::string& text) {
    const std::string path = directory_ / "passwords";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the setting names the file; a second call replaces the old text.
    std::ofstream(path) << text;
    use_setting(path);
  }
  static void use_setting(const std::string& path) {
    setenv("VORN_SQL_PASSWORDS", path.c_str(), 1);
    env_reread();
  }
  std::filesystem::path directory_;
};

TEST_F(ServerPasswords, TheUsersLineGivesThePasswordToTheEndOfTheLine) {
  // Only the first colon separates: bob's password keeps its own colon and the trailing blank, and
  // loses just the carriage return.
  use_file("# the site's server logins\n\nalice:first\nbob:with: colon and blanks \r\nalicia:other\n");
  EXPECT_EQ(sb_server_password("alice"), "first");
  EXPECT_EQ(sb_server_password("bob"), "with: colon and blanks ");
  EXPECT_EQ(sb_server_password("alicia"), "other");
}

TEST_F(ServerPasswords, NoLineNoSettingOrNoFileGivesNothing) {
  use_file("alice:first\n#carol:commented\nnocolon\n");
  EXPECT_EQ(sb_server_password("carol"), "");
  EXPECT_EQ(sb_server_password("#carol"), "") << "a comment is not a user";
  EXPECT_EQ(sb_server_password("ali"), "") << "the whole name must match";
  EXPECT_EQ(sb_server_password("nocolon"), "");
  // alice was found-able in the earlier file, so an empty answer here comes from the path, which
  // names a file never created.
  use_setting((directory_ / "missing").string());
  EXPECT_EQ(sb_server_password("alice"), "");
  unsetenv("VORN_SQL_PASSWORDS");
  env_reread();
  EXPECT_EQ(sb_server_password("alice"), "");
}

}  // namespace
}  // namespace vorn::test
