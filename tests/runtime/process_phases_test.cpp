// The phases of a process on compiled Subroutine processes of the fixture:
// event point 1, the type's run, event point 6 and how their results merge;
// a run that returns; chains into the caller's place.
#include <gtest/gtest.h>

#include "core/recovery_levels.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_phases.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {
namespace {

using Phases = RuntimeTest;

TEST_F(Phases, ASubroutineRunsEventPointsOneAndSixAndEndsWithTwo) {
  EventPointScript script;
  EXPECT_EQ(run("HOOKED"), 2u);
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"HOOKED 1", "HOOKED 6"}));
  EXPECT_EQ(pcb_count(), 0u) << "the family ended with its owner";
}

// Event point 1 leaves with a code (the Subroutine's run, result 2, only
// follows a normal end of event point 1); event point 6 runs for the codes
// that call for it, and the two results merge.
TEST_F(Phases, EventPointSixRunsForItsCodesAndTheResultsMerge) {
  struct Case {
    uint32_t first;       // event point 1's code (1: it ended normally)
    uint32_t end;         // event point 6's code (1: it ended normally)
    bool end_runs;
    uint32_t result;
  };
  const Case cases[] = {
      {1, 1, true, 2},    {1, 3, true, 3},     {1, 37, true, 37},  {1, 24, true, 24}, {1, 25, true, 25},
      {4, 2, true, 4},    {2, 4, true, 4},     {37, 3, true, 37},  {3, 37, true, 37}, {3, 4, true, 4},
      {24, 3, true, 3},   {3, 24, true, 3},    {25, 24, true, 24}, {24, 25, true, 24}, {5, 1, true, 5},
      {5, 2, true, 5},    {19, 2, true, 19},   {2, 5, true, 2},    {6, 3, false, 6},  {300540, 4, false, 300540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.end));
    EventPointScript script;
    if (c.first != 1) script.leave("HOOKED", 1, c.first);
    if (c.end != 1) script.leave("HOOKED", 6, c.end);
    auto r = request("HOOKED");
    const uint32_t code = run_at_session_level(r.data());
    EXPECT_EQ(result_of(r.data()), c.result);
    // LOGOUT travels on past pi_exec; everything else returns.
    EXPECT_EQ(code, c.result == 24 || c.result == 25 ? c.result : 1u);
    EXPECT_EQ(script.runs().size(), c.end_runs ? 2u : 1u);
  }
}

TEST_F(Phases, TheMergeRuleOnItsOwn) {
  EXPECT_EQ(merge_results(2, 1), 2u);
  EXPECT_EQ(merge_results(19, 25), 25u);
  EXPECT_EQ(merge_results(25, 24), 24u);
  EXPECT_EQ(merge_results(4, 37), 37u);
  for (uint32_t r : {2u, 3u, 4u, 5u, 19u, 24u, 25u, 37u}) EXPECT_TRUE(runs_end_of_process(r)) << r;
  for (uint32_t r : {0u, 1u, 6u, 20u, 34u, 300540u}) EXPECT_FALSE(runs_end_of_process(r)) << r;
}

// A type's run that returns without a jump leaves result 1, and event point
// 6 does not run. (An Action's run stands in for the type run: the test's
// own routine, as this build has none.)
TEST_F(Phases, ARunThatReturnsLeavesOneAndSkipsEventPointSix) {
  static int runs = 0;
  runs = 0;
  TypeRoutinesGuard action(kProcAction, {nullptr, [](ProcessControl&) { ++runs; }, nullptr, nullptr});
  EventPointScript script;
  auto r = request("ACTIVE", kProcAction);
  bool started = false;
  EXPECT_EQ(run_at_session_level(r.data(), &started), 1u);
  EXPECT_TRUE(started);
  EXPECT_EQ(result_of(r.data()), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"ACTIVE 1"}));
}

// SELF, a subprocess of HOOKED, chains to itself: the chained block is a
// second one, of the other alternate byte, and runs after the caller's
// event point 6; chaining back finds the first block again.
TEST_F(Phases, ASelfChainAlternatesBetweenTwoBlocks) {
  EventPointScript script;
  std::vector<std::pair<ProcessControl*, uint8_t>> passes;
  script.on("HOOKED", 1, [](ep_ctx& ctx, ProcessControl&) {
    InvocationRequest self{.proc_type = kProcSubroutine, .invoc_type = kInvocSubprocess, .return_mode = 1};
    std::memcpy(self.application.data(), "RTA", 3);
    std::memcpy(self.name.data(), "SELF                          ", 30);
    EXPECT_TRUE(process_seams.invoke_process(ctx.process, self));
  });
  script.on("SELF", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    passes.push_back({&p, p.alternate});
    if (passes.size() > 2) return;
    InvocationRequest again{.proc_type = kProcSubroutine, .invoc_type = kInvocSubprocess, .return_mode = 2};
    std::memcpy(again.application.data(), "RTA", 3);
    std::memcpy(again.name.data(), "SELF                          ", 30);
    process_seams.invoke_process(ctx.process, again);
    ADD_FAILURE() << "a chain does not return";
  });
  EXPECT_EQ(run("HOOKED"), 2u);
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"HOOKED 1", "SELF 1", "SELF 6", "SELF 1", "SELF 6", "SELF 1",
                                                     "SELF 6", "HOOKED 6"}));
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].second, 0);
  EXPECT_EQ(passes[1].second, 1);
  EXPECT_NE(passes[1].first, passes[0].first);
  EXPECT_EQ(passes[2].second, 0);
  EXPECT_EQ(passes[2].first, passes[0].first) << "the block of alternate 0 is found again";
}

// A DETACHED chain takes its caller's place: the caller's event point 6
// runs first, the chained process gets the caller's parent (none here), and
// the caller's family is gone while the chained process runs.
TEST_F(Phases, ADetachedChainReplacesItsCaller) {
  EventPointScript script;
  ProcessControl* caller = nullptr;
  script.on("HOOKED", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    caller = &p;
    InvocationRequest chain{.proc_type = kProcSubroutine, .invoc_type = kInvocDetached, .return_mode = 2};
    std::memcpy(chain.application.data(), "RTA", 3);
    std::memcpy(chain.name.data(), "CALLEE                        ", 30);
    process_seams.invoke_process(ctx.process, chain);
  });
  bool parentless = false;
  size_t blocks = 0;
  script.on("CALLEE", 1, [&](ep_ctx&, ProcessControl& p) {
    parentless = p.parent == nullptr && get_u32(p.request, req::kParent) == 0;
    blocks = pcb_count();
  });
  auto r = request("HOOKED");
  run_at_session_level(r.data());
  EXPECT_EQ(result_of(r.data()), 2u);
  EXPECT_EQ(script.runs(), (std::vector<std::string>{"HOOKED 1", "HOOKED 6", "CALLEE 1", "CALLEE 6"}));
  EXPECT_TRUE(parentless);
  EXPECT_EQ(blocks, 1u) << "only the chained process's block is left";
  EXPECT_EQ(pcb_count(), 0u);
}

}  // namespace
}  // namespace vorn::test
