// Debugger sessions on the headless screen: real processes of the fixture
// "debugger" (tests/fixtures/debugger) compiled and run by the runtime,
// stopping at their TRAP statements with traps on, the user's options
// played from a test script. Each stop of the screen leaves its last
// drawing on the headless screen; the test keeps it with the statement the
// stop showed, and reads the process's fields at its end (event point 6).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiled/em_files.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/option_codes.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "interpreter/internal_functions.h"
#include "interpreter/parameter_records.h"
#include "interpreter/interpreter_seams.h"
#include "platform/term_backend.h"
#include "runtime/debugger/debugger_block.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/debugger/debugger_screen.h"
#include "runtime/debugger/debugger_screen_state.h"
#include "runtime/debugger/field_places.h"
#include "runtime/debugger/watch_list.h"
#include "runtime/process/process_types.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "runtime/frames/service_records.h"
#include "runtime/frames/service_work_files.h"
#include "support/design_builders.h"
#include "support/seam_guard.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/test_scripts/test_script.h"
#include "terminal/window_manager/window_manager.h"
#include "support/internal_function_guard.h"

namespace vorn::test {
namespace {

constexpr int kScreenRows = 24;

// What one stop of the screen showed and answered.
struct ShownStop {
  uint32_t statement = 0;          // the current statement's number (x 100)
  uint32_t answer = 0;
  std::vector<std::string> rows;   // the screen's rows as the stop left them
  const std::string& row(int r) const { return rows.at(size_t(r - 1)); }
};

class DebuggerScreenSessions;
DebuggerScreenSessions* current = nullptr;

class DebuggerScreenSessions : public RuntimeTest {
  // SetUp registers CALL routines; the table is put back after the test.
  const test::SavedInternalFunctions saved_routines_;

 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "debugger"}; }

  void SetUp() override {
    RuntimeTest::SetUp();
    screen_ = start_headless_screen();
    saved_release_ = core_hooks.wm_release;
    core_hooks.wm_release = wm_release;
    ASSERT_TRUE(create_service_work_files());
    saved_debugger_ = std::make_unique<SavedGlobal<DebuggerSeams>>(debugger_seams);
    register_debugger_control();
    register_debugger_watch_functions();
    // The terminal's screen as the control calls it, seen by the test.
    services_.emplace([](RuntimeServices& s) { s.show_debugger_stop = record_stop; });
    ctl.traps_off = 0;
    current = this;
  }
  void TearDown() override {
    current = nullptr;
    core_hooks.wm_release = saved_release_;
    tm_close_window();
    dbg_reset();
    for (const char* name : {"DBG_WATCH", "DBG_POPULATE_WATCH", "DBG_CLEANUP_WATCHES"})
      ii_set_internal_function(name, nullptr);
    services_.reset();
    saved_debugger_.reset();
    RuntimeTest::TearDown();
  }

  static bool record_stop(ep_ctx& ctx, ii_blk& blk, uint32_t& answer) {
    DebuggerScreenSessions& t = *current;
    const bool ran = dbg_screen(ctx, blk, answer);
    ShownStop stop;
    stop.answer = answer;
    if (const dbg_blk* d = ctx.process->debugger; d && d->screen && !d->screen->lines.empty())
      stop.statement = d->traps[size_t(d->screen->lines[d->screen->current].trap)].line();
    for (int r = 0; r < kScreenRows; ++r) stop.rows.push_back(t.screen_->shown_row(r));
    t.stops.push_back(stop);
    return ran;
  }

  // The user's options and typing, one script line each.
  void play(const std::vector<std::string>& lines) {
    const std::string path = scratch.path() + "/keys.scr";
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << "\n";
    out.close();
    ASSERT_TRUE(tm_script_load(path));
  }

  // Runs a Subroutine of RTA; the stand-ins of "0LA" play their runs, and
  // event point 6 reads the fields.
  uint32_t run_process(const std::string& name) {
    EventPointScript script;
    script.on(name, 6, [this](ep_ctx&, ProcessControl& p) {
      count_at_end = number_field(p, "DBG COUNT");
      text_at_end = text_field(p, "DBG TEXT");
    });
    TypeRoutinesGuard input(kProcInput, {nullptr, play_stand_in, nullptr, nullptr});
    return run(name);
  }

  static void play_stand_in(ProcessControl& p) {
    const std::string name = name_of(p);
    current->started.push_back(name);
    if (auto it = current->stand_ins.find(name); it != current->stand_ins.end()) it->second(p);
  }

  static std::optional<uint32_t> number_field(const ProcessControl& p, const std::string& name) {
    const std::optional<FieldPlace> place = find_field_place(p, "RTA", name, 1);
    const uint8_t* value = place ? place->bytes(p) : nullptr;
    if (!value) return std::nullopt;
    return place->length >= 4 ? get_u32(value, 0) : get_u16(value, 0);
  }
  static std::string text_field(const ProcessControl& p, const std::string& name) {
    const std::optional<FieldPlace> place = find_field_place(p, "RTA", name, 1);
    const uint8_t* value = place ? place->bytes(p) : nullptr;
    if (!value) return "?";
    std::string text(reinterpret_cast<const char*>(value), place->length);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::vector<uint32_t> statements_stopped_at() const {
    std::vector<uint32_t> at;
    for (const ShownStop& s : stops) at.push_back(s.statement);
    return at;
  }

  std::vector<ShownStop> stops;
  std::map<std::string, std::function<void(ProcessControl&)>> stand_ins;
  std::vector<std::string> started;
  std::optional<uint32_t> count_at_end;
  std::string text_at_end;

 private:
  HeadlessBackend* screen_ = nullptr;
  void (*saved_release_)(uint32_t) = nullptr;
  std::unique_ptr<SavedGlobal<DebuggerSeams>> saved_debugger_;
  std::optional<RuntimeServicesGuard> services_;
};

// Where each way on from the TRAP stop of STEPPER stops next:
//   100 SET TEXT  200 TRAP  300 SET COUNT 2  400 GOSUB ADD TEN  500 END
//   600 LABEL ADD TEN  700 SET COUNT 10  800 RETURN
TEST_F(DebuggerScreenSessions, GoStepReturnEndAndStepOverGosub) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::vector<uint32_t> stops;
  } cases[] = {
      {"go", {"#OPTION 0"}, {200}},
      {"step into the subroutine", {"#OPTION 1", "#OPTION 1", "#OPTION 1", "#OPTION 0"}, {200, 300, 400, 700}},
      {"ENTER steps over the GOSUB", {"#ENTER", "#ENTER", "#ENTER", "#OPTION 0"}, {200, 300, 400, 500}},
      {"stop at the RETURN", {"#OPTION 1", "#OPTION 1", "#OPTION 1", "#OPTION 2", "#OPTION 0"},
       {200, 300, 400, 700, 800}},
      // The last statement of the event point is the subroutine's RETURN.
      {"stop at the end", {"#OPTION 3", "#OPTION 0"}, {200, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stops.clear();
    play(c.script);
    run_process("STEPPER");
    EXPECT_EQ(statements_stopped_at(), c.stops);
    // Stopping changes nothing the code does.
    EXPECT_EQ(count_at_end, 10u);
    EXPECT_EQ(text_at_end, "START");
  }
}

// COPIER: 100 TRAP, 200 COPY RTA ADD ONE (its SET COUNT 1), 300 END.
// ENTER on the COPY runs the copied statements without a stop; a step goes
// into them.
TEST_F(DebuggerScreenSessions, StepOverACopiedBlock) {
  play({"#ENTER", "#ENTER", "#OPTION 0"});
  run_process("COPIER");
  EXPECT_EQ(statements_stopped_at(), (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(count_at_end, 1u);
  stops.clear();
  play({"#OPTION 1", "#OPTION 1", "#OPTION 0"});
  run_process("COPIER");
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[1].statement, 200u);
  EXPECT_EQ(count_at_end, 1u);
}

// The screen of a stop on 24 rows: header, 15 statement lines, the field
// window on rows 17-19 and the option lines on rows 20-21; the current
// statement is marked, the header names the process and its event point.
TEST_F(DebuggerScreenSessions, TheScreenOfAStop) {
  play({"#OPTION 0"});
  run_process("STEPPER");
  ASSERT_EQ(stops.size(), 1u);
  const ShownStop& s = stops[0];
  EXPECT_EQ(s.row(1).substr(6, 30), "STEPPER                       ") << s.row(1);
  EXPECT_NE(s.row(1).find("Sub"), std::string::npos) << s.row(1);
  EXPECT_NE(s.row(1).find("Subroutine"), std::string::npos) << s.row(1);
  EXPECT_EQ(s.row(2).substr(0, 40), "      SET      RTA DBG TEXT             ") << s.row(2);
  EXPECT_EQ(s.row(3).substr(0, 10), "      TRAP") << s.row(3);
  EXPECT_EQ(s.row(9).substr(0, 40), "      RETURN                            ") << s.row(9);
  EXPECT_EQ(s.row(17).substr(0, 43), "Appl Field Name             Occ Field Value") << s.row(17);
  EXPECT_NE(s.row(20).find("Go"), std::string::npos) << s.row(20);
  EXPECT_NE(s.row(21).find("Breakpoint"), std::string::npos) << s.row(21);
}

// Select sets and clears a statement's breakpoint; the code keeps it for
// the next run. A TRAP statement reads its bit the other way round: with it
// set the TRAP no longer stops.
TEST_F(DebuggerScreenSessions, BreakpointToggle) {
  // The cursor down a line (300), Select, go: a stop there; Select clears it.
  play({"#~0x128", "#SELECT KEY", "#OPTION 0", "#SELECT KEY", "#OPTION 0"});
  run_process("STEPPER");
  EXPECT_EQ(statements_stopped_at(), (std::vector<uint32_t>{200, 300}));
  ASSERT_EQ(stops.size(), 2u);
  stops.clear();
  play({"#SELECT KEY", "#OPTION 0"});
  run_process("STEPPER");
  EXPECT_EQ(statements_stopped_at(), std::vector<uint32_t>{200});
  stops.clear();
  run_process("STEPPER");
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(count_at_end, 10u);
}

// Moving execution: from the stop at 300, the cursor two lines down (500,
// END) and ADD MODE: SET COUNT and the GOSUB are passed over. At the TRAP
// itself the move is refused.
TEST_F(DebuggerScreenSessions, MoveExecution) {
  play({"#ADD MODE", "#OPTION 1", "#~0x128", "#~0x128", "#ADD MODE", "#OPTION 0"});
  run_process("STEPPER");
  EXPECT_EQ(statements_stopped_at(), (std::vector<uint32_t>{200, 300, 500}));
  EXPECT_EQ(count_at_end, 0u);
  EXPECT_EQ(text_at_end, "START");
}

// Inquire DBG TEXT at the TRAP stop, type a new value over it and go: the
// process ends with the value typed.
TEST_F(DebuggerScreenSessions, InquireAndEditAField) {
  play({"#INQUIRE MODE", "RTA", "DBG TEXT", "#TAB", "1", "#HELP ON ITEM", "EDITED", "#OPTION 0"});
  run_process("STEPPER");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].row(18).find("RTA  DBG TEXT"), std::string::npos) << stops[0].row(18);
  EXPECT_EQ(text_at_end, "EDITED");
}

// Paging through LONG's 31 statements (TRAP at 2100) with 15 lines a page.
TEST_F(DebuggerScreenSessions, PagingOn24Rows) {
  const struct {
    std::vector<std::string> options;
    const char* first_shown;  // the statement on the first statement row
  } cases[] = {
      {{}, "=      15"},
      {{"#SCROLL 1ST-1"}, "=      1 "},
      {{"#SCROLL LAST-1"}, "=      17"},
      {{"#SCROLL NEXT-1"}, "=      17"},
      {{"#SCROLL 1ST-1", "#SCROLL NEXT-1"}, "=      16"},
      {{"#SCROLL UP"}, "=      16"},
      {{"#SCROLL DOWN"}, "=      14"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> script = c.options;
    script.push_back("#OPTION 0");
    stops.clear();
    play(script);
    run_process("LONG");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].row(2).find(c.first_shown), std::string::npos) << c.first_shown << "\n" << stops[0].row(2);
  }
  // Back past the first statement ends the stop; the code goes on as after go.
  stops.clear();
  play({"#SCROLL 1ST-1", "#SCROLL PREV-1"});
  run_process("LONG");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].answer, dbg_answer::kAgain);
  EXPECT_EQ(count_at_end, 30u);
}

// A run-time error stops in error mode: the error's text on the option
// lines; go, step and ENTER do nothing there, CANCEL ends the stop. With
// traps off, Inquire does nothing either.
TEST_F(DebuggerScreenSessions, ErrorModeFilter) {
  ctl.traps_off = 1;
  play({"#OPTION 0", "#OPTION 1", "#ENTER", "#INQUIRE MODE", "#CANCEL"});
  run_process("FAILING");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].answer, kOptCancel);
  EXPECT_EQ(stops[0].statement, 200u);
  EXPECT_EQ(stops[0].row(18).find("RTA"), std::string::npos) << stops[0].row(18);
  EXPECT_NE(stops[0].row(21).find("CANCEL"), std::string::npos) << stops[0].row(21);
}

// Watches on fields of two processes, set through DBG_WATCH from the
// "WATCH FIELD" each stop starts: INNER's change runs "WATCH TRIGGER" with
// its field in the ENTRY record and stops; INNER's end drops its watch
// only; OUTER's change after it triggers too.
TEST_F(DebuggerScreenSessions, AWatchAcrossTwoProcesses) {
  std::vector<std::pair<std::string, std::string>> watch_next = {{"RTA", "DBG COUNT"}, {"RTA", "DBG TEXT"}};
  std::vector<size_t> watches_listed;
  stand_ins["WATCH FIELD"] = [&](ProcessControl& p) {
    InternalFunction watch = nullptr;
    uint32_t status = 0;
    char key[kFunctionNameLength];
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, "DBG_WATCH", 9);
    ASSERT_TRUE(ii_find_internal_function(key, &watch, &status));
    ASSERT_NE(watch, nullptr);
    const auto [appl, name] = watch_next.front();
    watch_next.erase(watch_next.begin());
    std::string a = appl, n = name;
    n.resize(22, ' ');
    uint8_t occurrence[4] = {};
    const CallArg args[] = {{reinterpret_cast<uint8_t*>(a.data()), 3, 1, 1},
                            {reinterpret_cast<uint8_t*>(n.data()), 22, 1, 1},
                            {occurrence, 4, 5, 1}};
    EXPECT_EQ(watch(&p, std::span<const CallArg>(args)), 1u);
  };
  std::vector<std::string> triggered;
  stand_ins["WATCH TRIGGER"] = [&](ProcessControl&) {
    std::vector<uint8_t> entry(kEntryRecord.size);
    ASSERT_TRUE(read_single_record(WorkFile::entry, entry.data()));
    triggered.push_back(std::string(reinterpret_cast<const char*>(entry.data()) + watch_trigger::kApplication, 25));
    watches_listed.push_back(dbg_watches().size());
  };
  // OUTER's TRAP: watch DBG COUNT, go; INNER's TRAP: watch DBG TEXT, go;
  // INNER's change: a stop, go; OUTER's change: a stop, go.
  play({"#DELETE MODE", "#OPTION 0", "#DELETE MODE", "#OPTION 0", "#OPTION 0", "#OPTION 0"});
  run_process("OUTER");
  EXPECT_EQ(started, (std::vector<std::string>{"WATCH FIELD", "WATCH FIELD", "WATCH TRIGGER", "WATCH TRIGGER"}));
  EXPECT_EQ(triggered, (std::vector<std::string>{"RTADBG TEXT              ", "RTADBG COUNT             "}));
  EXPECT_EQ(watches_listed, (std::vector<size_t>{2, 1}));
  EXPECT_EQ(stops.size(), 4u);
  EXPECT_TRUE(dbg_watches().empty());
  EXPECT_EQ(dbg_state & dbg_bit::kWatches, 0u);
}

// A changed watch stops before any instruction, statement start or not,
// once per change: the trigger display runs and the saved copy takes the new
// value. The checks are made from "WATCH FIELD" of STEPPER's stop, on an
// instruction inside a statement, with STEPPER's DBG TEXT changed and put
// back.
TEST_F(DebuggerScreenSessions, AChangedWatchStopsAnywhere) {
  std::vector<bool> stops_due;
  size_t triggers = 0;
  stand_ins["WATCH TRIGGER"] = [&](ProcessControl&) { ++triggers; };
  stand_ins["WATCH FIELD"] = [&](ProcessControl& p) {
    ProcessControl* watched = as_process(p.parent);
    ASSERT_NE(watched, nullptr);
    ASSERT_TRUE(dbg_add_watch(p.parent, "RTA", "DBG TEXT", 1));
    const std::optional<FieldPlace> place = find_field_place(*watched, "RTA", "DBG TEXT", 1);
    uint8_t* value = place ? place->bytes(*watched) : nullptr;
    ASSERT_NE(value, nullptr);
    std::array<uint8_t, 8> code{};
    put_u16(code.data(), 0, 100);  // no statement start, no breakpoint
    ep_ctx ctx;
    ctx.process = p.parent;
    ii_blk blk;
    blk.ip = code.data();
    stops_due.push_back(dbg_stop_due(ctx, blk));
    value[0] ^= 1;
    stops_due.push_back(dbg_stop_due(ctx, blk));
    stops_due.push_back(dbg_stop_due(ctx, blk));
    value[0] ^= 1;
    dbg_drop_watches(p.parent);
  };
  play({"#DELETE MODE", "#OPTION 0"});
  run_process("STEPPER");
  EXPECT_EQ(started, (std::vector<std::string>{"WATCH FIELD", "WATCH TRIGGER"}));
  EXPECT_EQ(stops_due, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(triggers, 1u);
  EXPECT_EQ(text_at_end, "START");
}

// DBG_POPULATE_WATCH writes one 28-byte record per watch of the list, in
// the order the watches were added: application, name, a zero byte and the
// occurrence (0 given is 1), the watches of every process. Here "WATCH
// FIELD" lists them into a memory file as into its own WATCHES file, which
// the CALL's argument names; the records of the file are returned.
class WatchListFile : public DebuggerScreenSessions {
 protected:
  void SetUp() override {
    DebuggerScreenSessions::SetUp();
    if (HasFatalFailure()) return;
    const WorkSeg segs[] = {{0, 8, 1, 0, 25, kSegBinary}};
    ASSERT_TRUE(describe_work_file({"test", "TS", "WL", uint16_t(kWatchListRecord.size), false, segs, RecordLayout{}},
                                   list.fd, KeyArray(list.keys), SegArray(list.segs)));
    ASSERT_TRUE(fm_create(list.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << list.fd.status;
  }

  std::vector<std::string> list_two_watches(CallArg file_argument) {
    const auto call = [](ProcessControl& p, const char* name, std::vector<CallArg> args) {
      InternalFunction f = nullptr;
      uint32_t status = 0;
      char key[kFunctionNameLength];
      std::memset(key, ' ', sizeof key);
      std::memcpy(key, name, std::strlen(name));
      EXPECT_TRUE(ii_find_internal_function(key, &f, &status)) << name;
      return f ? f(&p, std::span<const CallArg>(args)) : 0u;
    };
    // OUTER's stop watches DBG COUNT (occurrence 0), INNER's DBG TEXT
    // (occurrence 1) and lists the watches of both processes.
    std::vector<std::pair<std::string, uint32_t>> watch_next = {{"DBG COUNT", 0}, {"DBG TEXT", 1}};
    stand_ins["WATCH FIELD"] = [&](ProcessControl& p) {
      const auto [name, occurs] = watch_next.front();
      watch_next.erase(watch_next.begin());
      std::string a = "RTA", n = name;
      n.resize(22, ' ');
      uint8_t occurrence[4];
      put_u32(occurrence, 0, occurs);
      EXPECT_EQ(call(p, "DBG_WATCH", {{reinterpret_cast<uint8_t*>(a.data()), 3, 1, 1},
                                      {reinterpret_cast<uint8_t*>(n.data()), 22, 1, 1},
                                      {occurrence, 4, 5, 1}}),
                1u);
      if (watch_next.empty()) EXPECT_EQ(call(p, "DBG_POPULATE_WATCH", {file_argument}), 1u);
    };
    // As in AWatchAcrossTwoProcesses: both stops set their watch, then each
    // change stops once.
    play({"#DELETE MODE", "#OPTION 0", "#DELETE MODE", "#OPTION 0", "#OPTION 0", "#OPTION 0"});
    run_process("OUTER");
    EXPECT_EQ(started, (std::vector<std::string>{"WATCH FIELD", "WATCH FIELD", "WATCH TRIGGER", "WATCH TRIGGER"}));
    std::vector<std::string> records;
    if (!start_at(list.fd.arb, 0, nullptr, 0)) return records;
    std::string record(kWatchListRecord.size, '?');
    uint16_t length = 0;
    while (read_next_into(list.fd.arb, reinterpret_cast<uint8_t*>(record.data()), uint16_t(record.size()), &length))
      records.push_back(record.substr(0, length));
    return records;
  }

  // Keyed on application and name: DBG COUNT comes first in the file.
  const std::vector<std::string> kBothWatches{std::string("RTADBG COUNT             \0\x01\0", 28),
                                              std::string("RTADBG TEXT              \0\x01\0", 28)};
  OpenWorkFile list;
};

TEST_F(WatchListFile, AnInstalledFileSeamNamesTheFile) {
  static uint8_t token[4];
  static arb* listed = nullptr;
  listed = list.fd.arb;
  SavedGlobal<ProcessSeams> saved_seams(process_seams);
  process_seams.file_access = [](pcb*, uint8_t* area) -> arb* { return area == token ? listed : nullptr; };
  EXPECT_EQ(list_two_watches({token, 4, 1, 1}), kBothWatches);
}

// What the real engine passes for PASS ... FILE: the file's control area,
// which names its open access block; no seam is installed.
TEST_F(WatchListFile, TheFileArgumentsControlAreaNamesTheFile) {
  ASSERT_EQ(process_seams.file_access, nullptr);
  std::array<uint8_t, kFileControlSize> area{};
  put_u32(area.data(), file_control::kOpenLevel, ctl.cur_level);
  FileControl(area.data()).set_main(list.fd.arb);
  EXPECT_EQ(list_two_watches({area.data(), kFileControlSize, 0, kPifFile}), kBothWatches);
  FileControl(area.data()).clear_main();
}

}  // namespace
}  // namespace vorn::test
