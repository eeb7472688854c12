// The login dialog in runs of the real program ("-login"), typed through
// the headless terminal's key file: the session's user is the typed name
// only after its password was checked, and a cancelled dialog ends the run
// with exit code -1.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

constexpr const char* kNotFound = "not found in USER File";

class LoginRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user of the dialog is not this machine's user: without the
    // dialog the start-up would end with 200020.
    const std::vector<uint8_t> rec = test::user_record("SOM", "someone-typed", "pw9");
    ASSERT_FALSE(rec.empty());
    ASSERT_TRUE(test::seed_data_root(root.path()));
    ASSERT_TRUE(test::seed_users(root.path(), {rec}));
  }

  test::ProgramRun run_with_keys(const std::string& keys) {
    const std::string key_file = root.path() + "/keys.txt";
    std::ofstream(key_file) << keys;
    const std::string env = "env VORN_TERMINAL=headless TERM=no-such-tt VORNPATH=" + root.path() +
                            " VORN_INI=" + root.path() + "/vorn.ini VORN_KEY_FILE=" + key_file + " ";
    return test::run_program("timeout", "120 " + env + VORN_BINARY + " -login");
  }

  test::TempDataRoot root;
};

TEST_F(LoginRun, TheTypedUserBecomesTheSessionsUserAfterTheCheck) {
  // Tab to the password, Enter to log in; the run goes on past the user
  // match until the key file is used up.
  const test::ProgramRun r = run_with_keys("\"someone-typed\"\n0x109\n\"pw9\"\n0x10D\n");
  EXPECT_EQ(r.err.find(kNotFound), std::string::npos) << r.err;
  EXPECT_NE(r.status, 255) << r.err;
  EXPECT_NE(r.status, 84) << r.err;
  EXPECT_EQ(r.err.find("pw9"), std::string::npos);
}

TEST_F(LoginRun, ARefusedLoginNeverBecomesTheUser) {
  struct Case {
    const char* name;
    const char* keys;
    int status;
  };
  const std::vector<Case> cases = {
      // Refused, the warning acknowledged, then Escape: exit code -1.
      {"cancelled", "\"someone-typed\"\n0x109\n\"bad\"\n0x10D\n0x10D\n0x11B\n", 255},
      // Refused, and the keys end with the dialog still open.
      {"input ends", "\"someone-typed\"\n0x109\n\"bad\"\n0x10D\n0x10D\n", 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProgramRun r = run_with_keys(c.keys);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.find(kNotFound), std::string::npos) << "the start-up never got past the dialog";
  }
  EXPECT_NE(run_with_keys("0x11B\n").err.find("exit code -1"), std::string::npos);
}

}  // namespace
}  // namespace vorn
