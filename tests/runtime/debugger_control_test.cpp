// The debugger's state word: every operation, the save stack around
// processes, and the checks the interpreter makes before an instruction.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "compiled/instruction_set.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/debugger/debugger_block.h"
#include "runtime/debugger/debugger_control.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

class DebuggerState : public ::testing::Test {
 protected:
  void SetUp() override {
    dbg_reset();
    traps_were_off = ctl.traps_off;
    ctl.traps_off = 0;
  }
  void TearDown() override {
    dbg_reset();
    ctl.traps_off = traps_were_off;
  }
  uint8_t traps_were_off = 1;
  CapturedReports reports;
};

TEST_F(DebuggerState, EachOperationChangesItsBits) {
  constexpr uint32_t kAll = 0x1 | 0x2 | 0x4 | 0x10000 | 0x20000 | 0x40000 | 0x1000000;
  struct Case {
    uint32_t before;
    uint8_t op;
    bool traps_on;
    uint32_t after;
  };
  const Case cases[] = {
      {kAll, 3, true, 0x1070000},            // an event point starts: stop requests and the entered bit go
      {kAll, 4, true, kAll},                 // nothing
      {0, 5, true, 0x10001},                 // entered, here and for the process
      {0x10001, 6, true, 0x10000},           // could not be prepared
      {0, 7, true, 0x4},                     // stop at the end
      {0x6, 8, true, 0x2},                   // the end stop taken
      {0, 9, true, 0x2},                     // stop at the next RETURN
      {0x6, 10, true, 0x4},                  // the RETURN stop taken: the end stop stays
      {0, 11, true, 0x20000},                // step
      {0x60001, 12, true, 0x1},              // shown: step and break request go
      {0, 13, true, 0x40000},                // a break request with traps on
      {0, 13, false, 0},                     // ... and with traps off: none
      {0x4, 14, true, 0x1000004},            // watches present
      {0x1000004, 15, true, 0x4},            // the last watch gone
      {0x5, 0, true, 0x5},                   // unknown operations change nothing
      {0x5, 16, true, 0x5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("operation " + std::to_string(c.op));
    ctl.traps_off = c.traps_on ? 0 : 1;
    dbg_state = c.before;
    reports.clear();
    dbg_ctl(c.op);
    EXPECT_EQ(dbg_state, c.after);
    const bool known = c.op >= 1 && c.op <= 15;
    EXPECT_EQ(reports.contains("Bad op parameter in dbg_ctl()"), !known);
  }
}

// A process started while stepping steps too; a stop at RETURN asked for
// in the caller stays the caller's and is back when the process ends.
TEST_F(DebuggerState, SaveKeepsStepsAndDropsStopRequests) {
  dbg_state = dbg_bit::kEnteredInProcess | dbg_bit::kStep | dbg_bit::kStopAtReturn | dbg_bit::kEntered;
  const uint32_t caller = dbg_state;
  EXPECT_EQ(static_cast<uint32_t>(dbg_ctl(DbgOp::save)), caller);
  EXPECT_EQ(dbg_state, dbg_bit::kEnteredInProcess | dbg_bit::kStep);
  EXPECT_EQ(dbg_save_depth(), 1);
  // The called process sets a watch and stops at its end.
  dbg_ctl(DbgOp::watches_on);
  dbg_ctl(DbgOp::stop_at_end);
  dbg_ctl(DbgOp::restore);
  EXPECT_EQ(dbg_state, caller | dbg_bit::kWatches);
  EXPECT_EQ(dbg_save_depth(), 0);
}

// The watches are the program's: a restore takes the bit as it is now, so
// a list emptied inside a process does not keep the checks on.
TEST_F(DebuggerState, RestoreTakesTheWatchBitAsItIsNow) {
  dbg_state = dbg_bit::kWatches;
  dbg_ctl(DbgOp::save);
  dbg_ctl(DbgOp::watches_off);
  dbg_ctl(DbgOp::restore);
  EXPECT_EQ(dbg_state, 0u);
}

// 255 saved words at most; saves beyond still pair with their restores,
// which give the word saved at depth 255; a restore at depth 0 gives the
// outermost save's word.
TEST_F(DebuggerState, SavesBeyondTheStackDepthPairWithTheirRestores) {
  constexpr uint32_t kSaves = 260;
  // A word of its own per save, in bits 16-23.
  auto word = [](uint32_t save) { return (save % 250 + 1) << 16; };
  for (uint32_t i = 1; i <= kSaves; ++i) {
    dbg_state = word(i);
    dbg_ctl(DbgOp::save);
  }
  EXPECT_EQ(dbg_save_depth(), 255);
  for (uint32_t i = kSaves; i >= 1; --i) {
    dbg_ctl(DbgOp::restore);
    ASSERT_EQ(dbg_state, word(i > 255 ? 255 : i)) << "restore " << i;
  }
  EXPECT_EQ(dbg_save_depth(), 0);
  dbg_ctl(DbgOp::restore);
  EXPECT_EQ(dbg_state, word(1));
  EXPECT_EQ(dbg_save_depth(), 0);
}

// The process brackets release the process's debugger block.
TEST_F(DebuggerState, ProcessEndReleasesItsBlockAndRestores) {
  pcb process;
  dbg_state = dbg_bit::kStopAtEnd;
  dbg_process_starts(&process);
  EXPECT_EQ(process.debugger, nullptr);
  EXPECT_EQ(dbg_state, 0u);
  process.debugger = new dbg_blk;
  dbg_ctl(DbgOp::entered);
  dbg_process_ends(&process);
  EXPECT_EQ(process.debugger, nullptr);
  EXPECT_EQ(dbg_state, dbg_bit::kStopAtEnd);
}

// The checks before one instruction: its opcode and flag byte, the word.
TEST_F(DebuggerState, ChecksStopWhereTheWordAndTheFlagsSay) {
  constexpr uint16_t kSet = 100;  // any ordinary instruction
  constexpr uint16_t kTrap = inst::trap::kOpcode;
  constexpr uint8_t kStart = kFlagStatementStart, kBreak = kFlagBreakpoint, kLast = kFlagLastStatement;
  constexpr uint32_t kIn = dbg_bit::kEnteredInProcess;
  struct Case {
    const char* what;
    uint16_t opcode;
    uint8_t flags;
    uint32_t word;
    bool stops;
    uint32_t word_after;
  };
  const Case cases[] = {
      {"inside a statement, stepping", kSet, 0, kIn | dbg_bit::kStep, false, kIn | dbg_bit::kStep},
      {"statement start, stepping", kSet, kStart, kIn | dbg_bit::kStep, true, kIn | dbg_bit::kStep},
      {"statement start, break request", kSet + 1, kStart, dbg_bit::kBreak, true, dbg_bit::kBreak},
      {"TRAP while stepping: it stops by itself", kTrap, kStart, kIn | dbg_bit::kStep, false, kIn | dbg_bit::kStep},
      {"TRAP with a breakpoint while stepping", kTrap + 1, kStart | kBreak, kIn | dbg_bit::kStep, true,
       kIn | dbg_bit::kStep},
      {"breakpoint", kSet, kStart | kBreak, kIn, true, kIn},
      {"breakpoint on a TRAP, not stepping", kTrap, kStart | kBreak, kIn, false, kIn},
      {"end stop at the last statement", kSet, kStart | kLast, kIn | dbg_bit::kStopAtEnd, true, kIn},
      {"end stop at END", inst::end::kOpcode, kStart, kIn | dbg_bit::kStopAtEnd, true, kIn},
      {"end stop at the resolved END of the event", inst::end_event::kOpcode + 1, kStart,
       kIn | dbg_bit::kStopAtEnd, true, kIn},
      {"end stop at an invocation", inst::invoke::kOpcode + 1, kStart, kIn | dbg_bit::kStopAtEnd, true, kIn},
      {"end stop at LOGOUT", inst::logout::kOpcode, kStart, kIn | dbg_bit::kStopAtEnd, true, kIn},
      {"end stop elsewhere", kSet, kStart, kIn | dbg_bit::kStopAtEnd, false, kIn | dbg_bit::kStopAtEnd},
      {"RETURN stop", inst::gosub_return::kOpcode, kStart, kIn | dbg_bit::kStopAtReturn | dbg_bit::kStopAtEnd,
       true, kIn | dbg_bit::kStopAtEnd},
      {"RETURN stop at END", inst::end::kOpcode, kStart, kIn | dbg_bit::kStopAtReturn, false,
       kIn | dbg_bit::kStopAtReturn},
      {"return mark inside a statement", kSet, kFlagReturnMark, kIn, false, kIn | dbg_bit::kStep},
      {"return mark at a statement start", kSet, kFlagReturnMark | kStart, kIn, true, kIn | dbg_bit::kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, 8> code{};
    put_u16(code.data(), 0, c.opcode);
    code[2] = c.flags;
    ep_ctx ctx;
    ii_blk blk;
    blk.ip = code.data();
    dbg_state = c.word;
    EXPECT_EQ(dbg_stop_due(ctx, blk), c.stops);
    EXPECT_EQ(dbg_state, c.word_after);
    EXPECT_EQ(code[2] & kFlagReturnMark, 0);
  }
}

}  // namespace
}  // namespace vorn::test
