// The opcode table, the executor, the leave codes, run-time errors and the
// missing-instruction path.
#include <functional>

#include "core/error_window.h"
#include "core/option_codes.h"
#include "interpreter/opcode_table.h"
#include "session/option_tokens.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

using Core = InterpreterTest;

// One instruction at a time through the engine's dispatch: an instruction
// with references resolves in its even member and becomes its odd one; one
// without runs as its even member and stays so. Each stops after itself.
TEST_F(Core, OneInstructionRunsAloneAndOnlyOneWithReferencesBecomesOdd) {
  const uint32_t target = area(4, "....");
  const CodePosition load_source = emit(inst::cnst_2{.data = constant("ABCD")});
  const CodePosition load_target = emit(inst::ld_addr_1{.area = target});
  const CodePosition move = emit(inst::move{.length = 4});
  emit(inst::end{});
  ep_ctx ctx;
  ctx.process = &process;
  ii_blk blk;
  blk.ip = at(load_source);
  for (const CodePosition p : {load_source, load_target, move}) {
    ASSERT_EQ(blk.ip, at(p));
    const uint16_t before = get_u16(at(p), 0);
    ASSERT_EQ(protected_call([&] { ii_run_one(ctx, blk); }), kJumpNormal);
    EXPECT_EQ(blk.stop, 0);
    EXPECT_EQ(get_u16(at(p), 0), p == move ? before : before + 1);
  }
  EXPECT_EQ(area_text(target), "ABCD");
  EXPECT_EQ(reports.count(), 0u);
}

// Block 1 is filled up to its continuation; block 2 holds a branch that is
// taken, one that is not, a move and the END. The condition word set by a
// CALL ends up in the context's result word.
TEST_F(Core, TwoBlockEventPointRunsToEndAndStoresItsCondition) {
  const uint32_t target = area(8, "........");
  const uint32_t source = constant("ABCDEFGH");
  const std::string name = std::string(VORN_CALL_TARGET) + ",vt_take_0";
  const uint32_t routine = constant(name);
  while (blocks.size() == 1) emit(inst::set_len_1{.value = 9});
  emit(inst::cnst_1{.data = routine});
  emit(inst::call{.width = condition_width_of_level(2), .name_length = static_cast<uint32_t>(name.size())});
  emit(inst::cnst_2{.data = source});
  emit(inst::ld_addr_1{.area = target});
  // "F" at level 1 does not match: the branch skips the wrong move. "blank
  // T" matches level 2 true: the branch falls through to the right one.
  const CodePosition skipping = emit(inst::branch{.target = {}, .mask = 0x2FF});
  emit(inst::cnst_2{.data = constant("WRONG")});
  emit(inst::move{.length = 4});
  const CodePosition matching = emit(inst::branch{.target = {}, .mask = 0x37F});
  emit(inst::move{.length = 4});
  const CodePosition end = emit(inst::end{});
  encode(at(skipping), inst::branch{.target = matching, .mask = 0x2FF});
  encode(at(matching), inst::branch{.target = end, .mask = 0x37F});

  EXPECT_EQ(run(), kJumpNormal);
  EXPECT_EQ(result, 0x37Fu);  // level 1 undefined, level 2 true, deeper levels undefined
  EXPECT_EQ(area_text(target), "ABCD....");
  EXPECT_EQ(reports.count(), 0u);
  // Resolved instructions became their odd members; the stored references
  // are unchanged.
  EXPECT_EQ(get_u16(at(skipping), 0), inst::branch::kOpcode + 1);
  EXPECT_EQ(get_u16(at(skipping), 4), matching.block);
  EXPECT_EQ(get_u16(at(skipping), 6), matching.offset);
  // A second run goes through the resolved members.
  std::memcpy(area_bytes(target), "........", 8);
  EXPECT_EQ(run(), kJumpNormal);
  EXPECT_EQ(area_text(target), "ABCD....");
}

TEST_F(Core, LeaveCodes) {
  struct Case {
    const char* what;
    std::function<void(InterpreterTest&)> code;
    uint8_t invoc_type;
    uint32_t leave;
  };
  const Case cases[] = {
      {"END PROC", [](InterpreterTest& t) { t.emit(inst::end_proc{}); }, 0, kLeaveEndProc},
      {"EXIT of a subprocess", [](InterpreterTest& t) { t.emit(inst::exit_proc{}); }, 0, kLeaveExitSubprocess},
      {"EXIT of a related process", [](InterpreterTest& t) { t.emit(inst::exit_proc{}); }, 1, kLeaveEndProc},
      {"EXIT of a detached process", [](InterpreterTest& t) { t.emit(inst::exit_proc{}); }, 2, kLeaveEndProc},
      {"LOGOUT", [](InterpreterTest& t) { t.emit(inst::logout{.end_program = 0}); }, 0, kLeaveLogout},
      {"LOGOUT that ends the program", [](InterpreterTest& t) { t.emit(inst::logout{.end_program = 1}); }, 0,
       kLeaveEndProgram},
      {"overflow without OVERFLOW", [](InterpreterTest& t) { t.emit(inst::abort{.message = kRunError}); }, 0, kRunError},
      {"any other run-time error", [](InterpreterTest& t) { t.emit(inst::abort{.message = 102710}); }, 0, kRunError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blocks.clear();
    block_pointers.clear();
    add_block();
    c.code(*this);
    emit(inst::end{});
    process.request[36] = c.invoc_type;
    EXPECT_EQ(run(), c.leave);
    EXPECT_EQ(result, kConditionStart);  // no END stored a condition
  }
}

// A run-time error shows its message through the debugger's error stop;
// CANCEL there leaves with 4 and the process's option code 278.
TEST_F(Core, RunTimeErrorsStopInTheDebugger) {
  static std::vector<uint32_t> shown;
  static uint16_t answer;
  shown.clear();
  debugger_seams.error_stop = [](ep_ctx&, ii_blk&, uint32_t message) -> uint16_t {
    shown.push_back(message);
    return answer;
  };
  emit(inst::abort{.message = 300410});
  answer = 0;
  EXPECT_EQ(run(), kRunError);
  answer = kOptCancel;
  EXPECT_EQ(run(), kLeaveCancelled);
  EXPECT_EQ(process.option_code, kOptCancel);
  EXPECT_EQ(shown, (std::vector<uint32_t>{300410, 300410}));

  // Without a debugger the system-error reporter shows the message.
  debugger_seams.error_stop = nullptr;
  reports.clear();
  EXPECT_EQ(run(), kRunError);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_NE(reports.all()[0].text.find("300410"), std::string::npos);
}

TEST_F(Core, OverflowUnderOverflowContinuesAtItsTarget) {
  const CodePosition target = emit(inst::end{});
  ep_ctx ctx;
  ctx.process = &process;
  ii_blk blk;
  blk.ip = at({1, 0});
  blk.overflow_resume = at(target);
  EXPECT_FALSE(ii_raise(blk, ctx, kRunError));
  EXPECT_EQ(blk.ip, at(target));
  // Another message leaves even under OVERFLOW.
  EXPECT_EQ(protected_call([&] { ii_raise(blk, ctx, 102710); }), kRunError);
}

// The pending list is released when the code ends, whichever way.
TEST_F(Core, PendingWordsAreClearedWhenTheCodeEnds) {
  uint32_t held = 7, other = 9;
  ep_ctx ctx;
  ctx.process = &process;
  ii_blk blk;
  ii_add_pending(blk, &held);
  ii_add_pending(blk, &other);
  EXPECT_EQ(protected_call([&] { ii_leave(ctx, blk, kLeaveEndProc); }), kLeaveEndProc);
  EXPECT_EQ(held, 0u);
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(blk.pending.first, nullptr);
}

class AnsweringHost : public ErrorWindowHost {
 public:
  explicit AnsweringHost(std::vector<uint16_t> answers) : answers_(std::move(answers)) {}
  bool attach(int, int, int, int) override { return true; }
  bool write(const ErrorWindowText&) override { return true; }
  bool show(uint16_t, uint16_t* option) override {
    *option = answers_.at(shown_++);
    return true;
  }
  void detach(bool) override {}
  size_t shown() const { return shown_; }

 private:
  std::vector<uint16_t> answers_;
  size_t shown_ = 0;
};

TEST_F(Core, MissingInstructionRepeatsUntilCancelled) {
  emit(inst::end{});
  put_u16(at({1, 0}), 0, 86);  // a slot no family fills
  AnsweringHost host({kOptEnter, kOptEnter, kOptCancel});
  set_error_window_host(&host);
  set_screen_shown();
  EXPECT_EQ(run(), kJumpCancel);
  EXPECT_EQ(host.shown(), 3u);
  set_error_window_host(nullptr);
  reset_error_reporting();

  // With no screen nobody can answer: one report, then the level is left.
  reports.clear();
  EXPECT_EQ(run(), kJumpCancel);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"Missing II function "});
  // An opcode beyond the table takes the same path.
  put_u16(at({1, 0}), 0, 900);
  EXPECT_EQ(run(), kJumpCancel);
}

TEST_F(Core, DamagedReferencesAreRefusedBeforeTheyAreUsed) {
  emit(inst::ld_addr_1{.area = 3});  // no such data-list entry
  emit(inst::end{});
  EXPECT_EQ(run(), kRunError);
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_NE(reports.all()[0].text.find("names no data-list entry"), std::string::npos);
  EXPECT_EQ(get_u16(at({1, 0}), 0), inst::ld_addr_1::kOpcode);  // not resolved

  blocks.clear();
  block_pointers.clear();
  add_block();
  emit(inst::jump{.target = {1, 0xFFFF & 4000}});
  reports.clear();
  EXPECT_EQ(run(), kRunError);
  EXPECT_EQ(reports.count(), 1u);
}

TEST_F(Core, EventPointWithoutCodeIsReported) {
  process.em->tables.code_block_count = 0;
  ep_ctx ctx;
  EXPECT_EQ(protected_call([&] { mc_exec_ep_at(&process, 1, &ctx, code_ref(1, 0)); }), kJumpNormal);
  EXPECT_EQ(reports.count(), 1u);
}

}  // namespace
}  // namespace vorn::test
