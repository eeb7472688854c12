// What ii_exec does around the code (trace entries, End of Frame, the
// debugger's state word, VORN_DB_TRAPS) and the services of the process's
// messages and ELEMENT file.
#include <cstdlib>

#include "core/event_trace.h"
#include "core/message_file.h"
#include "core/message_record.h"
#include "core/system_files.h"
#include "files/front/record_access.h"
#include "interpreter/process_messages.h"
#include "session/messages.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

std::vector<std::string> events;

uint32_t trace(uint32_t word, uint32_t scope, uint32_t event, const pcb*, const void*) {
  events.push_back("trace " + std::to_string(word) + " " + std::to_string(scope) + " " + std::to_string(event));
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
  EXPECT_EQ(events, (std::vector<std::string>{"code starts", "trace 3078 0 600300", "flush", "trace 2310 1 602500"}));
  EXPECT_EQ(em.event_point, 25);

  // Event points above 62 are not traced; only End of Frame flushes.
  events.clear();
  EXPECT_EQ(run(63), kJumpNormal);
  EXPECT_EQ(events, std::vector<std::string>{"code starts"});

  // While the debugger's state word is set, it checks before every instruction.
  events.clear();
  dbg_state = 1;
  EXPECT_EQ(run(2), kJumpNormal);
  EXPECT_EQ(events, (std::vector<std::string>{"code starts", "trace 3078 0 600300", "prepare", "check 152",
                                              "check 22", "trace 2310 1 602500"}));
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

// The process's message file as the process runtime makes it: a message
// list of the message layer. Each warning and error is a record of its own
// under the next sequence key (a list takes no duplicate keys, so none is
// lost), after a message the list held already.
TEST_F(ProcessMessages, WarningsAndErrorsAreLabelledAndCounted) {
  arb* list = la_create_fi(kProcessMessageText, ctl.sys_level);
  ASSERT_NE(list, nullptr);
  process.message_file = list;
  const std::vector<uint8_t> earlier = encode_message_record(7, kMsgError, "EARLIER");
  ASSERT_TRUE(write_from(list, earlier.data(), static_cast<uint16_t>(earlier.size())));

  add_wrn_err(&process, "RUN FAILED", kMessageWarning);
  add_wrn_err(&process, std::string(100, 'E'), kMessageError);
  add_wrn_err(&process, "RUN FAILED", kMessageError);
  EXPECT_EQ(process.warning_count, 1);
  EXPECT_EQ(process.error_count, 2);
  EXPECT_EQ(process.message_flags & kMessageAdded, kMessageAdded);
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();

  const std::string warning = std::string(ctl.labels[kLabelWarning], ctl.label_lens[1]) + " - ";
  const std::string error = std::string(ctl.labels[kLabelError], ctl.label_lens[2]) + " - ";
  struct Expected {
    uint32_t seq_key;
    uint16_t kind;
    std::string text;
  };
  const Expected expected[] = {
      {7, kMsgError, "EARLIER"},
      {8, kMessageWarning, warning + "RUN FAILED"},
      {9, kMessageError, (error + std::string(100, 'E')).substr(0, 80)},  // the line is cut at 80 characters
      {10, kMessageError, error + "RUN FAILED"},
  };
  ASSERT_TRUE(start_at(list, 1, nullptr, 0));
  std::vector<uint8_t> record(message_record_width(kProcessMessageText));
  uint16_t length = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.text);
    ASSERT_TRUE(read_next_into(list, record.data(), static_cast<uint16_t>(record.size()), &length));
    const std::optional<MessageRecord> m = decode_message_record({record.data(), length});
    ASSERT_TRUE(m && m->whole);
    EXPECT_EQ(m->seq_key, e.seq_key);
    EXPECT_EQ(m->kind, e.kind);
    EXPECT_EQ(m->text, e.text);
    EXPECT_TRUE(m->tail.empty());
  }
  EXPECT_FALSE(read_next_into(list, record.data(), static_cast<uint16_t>(record.size()), &length));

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
