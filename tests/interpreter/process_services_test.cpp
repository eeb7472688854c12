// What ii_exec does around the code (trace entries, End of Frame, the
// debugger's state word, VORN_DB_TRAPS) and the services of the process's
// messages and ELEMENT file.
#include <cstdlib>

#include "core/event_trace.h"
#include "core/system_files.h"
#include "files/front/record_access.h"
#include "interpreter/process_messages.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

std::vector<std::string> events;

uint32_t trace(uint32_t word, uint32_t a, uint32_t, const pcb*, uint32_t) {
  events.push_back("trace " + std::to_string(word) + " " + std::to_string(a));
  return 1;
}

class AroundTheCode : public InterpreterTest {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    events.clear();
    trace_hooks.rt_trace = trace;
    put_text(process.request, kInvocReq.field("application"), "ORD");
    process_seams.pending_items = [](pcb*) -> ListAnchor* {
      events.push_back("flush");
      return nullptr;
    };
    debugger_seams.code_starts = [](ep_ctx&) { events.push_back("code starts"); };
    debugger_seams.prepare = [](pcb*) {
      events.push_back("prepare");
      return true;
    };
    debugger_seams.before_instruction = [](ep_ctx&, ii_blk& blk) {
      events.push_back("check " + std::to_string(get_u16(blk.ip, 0)));
    };
    emit(inst::set_len_1{.value = 1});
    emit(inst::end{});
  }
  void TearDown() override {
    trace_hooks = TraceHooks{};
    dbg_state = 0;
    InterpreterTest::TearDown();
  }
};

TEST_F(AroundTheCode, TraceFlushAndDebuggerChecksInTheirOrder) {
  EXPECT_EQ(run(25), kJumpNormal);
  EXPECT_EQ(events, (std::vector<std::string>{"code starts", "trace 3078 600300", "flush", "trace 2310 602500"}));
  EXPECT_EQ(em.event_point, 25);

  // Event points above 62 are not traced; only End of Frame flushes.
  events.clear();
  EXPECT_EQ(run(63), kJumpNormal);
  EXPECT_EQ(events, std::vector<std::string>{"code starts"});

  // While the debugger's state word is set, it checks before every instruction.
  events.clear();
  dbg_state = 1;
  EXPECT_EQ(run(2), kJumpNormal);
  EXPECT_EQ(events, (std::vector<std::string>{"code starts", "trace 3078 600300", "prepare", "check 152",
                                              "check 22", "trace 2310 602500"}));
}

TEST_F(AroundTheCode, SystemApplicationsAreNotTraced) {
  put_text(process.request, kInvocReq.field("application"), "0LA");
  EXPECT_EQ(run(1), kJumpNormal);
  EXPECT_EQ(events, std::vector<std::string>{"code starts"});
}

using Traps = InterpreterTest;

TEST_F(Traps, VornDbTrapsSwitchesThemOn) {
  unsetenv("VORN_DB_TRAPS");
  ii_init();
  EXPECT_EQ(ctl.traps_off, 1);
  setenv("VORN_DB_TRAPS", "", 1);
  ii_init();
  EXPECT_EQ(ctl.traps_off, 0);
  unsetenv("VORN_DB_TRAPS");
}

class ProcessMessages : public InterpreterTest {};

TEST_F(ProcessMessages, WarningsAndErrorsAreLabelledAndCounted) {
  fdb fd;
  fd_init(fd, kMemoryFile, 88, 1, nullptr, 0);
  fd.org = kOrgPlain;
  fd_name_work(fd, "II", "MS", kDirData);
  ASSERT_TRUE(fm_create(fd, ctl.sys_level, 4, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
  process.message_file = fd.arb;

  add_wrn_err(&process, "RUN FAILED", kMessageWarning);
  add_wrn_err(&process, std::string(100, 'E'), kMessageError);
  EXPECT_EQ(process.warning_count, 1);
  EXPECT_EQ(process.error_count, 1);
  EXPECT_EQ(process.message_flags & kMessageAdded, kMessageAdded);

  ASSERT_TRUE(start_at(fd.arb, 0, nullptr, 0));
  uint8_t record[100];
  uint16_t length = 0;
  ASSERT_TRUE(read_next_into(fd.arb, record, sizeof record, &length));
  EXPECT_EQ(get_u16(record, 4), kMessageWarning);
  const std::string warning(reinterpret_cast<char*>(record) + 8, get_u16(record, 6));
  EXPECT_EQ(warning, std::string(ctl.labels[kLabelWarning], ctl.label_lens[1]) + " - RUN FAILED");
  ASSERT_TRUE(read_next_into(fd.arb, record, sizeof record, &length));
  EXPECT_EQ(get_u16(record, 4), kMessageError);
  EXPECT_EQ(get_u16(record, 6), 80);  // the line is cut at 80 characters

  // Without a message file the failure is reported.
  process.message_file = nullptr;
  add_wrn_err(&process, "lost", kMessageError);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"add_wrn_err() - message write failed"});
}

// No ELEMENT file in an empty data root: the open fails quietly.
TEST_F(ProcessMessages, ElementFileThatIsNotThere) {
  EXPECT_EQ(ii_open_element("ORD", "01"), nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
