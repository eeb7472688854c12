// A USER password given in a seed source, through the real seed tool and
// the real program's login dialog ("-login", typed through the headless
// terminal's key file): the seeded password lets its user in, a wrong one
// does not, a user seeded without one logs in with an empty password, and
// the USER file never holds the password in the clear.
//
// A login that passes goes on to the keymap of the terminal type, which
// "no-such-tt" does not have: the start-up then ends naming the session's
// user, which shows whom the dialog let in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/system_records.h"
#include "session/user_passwords.h"
#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr char kUsers[] =
    "file = USER\n"
    "\n"
    "user_id = HUN\n"
    "os_name = seeded-user\n"
    "password = hunter2\n"
    "\n"
    "user_id = NOP\n"
    "os_name = no-password\n";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SeededPassword : public ::testing::Test {
 protected:
  // The seed sources of data/ without the system dictionaries (a login
  // needs none), with the USER source replaced by users.
  std::string sources_with(const std::string& users) {
    const std::string dir = base.path() + "/data";
    fs::create_directories(dir);
    for (const char* part : {"system", "messages", "tokens", "keymaps"})
      fs::copy(fs::path(VORN_SOURCE_DIR) / "data" / part, fs::path(dir) / part, fs::copy_options::recursive);
    std::ofstream(dir + "/system/user.rec", std::ios::trunc) << users;
    return dir;
  }

  test::ProgramRun seed(const std::string& users) {
    return test::run_program(VORNSEED_BINARY, "--data '" + sources_with(users) + "' '" + root() + "'");
  }

  // A run of "-login" with a fresh profile, so that no user name is
  // remembered from an earlier run.
  test::ProgramRun login(const std::string& keys) {
    const std::string key_file = base.path() + "/keys.txt";
    std::ofstream(key_file, std::ios::trunc) << keys;
    fs::remove(base.path() + "/vorn.ini");
    const std::string env = "env VORN_TERMINAL=headless TERM=no-such-tt VORNPATH=" + root() +
                            " VORN_INI=" + base.path() + "/vorn.ini VORN_KEY_FILE=" + key_file + " ";
    return test::run_program("timeout", "120 " + env + VORN_BINARY + " -login");
  }

  std::string root() const { return base.path() + "/root"; }
  std::string user_file() const { return root() + "/0SA/Data/USER.dat"; }

  test::TempDataRoot base;
};

TEST_F(SeededPassword, TheSeededPasswordLetsItsUserInAndAWrongOneDoesNot) {
  const test::ProgramRun seeded = seed(kUsers);
  ASSERT_EQ(seeded.status, 0) << seeded.err;
  struct Case {
    const char* what;
    const char* keys;  // user name, Tab, password, Enter (then the warning, then Escape)
    int status;
    const char* session_user;  // null: nobody was let in
  };
  const Case cases[] = {
      {"the seeded password", "\"seeded-user\"\n0x109\n\"hunter2\"\n0x10D\n", 1, "HUN"},
      {"a password one short", "\"seeded-user\"\n0x109\n\"hunter\"\n0x10D\n0x10D\n0x11B\n", 255, nullptr},
      {"a password one long", "\"seeded-user\"\n0x109\n\"hunter22\"\n0x10D\n0x10D\n0x11B\n", 255, nullptr},
      {"no password for a user who has one", "\"seeded-user\"\n0x109\n0x10D\n0x10D\n0x11B\n", 255, nullptr},
      {"a user seeded without a password", "\"no-password\"\n0x109\n0x10D\n", 1, "NOP"},
      {"a password for a user who has none", "\"no-password\"\n0x109\n\"x\"\n0x10D\n0x10D\n0x11B\n", 255, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProgramRun r = login(c.keys);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.session_user) {
      EXPECT_NE(r.err.find("keymap \"no-such-tt\" of user \"" + std::string(c.session_user) + "\""), std::string::npos)
          << r.err;
    } else {
      EXPECT_NE(r.err.find("exit code -1"), std::string::npos) << "the dialog was cancelled: " << r.err;
      EXPECT_EQ(r.err.find("keymap"), std::string::npos) << "nobody got past the dialog: " << r.err;
    }
    EXPECT_EQ(r.err.find("hunter"), std::string::npos);
  }
}

TEST_F(SeededPassword, TheUserFileHoldsTheScrambledFormNotTheClearText) {
  const test::ProgramRun seeded = seed(kUsers);
  ASSERT_EQ(seeded.status, 0) << seeded.err;
  EXPECT_EQ(seeded.out.find("hunter2"), std::string::npos);
  const std::string bytes = slurp(user_file());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("hunter"), std::string::npos);
  // The record as stored: its field is the one the login dialog's change
  // would write for that user.
  const size_t at = bytes.find("HUNseeded-user");
  ASSERT_NE(at, std::string::npos);
  const FieldLayout& f = kUser.field("password");
  PasswordField stored, expected;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + f.offset), stored.size(), stored.begin());
  ASSERT_TRUE(store_password(expected, "hunter2", "HUN"));
  EXPECT_EQ(stored, expected);
}

TEST_F(SeededPassword, APasswordThatCannotBeStoredIsRefusedAtItsLineWithoutShowingIt) {
  const std::string users = std::string(kUsers) + "password = \"" + std::string(30, 's') + "\"\n";
  const test::ProgramRun r = seed(users);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("user.rec:9: password: a password may be 29 characters at most"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("sss"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(user_file())) << "nothing is written while the sources have errors";
}

}  // namespace
}  // namespace vorn
