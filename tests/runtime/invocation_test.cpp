// pi_exec on compiled processes of the fixture: LOGOUT through three levels,
// blocks found again and made anew, the release of the process's level,
// access denial, missing processes with and without the error display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "compiler/loader/process_loader.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "session/messages.h"
#include "core/pool_memory.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/error_display.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_data.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/runtime_start.h"
#include "support/env_settings.h"

namespace vorn::test {
namespace {

using Invocation = RuntimeTest;

InvocationRequest invocation(const char* name, uint8_t invoc_type = kInvocSubprocess, uint8_t return_mode = 1) {
  InvocationRequest r{.proc_type = kProcSubroutine, .invoc_type = invoc_type, .return_mode = return_mode};
  std::memcpy(r.application.data(), "RTA", 3);
  std::memset(r.name.data(), ' ', 30);
  std::memcpy(r.name.data(), name, std::strlen(name));
  return r;
}

// UPPER invokes MIDDLE, MIDDLE invokes LOGOUT, whose code is LOGOUT: no
// caller sees a normal return, each caller's event point 6 sees the result,
// and the session's level is left with it.
TEST_F(Invocation, LogoutFromAThirdLevelSubprocessReachesTheSessionLevel) {
  for (const auto& [top, code] : {std::pair{"UPPER", 24u}, std::pair{"UPPER END", 25u}}) {
    SCOPED_TRACE(top);
    EventPointScript script;
    std::vector<std::string> seen;
    for (const char* p : {"LOGOUT", "MIDDLE", "UPPER", "LOGOUT END", "MIDDLE END", "UPPER END"})
      script.on(p, 6, [&seen](ep_ctx&, ProcessControl& b) { seen.push_back(name_of(b) + " " + std::to_string(b.result())); });
    auto r = request(top);
    EXPECT_EQ(run_at_session_level(r.data()), code);
    EXPECT_EQ(result_of(r.data()), code);
    const std::string end = code == 25 ? " END" : "";
    EXPECT_EQ(seen, (std::vector<std::string>{"LOGOUT" + end + " " + std::to_string(code),
                                              "MIDDLE" + end + " " + std::to_string(code),
                                              "UPPER" + end + " " + std::to_string(code)}));
    EXPECT_EQ(pcb_count(), 0u);
    EXPECT_EQ(ctl.cur_level, ctl.sys_level);
  }
}

// CALLER's code invokes CALLEE twice as a subprocess: the same block both
// times, kept in the family between the two.
TEST_F(Invocation, ASubprocessInvokedAgainGetsItsBlockBack) {
  EventPointScript script;
  std::vector<ProcessControl*> blocks;
  script.on("CALLEE", 1, [&](ep_ctx&, ProcessControl& p) { blocks.push_back(&p); });
  EXPECT_EQ(run("CALLER"), 2u);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], blocks[1]);
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"CALLER 1", "CALLEE 1", "CALLEE 6", "CALLEE 1", "CALLEE 6",
                                                     "CALLER 6"}));
}

// A process of a family that ended is found in the loader's cache by the
// next family: compiled once for the run.
TEST_F(Invocation, AProcessIsCompiledOnceForTheRun) {
  static int builds = 0;
  builds = 0;
  const ProcessBuild real = pl_process_build;
  pl_process_build = [real](const uint8_t* dproc, pcb& p, CompiledProcess& em, bool force) {
    ++builds;
    return real(dproc, p, em, force);
  };
  EXPECT_EQ(run("CALLER"), 2u);
  EXPECT_EQ(run("CALLER"), 2u);
  pl_process_build = real;
  EXPECT_EQ(builds, 2) << "CALLER and CALLEE, each once";
}

// SELF, a subprocess of HOOKED, invokes itself as a subprocess: the running
// block is not handed out again (its request would be overwritten), the
// inner run gets an instance of its own; a second inner run finds that one.
TEST_F(Invocation, AProcessInvokingItselfGetsABlockOfItsOwn) {
  EventPointScript script;
  std::vector<std::pair<ProcessControl*, uint16_t>> runs;
  script.on("HOOKED", 1, [](ep_ctx& ctx, ProcessControl&) {
    EXPECT_TRUE(process_seams.invoke_process(ctx.process, invocation("SELF")));
  });
  script.on("SELF", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    runs.push_back({&p, p.instance});
    if (runs.size() > 1) return;
    uint8_t before[kInvocReqSize];
    std::memcpy(before, p.request, sizeof before);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(process_seams.invoke_process(ctx.process, invocation("SELF")));
    EXPECT_EQ(std::memcmp(before, p.request, sizeof before), 0) << "the running block's request is its own";
  });
  EXPECT_EQ(run("HOOKED"), 2u);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].second, 0);
  EXPECT_NE(runs[1].first, runs[0].first);
  EXPECT_EQ(runs[1].second, 1);
  EXPECT_EQ(runs[2].first, runs[1].first);
}

// Leaving the level pi_exec opened, whether the process returns or a jump
// leaves it: the bytes saved at it are put back before windows and
// surfaces go, query files after them, files after those, pools last; the
// family and surface levels come back.
TEST_F(Invocation, TheProcessLevelIsReleasedInOrder) {
  static std::vector<std::string>* seen;
  static int value;
  static uint32_t process_level;
  std::vector<std::string> log;
  seen = &log;
  CoreHooks saved = core_hooks;
  core_hooks.wm_release = [](uint32_t level) {
    if (level == process_level) seen->push_back("windows and surfaces, value " + std::to_string(value));
  };
  core_hooks.pb_release = [](uint32_t level) {
    if (level == process_level) seen->push_back("query files");
  };
  core_hooks.fm_clr_scope = [](uint32_t level) {
    if (level == process_level)
      seen->push_back(std::string("files, pool ") + (mm_find_pool(" TESTPOOL  ", level) ? "there" : "gone"));
    fm_clr_scope(level);
  };
  for (const uint32_t jump : {0u, 3u}) {
    SCOPED_TRACE(jump);
    log.clear();
    value = 1;
    process_level = 0;  // until the process runs
    EventPointScript script;
    script.on("HOOKED", 1, [jump](ep_ctx&, ProcessControl&) {
      process_level = ctl.family_level;  // a DETACHED process's family starts at its level
      const int changed = 2;
      ut_save_reset(process_level, &value, &value, sizeof value);
      std::memcpy(&value, &changed, sizeof changed);
      mm_get_pool(" TESTPOOL  ", process_level);
      if (jump) level_jump(jump);
    });
    const uint32_t family = ctl.family_level, surface = ctl.surface_level;
    run("HOOKED");
    EXPECT_EQ(log, (std::vector<std::string>{"windows and surfaces, value 1", "query files", "files, pool there"}));
    EXPECT_EQ(mm_find_pool(" TESTPOOL  ", process_level), nullptr);
    EXPECT_EQ(ctl.family_level, family);
    EXPECT_EQ(ctl.surface_level, surface);
  }
  core_hooks = saved;
}

// The levels a process runs at, by its invocation: as offsets of its own
// level from its family level and its surface level. A SUBPROCESS stays in
// its caller's family; RELATED starts a family unless VORN_184_IPC is set.
TEST_F(Invocation, TheFamilyAndSurfaceLevelsFollowTheInvocation) {
  for (const bool ipc_184 : {false, true}) {
    SCOPED_TRACE(ipc_184 ? "VORN_184_IPC" : "");
    if (ipc_184) setenv("VORN_184_IPC", "1", 1);
    pi_init();
    unsetenv("VORN_184_IPC");
    EventPointScript script;
    std::map<uint8_t, std::pair<uint32_t, uint32_t>> levels;
    uint32_t caller_level = 0;
    script.on("HOOKED", 1, [&](ep_ctx& ctx, ProcessControl&) {
      caller_level = ctl.cur_level;
      for (uint8_t t : {kInvocSubprocess, kInvocRelated, kInvocDetached})
        EXPECT_TRUE(process_seams.invoke_process(ctx.process, invocation("CALLEE", t)));
    });
    script.on("CALLEE", 1, [&](ep_ctx&, ProcessControl& p) {
      // The event point runs one level below the process's own, which is
      // one below its caller's event point.
      const uint32_t own = ctl.cur_level - 1;
      EXPECT_EQ(own, caller_level + 1);
      levels[p.invoc_type()] = {own - ctl.family_level, own - ctl.surface_level};
    });
    run("HOOKED");
    using Offsets = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(levels[kInvocSubprocess], (Offsets{2, 0})) << "the caller's family began at the caller's own level";
    EXPECT_EQ(levels[kInvocRelated], (Offsets{ipc_184 ? 2u : 0u, 0}));
    EXPECT_EQ(levels[kInvocDetached], (Offsets{0, 0}));
  }
}

}  // namespace
}  // namespace vorn::test
