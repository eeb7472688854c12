/*
 * Tests nested recovery levels: protected_call runs a body one level deeper, and when that level
 * ends, normally, by a jump or by an exception, its resources are released and the caller's level
 * comes back. A normal end gives 1, a jump gives the code it carries. The fixture installs hooks
 * that write to a log, so tests can compare the order of the release steps. Further tests cover
 * pools tied to a level, the list of values to restore, the nesting limit and a jump with no level
 * to catch it.
 */
#include "core/recovery_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_hooks.h"
#include "core/pool_memory.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// Records the release steps of every level in the order they run.
std::vector<std::string>* release_log;
void log_wm(uint32_t level) { release_log->push_back("wm " + std::to_string(level)); }
void log_pb(uint32_t level) { release_log->push_back("pb " + std::to_string(level)); }
void log_fm(uint32_t level) { release_log->push_back("fm " + std::to_string(level)); }
void log_hook(uint32_t level) { release_log->push_back("hook " + std::to_string(level)); }

class RecoveryLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    release_log = &log;
    core_hooks.wm_release = log_wm;
    core_hooks.pb_release = log_pb;
    core_hooks.fm_clr_scope = log_fm;
  }
  // The log functions write through release_log into this fixture's member, so the hooks are taken
  // out before that member is destroyed.
  void TearDown() override { core_hooks = CoreHooks{}; }
  std::vector<std::string> log;
};

TEST_F(RecoveryLevels, NormalReturnLeavesOneAndRestoresLevels) {
  ctl.family_level = 1;
  ctl.surface_level = 1;
  uint32_t inside = 0;
  // The test starts at level 1, so the body sees 2 and the release steps are logged for level 2,
  // the call's own hook first.
  const uint32_t r = protected_call([&] { inside = ctl.cur_level; },
                                    [] { ctl.family_level = ctl.surface_level = ctl.cur_level; }, log_hook);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(ctl.level_result, 1u);
  EXPECT_EQ(inside, 2u);
  EXPECT_EQ(ctl.cur_level, 1u);
  EXPECT_EQ(ctl.family_level, 1u);
  EXPECT_EQ(ctl.surface_level, 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"hook 2", "wm 2", "pb 2", "fm 2"}));
}

TEST_F(RecoveryLevels, NestedCancelRunsOnlyThatLevelsReleasesInOrder) {
  uint32_t inner = 0;
  bool after_jump_ran = false;
  const uint32_t outer = protected_call([&] {
    inner = protected_call(
        [&] {
          // Sets the level to 3 here, so the check for 1 after the inner call shows that the jump
          // put the old value back.
          ctl.surface_level = ctl.cur_level;
          level_jump(3);
          after_jump_ran = true;
        },
        [] {}, log_hook);
    // The outer level is still alive and its settings untouched.
    EXPECT_EQ(ctl.cur_level, 2u);
    EXPECT_EQ(ctl.surface_level, 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"hook 3", "wm 3", "pb 3", "fm 3"}));
    // Emptied so that the last check sees the outer level's steps alone. That call was given no
    // hook, hence no "hook 2" there.
    log.clear();
  });
  EXPECT_FALSE(after_jump_ran);
  EXPECT_EQ(inner, 3u);
  EXPECT_EQ(outer, 1u);
  EXPECT_EQ(ctl.cur_level, 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"wm 2", "pb 2", "fm 2"}));
}

TEST_F(RecoveryLevels, JumpAimedAtAnOuterLevelReleasesEachLevelOnTheWay) {
  uint32_t outer = protected_call([&] {
    protected_call([&] {
      protected_call([&] {
        // The three bodies run at levels 2, 3 and 4. The jump names level 2, so the calls for 4
        // and 3 release their levels and pass it on, and the outermost call returns its code, 24.
        ctl.cur_level = 2;  // as when a result is passed to the caller's level
        throw LevelJump(24, 2);
      });
    });
  });
  EXPECT_EQ(outer, 24u);
  EXPECT_EQ(ctl.cur_level, 1u);
}

TEST_F(RecoveryLevels, LevelPoolsAreFreedAndLowerOnesKept) {
  Pool* sys = mm_get_pool(" SYSPOOL   ", ctl.sys_level);
  Pool* two = nullptr;
  size_t pools_inside = 0;
  protected_call([&] {
    two = mm_get_pool(" LEVEL2    ", ctl.cur_level);
    protected_call([&] {
      mm_alloc(mm_get_pool(" LEVEL3    ", ctl.cur_level), 64);
      // Counted while the pools of levels 2 and 3 both exist: one fewer is expected after the
      // inner call and two fewer after the outer one.
      pools_inside = mm_pool_count();
      level_jump(3);
    });
    EXPECT_EQ(mm_pool_count(), pools_inside - 1);
    EXPECT_EQ(two->mark, kMarkLive);
  });
  EXPECT_EQ(sys->mark, kMarkLive);
  EXPECT_EQ(mm_get_pool(" SYSPOOL   ", ctl.sys_level), sys);
  EXPECT_EQ(mm_pool_count(), pools_inside - 2);
}

TEST_F(RecoveryLevels, RestoreListPlaysBackWhenItsLevelEndsNotEarlier) {
  int value = 10;
  protected_call([&] {
    const int saved = value;
    // The list is played back after this body has ended. It writes 10 first and then 20 over the
    // final 30, so value ends as 20.
    ut_save_reset(ctl.cur_level, &value, &saved, sizeof saved);
    value = 20;
    const int saved_again = value;
    ut_save_reset(ctl.cur_level, &value, &saved_again, sizeof saved_again);
    value = 30;
    protected_call([&] { level_jump(3); });
    EXPECT_EQ(value, 30);  // a deeper level's end leaves it alone
  });
  // Played back in saved order: the later copy stays.
  EXPECT_EQ(value, 20);
  // Level 2's list must be empty afterwards, or a later call at that level would write to value
  // again.
  EXPECT_EQ(ctl.levels[2].restore_list.first, nullptr);
}

TEST_F(RecoveryLevels, NestingPastTheLastLevelIsRefusedWithACancel) {
  test::CapturedReports reports;
  int deepest = 0;
  uint32_t result_at_255 = 0;
  // Held in a std::function so that the lambda can call itself, one level deeper each time, until
  // kLastLevel.
  std::function<void()> dive = [&] {
    deepest = static_cast<int>(ctl.cur_level);
    if (ctl.cur_level == kLastLevel) {
      result_at_255 = protected_call([] {});  // refused: cancels level 255
      ADD_FAILURE() << "the refused call returned";
    }
    protected_call(dive);
  };
  const uint32_t r = protected_call(dive);
  EXPECT_EQ(deepest, kLastLevel);
  // The cancel stops at the call that opened the last level. The bodies further out go on and
  // return normally, so the outermost result is 1.
  EXPECT_EQ(r, 1u);
  // Still 0 because the jump left the body before the assignment could happen.
  EXPECT_EQ(result_at_255, 0u);
  EXPECT_EQ(ctl.cur_level, 1u);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.all()[0].module, "OS");
}

TEST_F(RecoveryLevels, ForeignExceptionsStillReleaseTheLevel) {
  // An exception that is not a LevelJump reaches the caller unchanged, yet level 2 must be closed
  // and its recovery point disarmed on the way.
  EXPECT_THROW(protected_call([] { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_EQ(ctl.cur_level, 1u);
  EXPECT_EQ(ctl.levels[2].armed, 0);
}

TEST(RecoveryLevelsDeath, JumpWithoutRecoveryPointEndsTheProgram) {
  test::fresh_engine();
  // EXPECT_EXIT runs the jump in a child process, so the exit does not end the test run; it checks
  // the exit code and the message on stderr.
  EXPECT_EXIT(level_jump(3), ::testing::ExitedWithCode(3), "no recovery point");
}

}  // namespace
}  // namespace vorn
