// The login dialogs, driven on the headless terminal against a real USER
// file, with every screen they show taken as a test snapshot.
#include "terminal/dialogs/login_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/startup.h"
#include "session/user_passwords.h"
#include "platform/term_backend.h"
#include "support/front_fixture.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/profile/profile.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/screen_snapshot.h"
#include "terminal/test_scripts/test_script.h"

namespace vorn::test {
namespace {

constexpr uint16_t kEnter = special_key(kVkReturn);
constexpr uint16_t kEscape = special_key(kVkEscape);
constexpr uint16_t kTab = special_key(kVkTab);
constexpr uint16_t kF2 = special_key(kVkF1 + 1);  // Change Password
constexpr uint16_t kF3 = special_key(kVkF1 + 2);  // Clear Entries
constexpr uint16_t kF4 = special_key(kVkF1 + 3);  // Remap Keyboard?
constexpr uint16_t kF5 = special_key(kVkF1 + 4);  // the next recent host

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ClientLoginParams g_handed;
int g_handed_count = 0;
void receive_client_login(const ClientLoginParams& p) {
  g_handed = p;
  ++g_handed_count;
}

class LoginDialogTest : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    start_on_native_driver();
    setenv("VORN_INI", (std::filesystem::path(root.path()) / "vorn.ini").c_str(), 1);
    unsetenv("VORNUSER");
    setenv("VORN_TST_DIR", (std::filesystem::path(root.path()) / "screens").c_str(), 1);
    tm_script_init();  // test mode: every edit leaves a snapshot
    auto backend = std::make_unique<HeadlessBackend>();
    headless = backend.get();
    tm_use_backend(std::move(backend));
    tm_reset_input();
    g_handed = {};
    g_handed_count = 0;
    tm_set_client_login_sink(receive_client_login);
  }
  void TearDown() override {
    tm_set_client_login_sink(nullptr);
    unsetenv("VORN_TST_DIR");
    unsetenv("VORN_INI");
    unsetenv("VORNUSER");
    FrontTest::TearDown();
  }

  // A USER file with these users (operating-system name, password), each
  // password in the scrambled form.
  void users(const std::vector<std::pair<std::string, std::string>>& list) {
    std::vector<std::vector<uint8_t>> records;
    int n = 0;
    for (const auto& [name, password] : list) {
      std::vector<uint8_t> rec(kUser.size, ' ');
      const std::string id = "U" + std::to_string(10 + n++);
      put_text(rec.data(), kUser.field("user_id"), id);
      put_text(rec.data(), kUser.field("os_name"), name);
      PasswordField field;
      EXPECT_TRUE(store_password(field, password, id.c_str()));
      std::copy(field.begin(), field.end(), rec.begin() + kUser.field("password").offset);
      records.push_back(rec);
    }
    arb* access = make_file(described(fd_user), records);
    ASSERT_NE(access, nullptr);
    ASSERT_TRUE(fm_close(access, 0));
  }

  void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) headless->push_key(c);
  }
  void type(const std::string& text) {
    for (char c : text) headless->push_key(static_cast<uint8_t>(c));
  }
  // A user name, Tab, a password.
  void name_and_password(const std::string& user, const std::string& password) {
    type(user);
    keys({kTab});
    type(password);
  }

  // Every snapshot written so far, in order.
  std::vector<std::string> screens() const {
    std::vector<std::string> all;
    for (uint32_t n = 0; n < tm_snapshot_count(); ++n) all.push_back(read_file(tm_snapshot_path(n)));
    return all;
  }
  std::string all_screens() const {
    std::string text;
    for (const std::string& s : screens()) text += s;
    return text;
  }
  static std::string password_of(const std::string& os_name) {
    char buf[30];
    const uint16_t n = ut_get_user_pw(buf, sizeof buf, nullptr, os_name.data(), static_cast<uint16_t>(os_name.size()));
    return std::string(buf, n);
  }

  HeadlessBackend* headless = nullptr;
};

TEST_F(LoginDialogTest, WithoutUsersNoLoginIsAskedFor) {
  EXPECT_TRUE(tm_login_dlg()) << "no USER file";
  users({});
  EXPECT_TRUE(tm_login_dlg()) << "an empty USER file";
  EXPECT_EQ(tm_login_name(), "");
  EXPECT_EQ(tm_snapshot_count(), 0u) << "nothing was shown";
}

TEST_F(LoginDialogTest, AGoodPasswordLogsInAndTheNameIsRememberedForNextTime) {
  users({{"ann", "river9"}, {"jdoe", "hunter2"}});
  name_and_password("jdoe", "hunter2");
  keys({kEnter});
  ASSERT_TRUE(tm_login_dlg());
  EXPECT_EQ(tm_login_name(), "jdoe");
  EXPECT_EQ(tm_profile_get("Master", "last user"), "jdoe");
  const std::vector<std::string> shown = screens();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("vorN Login Information"), std::string::npos);
  EXPECT_NE(shown[0].find("User Name"), std::string::npos);
  EXPECT_NE(shown[0].find("jdoe"), std::string::npos);
  EXPECT_EQ(shown[0].find("Confirm Password"), std::string::npos) << "hidden in login mode";

  // The next dialog starts on the password with the last user filled in.
  type("hunter2");
  keys({kEnter});
  ASSERT_TRUE(tm_login_dlg());
  EXPECT_EQ(tm_login_name(), "jdoe");
  EXPECT_EQ(all_screens().find("hunter2"), std::string::npos) << "a password never shows";
}

// Ctrl-J is "TAB 2": the next field, as in the default keymaps.
TEST_F(LoginDialogTest, CtrlJMovesToTheNextFieldAsTabDoes) {
  users({{"jdoe", "hunter2"}});
  type("jdoe");
  keys({0x0A});
  type("hunter2");
  keys({kEnter});
  ASSERT_TRUE(tm_login_dlg());
  EXPECT_EQ(tm_login_name(), "jdoe");
}

TEST_F(LoginDialogTest, VornuserFillsTheNameBeforeTheLastUser) {
  users({{"ann", "river9"}, {"jdoe", "hunter2"}});
  tm_profile_put("Master", "last user", "jdoe");
  setenv("VORNUSER", "ann", 1);
  type("river9");  // the caret starts on the password
  keys({kEnter});
  ASSERT_TRUE(tm_login_dlg());
  EXPECT_EQ(tm_login_name(), "ann");
}

// A refused check shows its message in a warning box, keeps the dialog
// open and lets the user go on; nothing is accepted.
TEST_F(LoginDialogTest, RefusalsShowTheirMessageAndKeepTheDialogOpen) {
  users({{"jdoe", "hunter2"}});
  struct Case {
    const char* name;
    std::string user, password;
    uint16_t action;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"wrong password", "jdoe", "hunter3", kEnter, "Invalid Password"},
      {"short password", "jdoe", "hunter", kEnter, "Invalid Password"},
      {"empty password", "jdoe", "", kEnter, "Invalid Password"},
      {"unknown user", "jdoex", "hunter2", kEnter, "The requested User could not be found in the USER file"},
      {"name differs in case", "JDOE", "hunter2", kEnter, "The requested User could not be found in the USER file"},
      {"change without the current password", "jdoe", "wrong", kF2,
       "You must enter the current password before changing it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tm_reset_snapshots();
    name_and_password(c.user, c.password);
    keys({c.action, kEnter, kEscape});  // the action, the box acknowledged, cancel
    EXPECT_FALSE(tm_login_dlg());
    const std::vector<std::string> shown = screens();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[1].find("User/Password Error"), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find(c.message), std::string::npos) << shown[1];
    EXPECT_EQ(shown[2].find(c.message), std::string::npos) << "the box is gone";
    EXPECT_EQ(headless->queued(), 0u);
  }
  EXPECT_EQ(password_of("jdoe"), "hunter2");
}

TEST_F(LoginDialogTest, AChangedPasswordIsStoredScrambledAndWorksAtTheNextLogin) {
  users({{"jdoe", "hunter2"}});
  name_and_password("jdoe", "hunter2");
  keys({kF2});  // change mode: new password and confirmation
  name_and_password("n3w-pass", "n3w-pass");
  keys({kEnter});  // stored; back in login mode with the status line
  name_and_password("jdoe", "n3w-pass");
  keys({kEnter});
  ASSERT_TRUE(tm_login_dlg());
  EXPECT_EQ(tm_login_name(), "jdoe");
  EXPECT_EQ(password_of("jdoe"), "n3w-pass");

  const std::vector<std::string> shown = screens();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[1].find("New Password"), std::string::npos);
  EXPECT_NE(shown[1].find("Confirm Password"), std::string::npos);
  EXPECT_NE(shown[1].find("<Ok>"), std::string::npos);
  EXPECT_NE(shown[2].find("Password Updated"), std::string::npos);
  EXPECT_NE(shown[2].find("<Login>"), std::string::npos);
  EXPECT_EQ(all_screens().find("n3w-pass"), std::string::npos);
  EXPECT_EQ(all_screens().find("hunter2"), std::string::npos);

  // The stored field does not hold the password as typed.
  SysFileDesc d;
  fd_user(d.fd, KeyArray(d.keys), SegArray(d.segs));
  ASSERT_TRUE(fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15));
  std::vector<uint8_t> rec;
  ASSERT_TRUE(read_key(d.fd.arb, std::vector<uint8_t>{'U', '1', '0'}, &rec));
  EXPECT_TRUE(fm_close(d.fd.arb, 0));
  const std::string field(rec.begin() + kUser.field("password").offset,
                          rec.begin() + kUser.field("password").offset + 30);
  EXPECT_EQ(field.find("n3w"), std::string::npos);
}

TEST_F(LoginDialogTest, MismatchedConfirmationOrCancelInChangeModeChangesNothing) {
  users({{"jdoe", "hunter2"}});
  name_and_password("jdoe", "hunter2");
  keys({kF2});
  name_and_password("one", "two");
  keys({kEnter, kEnter});  // "Passwords don't match", acknowledged
  keys({kEscape});         // cancel in change mode: back to login mode
  keys({kEscape});         // cancel in login mode: the dialog fails
  EXPECT_FALSE(tm_login_dlg());
  EXPECT_EQ(password_of("jdoe"), "hunter2");
  const std::vector<std::string> shown = screens();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_NE(shown[2].find("Change Password Error"), std::string::npos);
  EXPECT_NE(shown[2].find("Passwords don't match - please try again"), std::string::npos);
  EXPECT_NE(shown[4].find("<Login>"), std::string::npos) << "login mode again";
}

TEST_F(LoginDialogTest, ClearEntriesEmptiesTheFields) {
  users({{"jdoe", "hunter2"}});
  name_and_password("someone", "xx");
  keys({kF3});  // cleared: the caret is back on the user name
  name_and_password("jdoe", "hunter2");
  keys({kEnter});
  ASSERT_TRUE(tm_login_dlg());
  EXPECT_EQ(tm_login_name(), "jdoe");
}

TEST_F(LoginDialogTest, CancellingTheLoginEndsTheProgramWithMinusOne) {
  users({{"jdoe", "hunter2"}});
  keys({kEscape});
  try {
    tm_login();
    FAIL() << "the dialog returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), -1);
  }
}

// The input ends while the dialog waits for a key: the program's end leaves
// the dialog, and whoever catches it finds the screen's own field lookup
// again, not one into the dialog that is gone.
TEST_F(LoginDialogTest, TheEndOfTheInputLeavesNoLookupIntoTheDialog) {
  users({{"jdoe", "hunter2"}});
  const FieldLookup before = tm_set_field_lookup(nullptr);
  tm_set_field_lookup(before);
  try {
    tm_login();
    FAIL() << "the dialog returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code(), kExitInputEnded);
  }
  const FieldLookup in_use = tm_set_field_lookup(before);
  EXPECT_EQ(in_use, before);
}

TEST_F(LoginDialogTest, TheSessionTakesTheNameOnlyAfterTheCheck) {
  users({{"jdoe", "hunter2"}});
  name_and_password("jdoe", "bad");
  keys({kEnter, kEnter});  // refused; the box acknowledged: the caret is on the password
  type("hunter2");
  keys({kEnter});
  std::string name = "unchanged";
  ASSERT_TRUE(tm_session_login("", &name));
  EXPECT_EQ(name, "jdoe");
}

// ---- the client login

TEST_F(LoginDialogTest, TheClientLoginHandsOnItsEntriesAndRemembersThem) {
  name_and_password("jdoe", "pw1");
  keys({kTab});
  name_and_password("db.example", "7010");
  keys({kF4, kEnter});
  ASSERT_TRUE(tm_client_login_dlg());
  ASSERT_EQ(g_handed_count, 1);
  EXPECT_EQ(g_handed.user, "jdoe");
  EXPECT_EQ(g_handed.password, "pw1");
  EXPECT_EQ(g_handed.host, "db.example");
  EXPECT_EQ(g_handed.port, "7010");
  EXPECT_TRUE(g_handed.remap);
  // Nothing is remembered until the host has accepted the login.
  EXPECT_FALSE(tm_profile_get("Recent Hosts", "Host 1"));
  EXPECT_FALSE(tm_profile_get("jdoe", "host"));
  tm_client_login_accepted();
  EXPECT_EQ(tm_profile_get("Master", "last user"), "jdoe");
  EXPECT_EQ(tm_profile_get("jdoe", "host"), "db.example");
  EXPECT_EQ(tm_profile_get("jdoe", "port"), "7010");
  EXPECT_EQ(tm_profile_get("Recent Hosts", "Host 1"), "db.example");
  const std::string ini = read_file(std::filesystem::path(root.path()) / "vorn.ini");
  EXPECT_EQ(ini.find("pw1"), std::string::npos) << "no password in the profile";

  // The next time the user, host and port are filled in: the password alone.
  type("pw2");
  keys({kEnter});
  ASSERT_TRUE(tm_client_login_dlg());
  EXPECT_EQ(g_handed.user, "jdoe");
  EXPECT_EQ(g_handed.password, "pw2");
  EXPECT_EQ(g_handed.host, "db.example");
  EXPECT_EQ(g_handed.port, "7010");
  EXPECT_FALSE(g_handed.remap);

  // Cancel hands on nothing.
  keys({kEscape});
  EXPECT_FALSE(tm_client_login_dlg());
  EXPECT_EQ(g_handed_count, 2);
}

// A host or port that cannot name a connection is refused in the dialog,
// with a warning, and nothing is handed on; a port of 1 to 65535 is taken.
TEST_F(LoginDialogTest, TheClientLoginRefusesAHostOrPortItCannotConnectTo) {
  struct Case {
    std::string host, port, warning;
  };
  const std::string bad_port = "The server port is a number from 1 to 65535";
  const std::vector<Case> cases = {
      {"127.0.0.1", "127.0.0.1", bad_port}, {"db", "0", bad_port},   {"db", "65536", bad_port},
      {"db", "", bad_port},                 {"db", "70 10", bad_port}, {"", "7010", "Enter the remote host"},
      {"db", "1", ""},                      {"db", "65535", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + c.port);
    const size_t screens_before = screens().size();
    keys({kF3});
    type("u");
    keys({kTab, kTab});
    type(c.host);
    keys({kTab});
    type(c.port);
    keys({kEnter});
    // A refusal's warning is acknowledged and the dialog cancelled.
    if (!c.warning.empty()) keys({kEnter, kEscape});
    EXPECT_EQ(tm_client_login_dlg(), c.warning.empty());
    EXPECT_EQ(g_handed_count, c.warning.empty() ? 1 : 0);
    const std::vector<std::string> all = screens();
    const bool warned = std::any_of(all.begin() + static_cast<long>(screens_before), all.end(),
                                    [&](const std::string& s) { return !c.warning.empty() && s.find(c.warning) != std::string::npos; });
    EXPECT_EQ(warned, !c.warning.empty());
    g_handed_count = 0;
  }
}

TEST_F(LoginDialogTest, RecentHostsKeepTheTenNewestWithoutDuplicates) {
  for (int n = 1; n <= 11; ++n) {
    keys({kF3});
    type("u");
    keys({kTab, kTab});
    type("host" + std::to_string(n));
    keys({kTab});
    type("7010");
    keys({kEnter});
    ASSERT_TRUE(tm_client_login_dlg());
    tm_client_login_accepted();
  }
  std::vector<std::string> expected;
  for (int n = 11; n >= 2; --n) expected.push_back("host" + std::to_string(n));
  EXPECT_EQ(tm_read_recent_hosts(), expected);

  // host9 is number 3: a login to it moves it to the front, once. F5 offers
  // the stored hosts in turn (host11, host10, host9).
  keys({kF5, kF5, kF5, kEnter});
  ASSERT_TRUE(tm_client_login_dlg());
  tm_client_login_accepted();
  EXPECT_EQ(g_handed.host, "host9");
  expected = {"host9", "host11", "host10", "host8", "host7", "host6", "host5", "host4", "host3", "host2"};
  EXPECT_EQ(tm_read_recent_hosts(), expected);
}

TEST(RecentHosts, TheListAfterALogin) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  struct Case {
    std::string current;
    std::vector<std::string> stored, expected;
  };
  const std::vector<Case> cases = {
      {"x", {}, {"x"}},
      {"x", {"a", "b"}, {"x", "a", "b"}},
      {"c", ten, {"c", "a", "b", "d", "e", "f", "g", "h", "i", "j"}},
      {"x", ten, {"x", "a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"a", {"a"}, {"a"}},
      {"", {"a", "b"}, {"a", "b"}},  // no host typed: the list stays
  };
  for (const Case& c : cases) EXPECT_EQ(tm_recent_hosts_after(c.current, c.stored), c.expected) << c.current;
}

}  // namespace
}  // namespace vorn::test
