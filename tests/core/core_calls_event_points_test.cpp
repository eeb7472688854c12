// The event-point runner: where each variant finds the code reference in its
// hand-made compiled record, what it hands the interpreter, and events
// points without code.
#include <gtest/gtest.h>

#include <vector>

#include "core/bytes.h"
#include "core/event_points.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

struct Seen {
  ep_ctx ctx;  // as the interpreter received it
};
std::vector<Seen> seen;

uint32_t recording_exec(ep_ctx* ctx) {
  seen.push_back({*ctx});
  ctx->result = 99;  // the runner does not care
  return 5;
}

class EventPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_engine();
    seen.clear();
    event_point_hooks.ii_exec = recording_exec;
    process.em = &em;
    em.control = control;
    process.frame_record = frame;
    process.item_record = item;
    process.runner_words[0] = 0x1111;
    process.runner_words[1] = 0x2222;
  }
  void TearDown() override { event_point_hooks = EventPointHooks{}; }
  // A distinct code reference for event point n.
  static uint32_t ref_for(uint16_t n) { return code_ref(static_cast<uint16_t>(100 + n), static_cast<uint16_t>(8 * n)); }

 public:
  CapturedReports reports;
  uint8_t control[kEmControlSize] = {};
  uint8_t frame[256] = {};
  uint8_t item[256] = {};
  uint8_t child[256] = {};
  EM em;
  pcb process;
};

TEST_F(EventPoints, EachVariantReadsItsRecordAtItsOffset) {
  struct Case {
    uint16_t n;
    uint8_t* record;
    size_t offset;
    bool (*run)(EventPoints*, uint16_t, ep_ctx*);
  };
  const std::vector<Case> cases = {
      {1, control, 1216, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_t56(&t->process, n, c); }},
      {11, control, 1256, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_t56(&t->process, n, c); }},
      {21, frame, 108, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_t88(&t->process, n, c); }},
      {25, frame, 124, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_t88(&t->process, n, c); }},
      {41, item, 160, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_t89(&t->process, n, c); }},
      {44, item, 172, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_t89(&t->process, n, c); }},
      {61, child, 168, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_arr(&t->process, t->child, n, c); }},
      {62, child, 172, [](EventPoints* t, uint16_t n, ep_ctx* c) { return mc_exec_ep_arr(&t->process, t->child, n, c); }},
  };
  for (const Case& c : cases) put_u32(c.record, c.offset, ref_for(c.n));
  for (const Case& c : cases) {
    seen.clear();
    ep_ctx ctx;
    ctx.errors = ctx.warnings = 77;
    ctx.trailing = 5;
    ASSERT_TRUE(c.run(this, c.n, &ctx)) << c.n;
    ASSERT_EQ(seen.size(), 1u) << c.n;
    const ep_ctx& got = seen[0].ctx;
    EXPECT_EQ(got.code_ref, ref_for(c.n)) << c.n;
    EXPECT_EQ(got.event_point, c.n);
    EXPECT_EQ(got.process, &process);
    EXPECT_EQ(got.result, 1023u);
    EXPECT_EQ(got.errors, 0u);
    EXPECT_EQ(got.warnings, 0u);
    EXPECT_EQ(got.pcb_words[0], 0x1111u);
    EXPECT_EQ(got.pcb_words[1], 0x2222u);
    EXPECT_EQ(got.trailing, 0);
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(EventPoints, AReferenceWithoutCodeRunsNothingButClearsTheWords) {
  put_u32(frame, 24 + 4 * 22, code_ref(kNoCode, 12));
  ep_ctx ctx;
  ctx.errors = ctx.warnings = 9;
  EXPECT_FALSE(mc_exec_ep_t88(&process, 22, &ctx));
  EXPECT_EQ(ctx.errors, 0u);
  EXPECT_EQ(ctx.warnings, 0u);
  EXPECT_TRUE(seen.empty());
  // A given reference works the same way.
  EXPECT_FALSE(mc_exec_ep_at(&process, 30, &ctx, code_ref(kNoCode, 0)));
  EXPECT_TRUE(mc_exec_ep_at(&process, 30, &ctx, code_ref(3, 4)));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ctx.code_ref, code_ref(3, 4));
}

TEST_F(EventPoints, EventPointsARecordDoesNotHoldAreInternalErrors) {
  ep_ctx ctx;
  EXPECT_FALSE(mc_exec_ep_t56(&process, 12, &ctx));
  EXPECT_FALSE(mc_exec_ep_t88(&process, 26, &ctx));
  EXPECT_FALSE(mc_exec_ep_t89(&process, 40, &ctx));
  EXPECT_FALSE(mc_exec_ep_arr(&process, child, 63, &ctx));
  process.frame_record = nullptr;
  EXPECT_FALSE(mc_exec_ep_t88(&process, 21, &ctx));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(reports.count(), 5u);
}

TEST_F(EventPoints, WithoutAnInterpreterNoCodeRuns) {
  event_point_hooks = EventPointHooks{};
  ep_ctx ctx;
  EXPECT_FALSE(mc_exec_ep_at(&process, 1, &ctx, code_ref(1, 0)));
  EXPECT_TRUE(reports.contains("mc_exec_ep() - no interpreter for event point 1"));
}

}  // namespace
}  // namespace vorn::test
