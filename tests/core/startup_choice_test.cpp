// The user match and the choice of the first process.
#include <gtest/gtest.h>

#include <cstring>

#include "session/startup.h"
#include "core/startup_seams.h"
#include "core/system_services.h"
#include "startup_fixture.h"

namespace vorn::test {
namespace {

using Startup = StartupTest;

// The line fake_pi_exec logs for a first process: invocation byte 0 and all three levels at 2. The
// identity keeps a blank version as two blanks in a row, as in "ABC  2 CUST_ENTRY".
std::string runs_line(const std::string& identity, const std::string& db) {
  return "pi_exec " + identity + " invoc=0 db=" + db + " level=2 family=2 surface=2";
}

// Comparing the complete log pins the order as well as the presence of each step. The process runs
// at level 2, whose windows, buffers and file scope are released before wm_end_run, and the level
// is back at 1 afterwards. Without a USER file the user id stays blank.
TEST_F(Startup, TheStartUpStepsRunInOrderAndTheMainMenuRunsAtLevelTwo) {
  EXPECT_EQ(start(), 0);
  const std::vector<std::string> expected = {
      "cv_init", "pi_init", "la_init", "la_slct 00 1", "wm_init", "pc_init", "pl_init", "rt_cmpl_err",
      "sc_init", "ii_init", "se_init", "rm_init", "fp_init", "mp_init", "ip_init", "ap_open_alog",
      "qp_create_pend", "dd_init_defaults", runs_line("0LA 00 1 VORN MENU", ""),
      "wm_release 2", "pb_release 2", "fm_clr_scope 2", "wm_end_run"};
  EXPECT_EQ(startup_log.calls, expected);
  EXPECT_EQ(ctl.cur_level, 1u);
  EXPECT_EQ(ctl.user_rec, nullptr);
  EXPECT_EQ(std::string(ctl.user_id, 3), "   ");
}

// The matching record is the second one, so the look-up must go by the operating system name and
// not take the first record it reads. The whole record is compared, not only the id.
TEST_F(Startup, AKnownUserGetsItsRecordAndAnEmptyOrMissingUserFileLetsEveryoneIn) {
  make_user_file({user("AAA", "somebody else"), user("JDO", os_user())});
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(std::string(ctl.user_id, 3), "JDO");
  ASSERT_NE(ctl.user_rec, nullptr);
  EXPECT_EQ(std::memcmp(ctl.user_rec, user("JDO", os_user()).data(), kUser.size), 0);
  EXPECT_EQ(std::string(ctl.keymap_user, 3), "JDO");
}

// Here the file exists but holds no record, which gives the same result as no file: no user record
// and the main menu.
TEST_F(Startup, AnEmptyUserFileLetsEveryoneIn) {
  make_user_file({});
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(ctl.user_rec, nullptr);
  EXPECT_EQ(runs(), std::vector<std::string>{runs_line("0LA 00 1 VORN MENU", "")});
}

// Once the file holds a single record, a login name without one is refused. The missing pi_init in
// the log shows that the start-up ended before its later steps, and the -u option changes nothing.
TEST_F(Startup, AnOperatingSystemUserMissingFromANonEmptyUserFileEndsTheStartUp) {
  make_user_file({user("AAA", "somebody else")});
  // Before the options are read: even the usage ends here.
  EXPECT_EQ(start({"-u"}), 200020);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(std::count(startup_log.calls.begin(), startup_log.calls.end(), "pi_init"), 0);
  ASSERT_FALSE(reports.all().empty());
  EXPECT_EQ(reports.all().back().module, "BI");
  EXPECT_EQ(reports.all().back().text,
            "VORN Startup Failure: User System ID (" + os_user() + ") not found in USER File");
}

TEST_F(Startup, AUserFileThatCannotBeReadLetsNobodyIn) {
  // An open, a read or a start that fails for another reason than a missing
  // file or record is a start-up failure, never "no user control".
  struct Case {
    const char* slot;
    uint32_t status;
  };
  // The user file is sound in each case; only the scripted driver status differs, keyed by
  // operation and file, as in "open:USER". The result is 1, not the 200020 of an unknown user.
  for (const Case c : {Case{"open", 200530}, Case{"read", 200530}, Case{"start", 200630}}) {
    SCOPED_TRACE(c.slot);
    // The framework sets the fixture up once per test, so each case renews it by hand; otherwise
    // logged calls, reports and scripted failures would carry over.
    TearDown();
    SetUp();
    make_user_file({user("AAA", "somebody else")});
    test_driver.fail[std::string(c.slot) + ":USER"] = c.status;
    EXPECT_EQ(start(), 1);
    EXPECT_TRUE(runs().empty());
    ASSERT_FALSE(reports.all().empty());
    EXPECT_NE(reports.all().back().text.find("USER.dat (status " + std::to_string(c.status)),
              std::string::npos)
        << reports.all().back().text;
    EXPECT_EQ(ctl.user_rec, nullptr);
  }
}

// The start process counts only with a start database: the third case fills application, type and
// name but leaves the database blank, and gets the main menu. In the first case -t=input becomes
// type 2, and the options replace the user's DB1 as well.
TEST_F(Startup, FirstProcessComesFromTheOptionsThenTheUsersStartProcessThenTheMainMenu) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<uint8_t> user_record;  // empty: no USER file
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"options win over the start process", {"-a=ABC", "-t=input", "-p=CUST_ENTRY", "-d=XYZ"},
       user("JDO", os_user(), "DB1", "SAL", 4, "DAILY"), runs_line("ABC  2 CUST_ENTRY", "XYZ")},
      {"start process with a blank version", {}, user("JDO", os_user(), "DB1", "SAL", 4, "DAILY"),
       runs_line("SAL  4 DAILY", "DB1")},
      {"blank start database: main menu", {}, user("JDO", os_user(), "", "SAL", 4, "DAILY"),
       runs_line("0LA 00 1 VORN MENU", "")},
      {"no user record: main menu", {}, {}, runs_line("0LA 00 1 VORN MENU", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (!c.user_record.empty()) make_user_file({c.user_record});
    EXPECT_EQ(start(c.args), 0);
    EXPECT_EQ(runs(), std::vector<std::string>{c.expected});
  }
}

// The record is a request followed directly by a three-character database. Byte 36 is the
// invocation byte, seen again as invoc=1, and the x filler must not leak into the database. DB7
// from the file wins over -d=ZZZ.
TEST_F(Startup, AChildSessionTakesItsRequestAndDatabaseFromTheSessionFile) {
  std::vector<uint8_t> rec = request("INV", "03", 5, "STOCK QUERY");
  rec[36] = 1;
  rec.insert(rec.end(), {'D', 'B', '7'});
  rec.resize(200, 'x');
  make_session_file("K1234567", {rec});
  EXPECT_EQ(start({"-s=K1234567", "-d=ZZZ"}), 0);
  EXPECT_EQ(runs(), std::vector<std::string>{"pi_exec INV 03 5 STOCK QUERY invoc=1 db=DB7 level=2 family=2 surface=2"});
  EXPECT_EQ(std::string(session_key, 8), "K1234567");
}

// Both cases run the options' request, but the session key differs: it is blanked when the file
// exists without a record, and kept, padded to eight characters, when there is no file.
TEST_F(Startup, ASessionFileWithoutRecordOrWithoutFileLeavesTheOptionsRequest) {
  make_session_file("EMPTYKEY", {});
  EXPECT_EQ(start({"-s=EMPTYKEY", "-a=ABC", "-t=menu", "-p=M1"}), 0);
  EXPECT_EQ(runs(), std::vector<std::string>{runs_line("ABC  1 M1", "")});
  EXPECT_EQ(std::string(session_key, 8), "        ");

  TearDown();
  SetUp();
  EXPECT_EQ(start({"-s=NOFILE", "-a=ABC", "-t=menu", "-p=M1"}), 0);
  EXPECT_EQ(runs(), std::vector<std::string>{runs_line("ABC  1 M1", "")});
  EXPECT_EQ(std::string(session_key, 8), "NOFILE  ");
}

// The letter is case-sensitive and must directly follow the dash or slash. "/cx" counts while
// "/cdrom/x" does not: a second slash makes it a path.
TEST(ThinClientSwitch, OnlyAnOptionWithASecondLetterCCounts) {
  for (const char* yes : {"-c", "/c", "-c=host:5000", "/cx"}) EXPECT_TRUE(is_thin_client_arg(yes)) << yes;
  for (const char* no : {"-C", "acme.dat", "xc", "-", "", "-a=c", "./c", "/cdrom/x", "/c/d=host"})
    EXPECT_FALSE(is_thin_client_arg(no)) << no;
}

TEST(ThinClientSwitch, TheThinClientRunsInsteadOfEverythingElse) {
  // Static, so that the lambdas can reach them without a capture; they are set to zero by hand
  // because statics outlive one run of the test.
  static int seen_argc, terminal_starts;
  seen_argc = terminal_starts = 0;
  startup_seams = StartupSeams{};
  startup_seams.cli_main = [](int argc, char**) { return seen_argc = argc, 1; };
  startup_seams.term_start = [] { ++terminal_starts; };
  std::string words[] = {"vorn", "-a=ABC", "/c=host:5000"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  EXPECT_EQ(bi_main(3, argv), 1) << "the client's result is the exit code";
  EXPECT_EQ(seen_argc, 3);
  EXPECT_EQ(terminal_starts, 0);
  // Not in the build: refused, not run as a session.
  startup_seams = StartupSeams{};
  // The refusal also returns 1, like the fake client above, so only the message on stderr tells
  // the two apart.
  testing::internal::CaptureStderr();
  EXPECT_EQ(bi_main(3, argv), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("thin client"), std::string::npos);
}

}  // namespace
}  // namespace vorn::test
