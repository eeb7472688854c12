// The session loop: the level it runs at and what leaving it releases, the
// menu return, the results that end the program, the VORN_KEATERM start-up
// and exit processes, and the start-up failures after the user match.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/file_paths.h"
#include "core/message_file.h"
#include "core/pool_memory.h"
#include "core/recovery_levels.h"
#include "session/startup.h"
#include "core/startup_seams.h"
#include "startup_fixture.h"

namespace vorn::test {
namespace {

using Session = StartupTest;

const std::string kMenu = "pi_exec 0LA 00 1 VORN MENU invoc=0 db= level=2 family=2 surface=2";
const std::string kUnrecoverable = "An unrecoverable error has occurred (signal), exiting";

std::vector<std::string> after(const std::vector<std::string>& calls, const std::string& first) {
  auto it = std::find(calls.begin(), calls.end(), first);
  return it == calls.end() ? std::vector<std::string>{} : std::vector<std::string>(it, calls.end());
}

// What the level's release finds when it runs: the restore list played
// back before the windows go, the level's pool still there until the files
// are gone, and both gone afterwards.
int saved_value = 0;
std::vector<std::string> seen;

TEST_F(Session, LeavingTheSessionLevelReleasesItInOrderWhetherTheProcessReturnsOrJumps) {
  for (const uint32_t jump : {0u, 3u}) {
    SCOPED_TRACE(jump);
    TearDown();
    SetUp();
    saved_value = 1;
    seen.clear();
    static uint32_t jump_code;
    jump_code = jump;
    startup_seams.pi_exec = [](uint8_t* request) {
      const int changed = 2;
      ut_save_reset(ctl.cur_level, &saved_value, &saved_value, sizeof saved_value);
      std::memcpy(&saved_value, &changed, sizeof changed);
      mm_get_pool(" TESTPOOL  ", ctl.cur_level);
      put_uint(request, kInvocReq.field("proc_result"), 2);
      if (jump_code) level_jump(jump_code);
      return true;
    };
    core_hooks.wm_release = [](uint32_t level) {
      seen.push_back("wm_release " + std::to_string(level) + " value " + std::to_string(saved_value));
    };
    core_hooks.fm_clr_scope = [](uint32_t level) {
      seen.push_back("fm_clr_scope " + std::to_string(level) + " pool " +
                     (mm_find_pool(" TESTPOOL  ", level) ? "there" : "gone"));
    };
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"wm_release 2 value 1", "fm_clr_scope 2 pool there"}));
    EXPECT_EQ(mm_find_pool(" TESTPOOL  ", 2), nullptr);
    EXPECT_EQ(ctl.cur_level, 1u);
    EXPECT_EQ(ctl.family_level, 1u);
    EXPECT_EQ(ctl.surface_level, 1u);
  }
}

TEST_F(Session, AStartProcessEndingWithFourReturnsToTheMainMenuOnceWhenTheUserAsksForIt) {
  make_user_file({user("JDO", os_user(), "DB1", "SAL", 4, "DAILY", '1')});
  startup_log.runs = {{4}, {4}};
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(runs(), (std::vector<std::string>{"pi_exec SAL  4 DAILY invoc=0 db=DB1 level=2 family=2 surface=2",
                                              "pi_exec 0LA 00 1 VORN MENU invoc=0 db=DB1 level=2 family=2 surface=2"}));
  // Each pass has its own level 2, released in full.
  EXPECT_EQ(std::count(startup_log.calls.begin(), startup_log.calls.end(), "fm_clr_scope 2"), 2);
}

TEST_F(Session, NoMenuReturnForOtherResultsWithoutTheUsersFlagOrInAChildSession) {
  struct Case {
    const char* what;
    char flag;
    uint32_t result;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"result 2", '1', 2, {}}, Case{"flag not set", ' ', 4, {}},
                        Case{"child session", '1', 4, {"-s=NOSESS", "-a=SAL", "-t=action", "-p=DAILY"}}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    make_user_file({user("JDO", os_user(), "DB1", "SAL", 4, "DAILY", c.flag)});
    startup_log.runs = {{c.result}};
    start(c.args);
    EXPECT_EQ(runs().size(), 1u);
  }
}

TEST_F(Session, ResultsDecideTheExitCode) {
  struct Case {
    uint32_t result;
    int64_t code;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{24, 0}, Case{19, 19}, Case{200530, 200530}}) {
    SCOPED_TRACE(c.result);
    TearDown();
    SetUp();
    startup_log.runs = {{c.result}};
    EXPECT_EQ(start(), c.code);
    EXPECT_EQ(startup_log.calls.back(), "wm_end_run");
  }
}

TEST_F(Session, ResultTwentyFiveEndsAtOnceWithoutTheExitProcess) {
  setenv("VORN_KEATERM", "", 1);
  // The runtime writes 25 into the request and jumps to main's level.
  startup_log.runs = {{1}, {25, 25}};
  EXPECT_EQ(start(), 0);
  const std::vector<std::string> r = runs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].find("KEATERM (STARTUP)"), std::string::npos);
  EXPECT_EQ(r[1], kMenu);
  EXPECT_EQ(startup_log.calls.back(), "wm_end_run");
}

TEST_F(Session, ResultThirtySevenIsReportedThenTheSessionEndsNormallyWithThirtySeven) {
  setenv("VORN_KEATERM", "1", 1);
  startup_log.runs = {{1}, {37}};
  EXPECT_EQ(start(), 37);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.all()[0].module, "BI");
  EXPECT_EQ(reports.all()[0].text, kUnrecoverable);
  // The session goes on to its end: the exit process, then the window
  // manager's end of the run.
  ASSERT_EQ(runs().size(), 3u);
  EXPECT_NE(runs()[2].find("KEATERM (EXIT)"), std::string::npos);
  EXPECT_EQ(startup_log.calls.back(), "wm_end_run");
}

TEST_F(Session, ResultThirtySevenGoesOnWhenTheReportIsCancelled) {
  // A cancel in the error window jumps to the current level with 3.
  set_sys_err_sink([](const SysErrReport&) { level_jump(kJumpCancel); });
  startup_log.runs = {{37}};
  EXPECT_EQ(start(), 37);
  EXPECT_EQ(ctl.cur_level, 1u);
  EXPECT_EQ(startup_log.calls.back(), "wm_end_run");
}

TEST_F(Session, KeatermProcessesRunAroundTheSessionEachAtItsOwnLevel) {
  setenv("VORN_KEATERM", "", 1);
  EXPECT_EQ(start({"-a=SAL", "-t=menu", "-p=M1", "-d=XYZ"}), 0);
  EXPECT_EQ(runs(), (std::vector<std::string>{
                        "pi_exec 0AD 00 6 KEATERM (STARTUP) invoc=2 db= level=2 family=2 surface=2",
                        "pi_exec SAL  1 M1 invoc=0 db=XYZ level=2 family=2 surface=2",
                        "pi_exec 0AD 00 6 KEATERM (EXIT) invoc=2 db= level=2 family=2 surface=2"}));
  EXPECT_EQ(std::string(ctl.cur_db, 3), "XYZ");
  // Each process's level is released like the session's.
  EXPECT_EQ(after(startup_log.calls, runs()[2]),
            (std::vector<std::string>{runs()[2], "wm_release 2", "pb_release 2", "fm_clr_scope 2", "wm_end_run"}));
}

TEST_F(Session, KeatermProcessesComeFromTheSystemParametersWhenThereAreSome) {
  setenv("VORN_KEATERM", "yes", 1);
  startup_log.sysparm.assign(kSysparm.size, ' ');
  uint8_t* s = startup_log.sysparm.data();
  put_text(s, kSysparm.field("db"), "SYS");
  put_text(s, kSysparm.field("startup_appl"), "KEA");
  put_text(s, kSysparm.field("startup_ver"), "02");
  put_text(s, kSysparm.field("startup_proc"), "HELLO");
  put_text(s, kSysparm.field("exit_proc"), "GOODBYE");
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(runs(), (std::vector<std::string>{"pi_exec KEA 02 6 HELLO invoc=2 db=SYS level=2 family=2 surface=2",
                                              kMenu,
                                              "pi_exec KEA 02 6 GOODBYE invoc=2 db=SYS level=2 family=2 surface=2"}));
  EXPECT_EQ(std::string(ctl.cur_db, 3), "   ");
}

// A SYSPARM record that names no KEATERM process (blank fields, as the
// shipped one) keeps the standard processes of "0AD" and gives its
// database: a request with a blank name would resolve to the main menu.
TEST_F(Session, BlankSystemParametersKeepTheStandardKeatermProcesses) {
  setenv("VORN_KEATERM", "yes", 1);
  startup_log.sysparm.assign(kSysparm.size, ' ');
  put_text(startup_log.sysparm.data(), kSysparm.field("db"), "SYS");
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(runs(), (std::vector<std::string>{
                        "pi_exec 0AD 00 6 KEATERM (STARTUP) invoc=2 db=SYS level=2 family=2 surface=2", kMenu,
                        "pi_exec 0AD 00 6 KEATERM (EXIT) invoc=2 db=SYS level=2 family=2 surface=2"}));
}

TEST_F(Session, AKeatermProcessThatIsAbandonedDoesNotEndTheSession) {
  setenv("VORN_KEATERM", "", 1);
  startup_log.runs = {{0, kJumpCancel}, {2}, {0, kJumpCancel}};
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(runs().size(), 3u);
  EXPECT_EQ(ctl.cur_level, 1u);
}

TEST_F(Session, NoKeatermProcessesInAChildSessionOrWithoutTheVariable) {
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(runs(), std::vector<std::string>{kMenu});
  TearDown();
  SetUp();
  setenv("VORN_KEATERM", "", 1);
  EXPECT_EQ(start({"-s=NOSESS", "-a=SAL", "-t=menu", "-p=M1"}), 0);
  EXPECT_EQ(runs().size(), 1u);
}

// Where the engine looks for the message file of the system's language.
std::string message_path() {
  fdb fd;
  kdb kd;
  key_seg seg;
  la_msg_file(fd, kd, seg, "00");
  return std::string(ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr).text) + ".dat";
}

// The keymap the start-up looks for.
std::string keymap_name() {
  std::string name(ctl.keymap_name, sizeof ctl.keymap_name);
  return name.erase(name.find_last_not_of(' ') + 1);
}

TEST_F(Session, StartUpFailuresAfterTheUserMatch) {
  struct Case {
    const char* what;
    uint32_t wm_code;
    bool la_ok;
    int64_t code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no MESSAGE file", 0, false, 1,
       "VORN Startup Failure: \n\tUnable to open System Administration files,\n\tcheck file protections and "
       "VORNPATH\n\t(" +
           message_path() + " is missing: seed the data root with vornseed)"},
      {"no keymap", 300530, true, 1,
       "VORN Startup Failure: Can't find a keymap for this terminal/user\n\t(keymap \"{keymap}\": define one with "
       "vorn -k, or name another with VORN_KEYMAP or -m=, such as xterm)"},
      {"window manager", 300100, true, 300100, "VORN Startup Failure: Unable to Initialize Window Manager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    startup_log.wm_init_code = c.wm_code;
    startup_log.la_slct_ok = c.la_ok;
    EXPECT_EQ(start(), c.code);
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.all()[0].module, "BI");
    std::string text = c.text;  // with the keymap name the start-up took
    if (const size_t at = text.find("{keymap}"); at != std::string::npos) text.replace(at, 8, keymap_name());
    EXPECT_EQ(reports.all()[0].text, text);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(std::count(startup_log.calls.begin(), startup_log.calls.end(), "pc_init"), 0);
  }
}

TEST_F(Session, OneShotModesEndBeforeTheSession) {
  static int keys_runs, vornkeys_runs;
  keys_runs = vornkeys_runs = 0;
  startup_seams.bs_main = [] { return uint8_t{1}; };
  startup_seams.keys_main = [] { return ++keys_runs, 1; };
  startup_seams.vornkeys = [] { return ++vornkeys_runs, 0; };
  EXPECT_EQ(start({"-b"}), 1);
  EXPECT_EQ(start({"-k"}), 1);
  EXPECT_EQ(start({"-k", "-f=7"}), 0);
  EXPECT_EQ(keys_runs, 1);
  EXPECT_EQ(vornkeys_runs, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(start({"-u"}), 1);
  testing::internal::GetCapturedStdout();
  // None of them selected a language after the bootstrap, nor started a
  // window manager or a process.
  EXPECT_EQ(std::count(startup_log.calls.begin(), startup_log.calls.end(), "wm_init"), 0);
  EXPECT_TRUE(runs().empty());
  // Without the subsystems in the build they are refused.
  startup_seams = StartupSeams{};
  EXPECT_EQ(start({"-b"}), 1);
  EXPECT_EQ(start({"-k"}), 1);
}

}  // namespace
}  // namespace vorn::test
