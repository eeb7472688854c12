// The debugger's control in running code: TRAP and the break hook, steps,
// stops at RETURN and at the end, breakpoints, the break request, CANCEL
// and the error stop, with a screen that notes each stop and answers from
// a list.
#include <gtest/gtest.h>

#include "core/break_request.h"
#include "runtime/debugger_fixture.h"
#include "core/option_codes.h"

namespace vorn::test {
namespace {

using Lines = std::vector<uint32_t>;

class DebuggerSession : public DebuggerRun {
 protected:
  void SetUp() override {
    DebuggerRun::SetUp();
    gosub_program();
    ASSERT_TRUE(prepare());
  }
};

// The program runs 100 GOSUB ONE, 500 TRAP, 600 GOSUB TWO, 1000 TRAP, 1100
// RETURN, 700 TRAP, 800 RETURN, 200 TRAP, 300 END.
TEST_F(DebuggerSession, TrapsStopOnlyWithTrapsOn) {
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_EQ(lines(), (Lines{500, 1000, 700, 200}));
  stops().clear();
  dbg_reset();
  ctl.traps_off = 1;
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_EQ(lines(), Lines{});
}

TEST_F(DebuggerSession, AnswersDecideTheNextStop) {
  struct Case {
    const char* what;
    std::vector<uint32_t> answers;  // to the first stops; go after them
    Lines stops;
  };
  const Case cases[] = {
      {"step from the first TRAP on", {1, 1, 1, 1, 1, 1, 1, 1}, {500, 600, 1000, 1100, 700, 800, 200, 300}},
      {"one step, then go", {1}, {500, 600, 1000, 700, 200}},
      {"stop at the next RETURN", {2}, {500, 1000, 1100, 700, 200}},
      // The end: the event point's last statement (1100, the last in the
      // code), or an END, whichever comes first.
      {"stop at the end", {3}, {500, 1000, 1100, 700, 200}},
      {"stop at the end after the last statement", {0, 0, 3}, {500, 1000, 700, 200, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dbg_reset();
    stops().clear();
    answers().assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(run_debugged(), 1u);
    EXPECT_EQ(lines(), c.stops);
  }
}

// A breakpoint stops once the debugger was entered in the process; a
// breakpoint on a TRAP statement does not stop it by itself.
TEST_F(DebuggerSession, BreakpointsStopWhereTheyAre) {
  EXPECT_EQ(run_debugged(), 1u);  // prepares the block: the statement starts are marked
  instruction_of(800)[2] |= kFlagBreakpoint;
  instruction_of(700)[2] |= kFlagBreakpoint;
  stops().clear();
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_EQ(lines(), (Lines{500, 1000, 800, 200}));
}

// The screen's step over a GOSUB: the instruction RETURN comes back to
// carries the return mark, and stepping resumes there.
TEST_F(DebuggerSession, AReturnMarkResumesStepping) {
  ctl.traps_off = 1;
  dbg_ctl(DbgOp::entered);  // as after an earlier stop in this process
  ASSERT_TRUE(dbg_init(&process));
  instruction_of(800)[2] |= kFlagReturnMark;
  answers() = {dbg_answer::kStep, dbg_answer::kStep};
  EXPECT_EQ(run_debugged(), 1u);
  // With traps off the step passes over the TRAP at 200.
  EXPECT_EQ(lines(), (Lines{800, 300}));
  EXPECT_EQ(instruction_of(800)[2] & kFlagReturnMark, 0);
}

TEST_F(DebuggerSession, CancelLeavesTheProcess) {
  answers() = {dbg_answer::kGo, kOptCancel};
  EXPECT_EQ(run_debugged(), kLeaveCancelled);
  EXPECT_EQ(lines(), (Lines{500, 1000}));
  EXPECT_EQ(process.option_code, kOptCancel);
}

// CANCEL or the break key typed while code runs: with traps on the next
// statement start stops, and the request is taken; with traps off the
// code runs on, and the debugger stays off.
TEST_F(DebuggerSession, TheBreakRequestStopsOnlyWithTrapsOn) {
  ss_request_break();
  EXPECT_EQ(dbg_state, dbg_bit::kBreak);
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_EQ(lines(), (Lines{100, 500, 1000, 700, 200}));
  EXPECT_FALSE(ss_break_requested());

  dbg_reset();
  stops().clear();
  ctl.traps_off = 1;
  ss_request_break();
  EXPECT_EQ(dbg_state, 0u);
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_EQ(lines(), Lines{});
  EXPECT_TRUE(ss_break_requested());  // left for a run that polls it
}

// Without a screen a stop shows nothing and the code runs on; the block
// stays for the next stop.
TEST_F(DebuggerSession, WithoutAScreenTheCodeRunsOn) {
  show_stops_with(no_debugger_screen);
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_NE(process.debugger, nullptr);
}

// A stop whose preparation fails lets the instruction run and keeps no
// block.
TEST_F(DebuggerSession, AFailedPreparationLetsTheCodeRun) {
  ASSERT_TRUE(dbg_init(&process));  // writes the DBG file
  dbg_release(&process);
  put_u32(em.block.data(), kEmControl.field("name_stamp").offset + 4, kStampTime + 1);  // now another compile's
  EXPECT_EQ(run_debugged(), 1u);
  EXPECT_EQ(lines(), Lines{});
  EXPECT_EQ(process.debugger, nullptr);
  EXPECT_EQ(dbg_state & dbg_bit::kEntered, 0u);
}

class DebuggerErrorStop : public DebuggerRun {
 protected:
  void SetUp() override {
    DebuggerRun::SetUp();
    // 100 TRAP; 200 a substring at position 0: a run-time error; 300 TRAP.
    program({Stmt(1, 100, kVerbTrap), Stmt::shown(1, 200, "      SET TEMP 00001 AT I   FOR J   FROM K   OF  TST A10"),
             Stmt(1, 300, kVerbTrap)});
    ASSERT_TRUE(prepare());
    ctl.traps_off = 1;
  }
  void TearDown() override {
    fail_pages = false;
    DebuggerRun::TearDown();
  }
};

// Every user sees the message of a run-time error, traps on or off; CANCEL
// leaves the process as cancelled, anything else as the run-time error.
TEST_F(DebuggerErrorStop, ShowsTheErrorAtItsStatement) {
  for (uint32_t answer : {dbg_answer::kGo, uint32_t{kOptCancel}}) {
    SCOPED_TRACE(answer);
    stops().clear();
    answers() = {answer};
    EXPECT_EQ(run_debugged(), answer == kOptCancel ? kLeaveCancelled : kRunError);
    ASSERT_EQ(stops().size(), 1u);
    EXPECT_EQ(stops()[0].line, 200u);
    EXPECT_EQ(stops()[0].error_mode, 1);
    EXPECT_NE(stops()[0].message, 0u);
    ASSERT_NE(process.debugger, nullptr);
    EXPECT_EQ(process.debugger->error_mode, 0);
  }
}

// A screen that cannot show its page is given a few tries, then the stop
// ends as a run-time error.
TEST_F(DebuggerErrorStop, PagesThatCannotBeShownEndTheStop) {
  fail_pages = true;
  EXPECT_EQ(run_debugged(), kRunError);
  EXPECT_EQ(stops().size(), kErrorStopPageTries);
}

// When the debugger cannot show the error, the system-error report does.
TEST_F(DebuggerErrorStop, WithoutAScreenTheReportShowsTheError) {
  show_stops_with(no_debugger_screen);
  EXPECT_EQ(run_debugged(), kRunError);
  EXPECT_TRUE(reported("run-time error"));
}

}  // namespace
}  // namespace vorn::test
