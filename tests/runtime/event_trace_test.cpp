// The event trace, end to end on the runtime: ILF code switches it on and
// off by CALL (,RT_START_TRACE with a file it opened, ,RT_STOP_TRACE), the
// processes it runs in between leave their records in the file (process
// start and end, each event point's code, the changes of their tracked
// control fields), and the trace stack's rules hold for direct calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/object_handles.h"
#include "core/recovery_levels.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "interpreter/parameter_records.h"
#include "runtime/process/process_control.h"
#include "runtime/process/system_areas.h"
#include "runtime/trace/event_trace.h"
#include "runtime/trace/system_fields.h"
#include "runtime/trace/trace_functions.h"
#include "runtime/trace/trace_record.h"
#include "runtime/runtime_fixture.h"
#include "support/internal_function_guard.h"

namespace vorn::test {
namespace {

using Record = std::array<uint8_t, kTraceRecord.size>;

std::string text_of(const Record& r, const char* field) {
  const FieldLayout f = kTraceRecord.field(field);
  std::string t(reinterpret_cast<const char*>(r.data()) + f.offset, f.length);
  t = t.substr(0, t.find('\0'));
  return t.erase(t.find_last_not_of(' ') + 1);
}

uint64_t number_of(const Record& r, const char* field) { return get_uint(r.data(), kTraceRecord.field(field)); }

// One record as a line: "sequence<scope kind application event", then what
// its kind identifies, and "T" for a time-stamped one.
std::string line_of(const Record& r) {
  const auto kind = static_cast<uint8_t>(number_of(r, "kind"));
  std::string line = std::to_string(number_of(r, "sequence")) + "<" + std::to_string(number_of(r, "scope")) + " k" +
                     std::to_string(kind) + " " + text_of(r, "application") + " " + std::to_string(number_of(r, "event"));
  if (kind == trace_kind::kField) return line + " " + text_of(r, "field_name") + "=" + text_of(r, "field_value");
  if (kind == trace_kind::kFile) return line + " " + text_of(r, "file_name");
  if (kind != trace_kind::kNone)
    line += " t" + std::to_string(number_of(r, "proc_type")) + " " + text_of(r, "proc_name");
  if (kind == trace_kind::kCodeStart || kind == trace_kind::kCodeEnd)
    line += " ep" + std::to_string(number_of(r, "event_point"));
  const auto time = static_cast<int32_t>(number_of(r, "time"));
  return line + (time == -1 ? "" : time >= 0 && time < 8640000 ? " T" : " bad time");
}

std::vector<Record> records_of(arb* file) {
  std::vector<Record> out;
  if (!start_at(file, 0, nullptr, 0)) return out;
  Record r{};
  uint16_t length = 0;
  while (read_next_into(file, r.data(), kTraceRecord.size, &length)) {
    EXPECT_EQ(length, kTraceRecord.size);
    out.push_back(r);
  }
  std::sort(out.begin(), out.end(),
            [](const Record& a, const Record& b) { return number_of(a, "sequence") < number_of(b, "sequence"); });
  return out;
}

std::vector<std::string> lines_of(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) out.push_back(line_of(r));
  return out;
}

// The control area of the process's file TRACE.
uint8_t* trace_control(const ProcessControl& p) {
  arb* files = p.em->file_records;
  EXPECT_TRUE(start_at(files, 0, nullptr, 0));
  std::array<uint8_t, kCfi.size> cfi{};
  uint16_t length = 0;
  while (read_next_into(files, cfi.data(), kCfi.size, &length))
    if (std::memcmp(cfi.data() + cfi_fdb_field("name").offset, "TRACE   ", 8) == 0)
      return p.area(get_u32(cfi.data(), kCfi.field("control_ref").offset));
  ADD_FAILURE() << "TRACE is not a file of the process";
  return nullptr;
}

class EventTrace : public RuntimeTest {
  // SetUp registers CALL routines; the table is put back after the test.
  const test::SavedInternalFunctions saved_routines_;

 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "trace"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    register_trace_functions();
  }
  void TearDown() override {
    rt_stop_trace();
    RuntimeTest::TearDown();
  }

  // The records of TRACE, as TRACE READER finds them.
  std::vector<Record> trace_file() {
    EventPointScript script;
    std::vector<Record> out;
    script.on("TRACE READER", 6, [&](ep_ctx&, ProcessControl& p) {
      if (uint8_t* control = trace_control(p)) out = records_of(FileControl(control).main());
    });
    run("TRACE READER");
    return out;
  }

  // Runs an action at TRACE READER's event point 6, where TRACE is open.
  void with_open_trace_file(const std::function<void(ProcessControl&, arb*, uint32_t)>& action) {
    EventPointScript script;
    script.on("TRACE READER", 6, [&](ep_ctx&, ProcessControl& p) {
      uint8_t* control = trace_control(p);
      ASSERT_NE(control, nullptr);
      action(p, FileControl(control).main(), FileControl(control).main_handle());
    });
    run("TRACE READER");
  }

  // The Input process runs its event points around a run that only puts it
  // in change mode and ends, as the mode key and END would.
  static void change_mode(ProcessControl& p) {
    if (uint8_t* process = system_area(p, sysarea::kProcess, sysarea::kCurrentMode + 1))
      process[sysarea::kCurrentMode] = input_mode::kCurrentChange;
    level_jump(result::kEnd);
  }
  TypeRoutinesGuard input_{kProcInput, {nullptr, change_mode, nullptr, nullptr}};
};

// TRACER opens TRACE, starts the trace by CALL, runs TRACED INPUT (which
// sets CANCEL OK at event point 1, goes to change mode and clears CANCEL
// OK at event point 6), stops the trace by CALL and runs TRACED INPUT again.
// The file holds the first run only: its start, each event point's code
// opened and closed around the changes it made, and its end.
TEST_F(EventTrace, ACallStartedTraceHoldsTheProcessItsCodeAndItsChangedFieldsInOrder) {
  run("TRACER");
  EXPECT_FALSE(rt_trace_on());
  const std::vector<Record> records = trace_file();
  // A change is reported once per scope, before the next event of the
  // process: CANCEL OK set in event point 1 shows in its scope and again
  // in the process's; the change mode of the run shows before event point
  // 6 starts; the process's end is compared with TRACER's own entry.
  EXPECT_EQ(lines_of(records), (std::vector<std::string>{
                                   "1<0 k1 RTA 600000 t2 TRACED INPUT T",
                                   "2<1 k6 RTA 600300 t2 TRACED INPUT ep1 T",
                                   "3<2 k9 --- 0 CANCEL OK=Y",
                                   "4<2 k6 RTA 602500 t2 TRACED INPUT ep1 T",
                                   "5<1 k9 --- 0 CANCEL OK=Y",
                                   "6<1 k9 --- 0 MODE=CHANGE",
                                   "7<1 k6 RTA 600300 t2 TRACED INPUT ep6 T",
                                   "8<7 k9 --- 0 CANCEL OK=N",
                                   "9<7 k6 RTA 602500 t2 TRACED INPUT ep6 T",
                                   "10<1 k9 --- 0 CANCEL OK=N",
                                   "11<1 k1 RTA 602500 t2 TRACED INPUT T",
                                   "12<0 k9 --- 0 CANCEL OK=N",
                               }));
  ASSERT_EQ(records.size(), 12u);
  // The bytes a viewer reads: a field's name ends in a NUL inside its
  // blanks, its token text is not terminated, the fields a kind does not
  // fill are blank or 0, an unstamped record holds -1.
  const Record& mode = records[5];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mode.data()) + 13, 67),
            "---" + std::string(8, ' ') + std::string("MODE\0", 5) + std::string(17, ' ') + "CHANGE" +
                std::string(28, ' '));
  EXPECT_EQ(static_cast<int32_t>(number_of(mode, "time")), -1);
  const Record& start = records[0];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(start.data()) + 85, 30), "TRACED INPUT" + std::string(18, ' '));
  for (const Record* r : {&mode, &start}) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data()) + 122, 2), "  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data()) + 129, 3), "   ");
    EXPECT_EQ(number_of(*r, "zero_132"), 0u);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(start.data()) + 16, 8), std::string(8, ' '));
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// How a kind-9 record names a field and shows its value, by the field's
// class: a logic as the language's yes or no, numbers as digits and a NUL,
// copies and token texts unterminated, a value without a token blank, an
// option by its first name (274 is END and EMERGENCY END); a name of the
// field's full 22 characters has no NUL.
TEST_F(EventTrace, AFieldIsNamedAndShownByItsClass) {
  struct Case {
    SystemField field;
    std::string value;
    std::string shown;  // the value field up to its trailing blanks
  };
  const Case cases[] = {
      {{"CANCEL OK", 11, 114, 1, FieldShow::logic}, "1", "Y"},
      {{"CANCEL OK", 11, 114, 1, FieldShow::logic}, "0", "N"},
      {{"CANCEL OK", 11, 114, 1, FieldShow::logic}, "x", ""},
      {{"ERRORS", 11, 56, 4, FieldShow::number32}, std::string("\x2A\x01\0\0", 4), std::string("298\0", 4)},
      {{"ALTERNATE IMAGE NUMBER", 7, 28, 1, FieldShow::number8}, "\x07", std::string("7\0", 2)},
      {{"NEXT VERSION", 11, 82, 2, FieldShow::copy}, "01", "01"},
      {{"MODE", 11, 42, 1, FieldShow::token8, "MODE"}, "\x03", "INQUIRE"},
      {{"MODE", 11, 42, 1, FieldShow::token8, "MODE"}, "\x09", ""},
      {{"OPTION", 7, 36, 2, FieldShow::option}, std::string("\x01\0", 2), "OPTION 1"},
      {{"OPTION", 7, 36, 2, FieldShow::option}, std::string("\x12\x01", 2), "END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field.name) + " " + c.shown);
    Record r{};
    std::memset(r.data() + 24, ' ', 56);
    show_system_field(c.field, reinterpret_cast<const uint8_t*>(c.value.data()), r.data());
    std::string name(c.field.name);
    if (name.size() < 22) name += '\0';
    name.resize(22, ' ');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 24, 22), name);
    std::string shown = c.shown;
    shown.resize(34, ' ');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 46, 34), shown);
  }
}

// Direct calls into TRACE (open in TRACE READER): the first record is 1 in
// scope 0; 100 nested scopes grow the stack from 100 entries to 200 and
// each record names the one before as its scope; a call that only closes
// scopes writes nothing; a process of a system application writes nothing.
TEST_F(EventTrace, ScopesNestGrowTheStackAndClose) {
  std::vector<Record> records;
  with_open_trace_file([&](ProcessControl& p, arb* file, uint32_t handle) {
    ASSERT_TRUE(rt_start_trace(&p, handle));
    EXPECT_EQ(trace_stack_depth(), 1u);
    EXPECT_EQ(trace_stack_capacity(), 100u);
    for (uint32_t i = 1; i <= 100; ++i)
      EXPECT_EQ(rt_trace(trace_kind::kProcess | trace_flag::kOpen, 0, i, &p, nullptr), i);
    EXPECT_EQ(trace_stack_depth(), 101u);
    EXPECT_EQ(trace_stack_capacity(), 200u);
    EXPECT_EQ(rt_trace(trace_flag::kCloseBefore, 99, 0, &p, nullptr), 0u) << "closes scopes 100 and 99";
    EXPECT_EQ(trace_stack_depth(), 99u);
    EXPECT_EQ(rt_trace(trace_kind::kProcess, 0, 7, &p, nullptr), 101u);
    pcb system;
    std::memcpy(system.request, p.request, sizeof system.request);
    std::memcpy(system.request + req::kApplication, "0LA", 3);
    EXPECT_EQ(rt_trace_if(trace_kind::kProcess, 0, 8, &system), 0u);
    rt_stop_trace();
    records = records_of(file);
  });
  ASSERT_EQ(records.size(), 101u);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(number_of(records[i], "sequence"), i + 1);
    EXPECT_EQ(number_of(records[i], "scope"), i) << "record " << i + 1;
  }
  EXPECT_EQ(line_of(records[100]), "101<98 k1 RTA 7 t6 TRACE READER");
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// What cannot be traced is an internal error of module RT and takes no
// sequence number: an address that is no system field of the process, an
// event point above 62. Event point 62 is a child's, shown without an image.
TEST_F(EventTrace, AnUnknownFieldOrEventPointIsReportedAndWritesNothing) {
  std::vector<Record> records;
  with_open_trace_file([&](ProcessControl& p, arb* file, uint32_t handle) {
    ASSERT_TRUE(rt_start_trace(&p, handle));
    uint8_t elsewhere = 0;
    EXPECT_EQ(rt_trace(trace_kind::kField, 0, 0, &p, &elsewhere), 0u);
    ep_ctx ctx;
    ctx.event_point = 63;
    EXPECT_EQ(rt_trace(trace_kind::kCodeStart, 0, kTraceCodeStart, &p, &ctx), 0u);
    ctx.event_point = 62;
    EXPECT_EQ(rt_trace(trace_kind::kCodeStart, 0, kTraceCodeStart, &p, &ctx), 1u);
    rt_stop_trace();
    records = records_of(file);
  });
  EXPECT_EQ(lines_of(records), std::vector<std::string>{"1<0 k6 RTA 600300 t6 TRACE READER ep62"});
  std::vector<std::string> texts;
  for (const SysErrReport& r : reports.all()) texts.push_back(r.module + ": " + r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"RT: rt_trace() - unsupported PDF", "RT: rt_trace() - invalid event point"}));
}

// A trace ends with its file: LEFT ON starts one into TRACE and ends
// without stopping it, its file closed with its level; the next event ends
// the trace instead of writing through the access block that went with
// it. NOT OPEN hands RT_START_TRACE a file it never opened: refused (the
// CALL's result 0), no trace.
TEST_F(EventTrace, ATraceEndsWithItsFileAndAFileNotOpenIsRefused) {
  run("LEFT ON");
  EXPECT_TRUE(rt_trace_on());
  const std::vector<Record> records = trace_file();
  EXPECT_FALSE(rt_trace_on());
  EXPECT_EQ(lines_of(records), std::vector<std::string>{"1<0 k1 RTA 602500 t6 LEFT ON T"});

  EventPointScript script;
  uint32_t call_result = 99;
  script.on("NOT OPEN", 6, [&](ep_ctx&, ProcessControl& p) { call_result = p.call_result; });
  run("NOT OPEN");
  EXPECT_EQ(call_result, 0u);
  EXPECT_FALSE(rt_trace_on());
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

}  // namespace
}  // namespace vorn::test
