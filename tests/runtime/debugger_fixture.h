// Statements compiled and run with the debugger's control in the
// interpreter, as a compiled process that was never saved: the first
// preparation writes its DBG file. The debugger's screen is built on the
// headless terminal as in production; what the user sees of a stop and
// answers is a stand-in that notes every stop (the statement's line, the
// error mode) and answers from a list, as the real screen answers (a step
// or a stop request applies its operation first).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "core/break_request.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "interpreter/compile_and_run_fixture.h"
#include "runtime/debugger/debugger_block.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/debugger/debugger_file.h"
#include "runtime/runtime_services_guard.h"
#include "platform/term_backend.h"
#include "session/messages.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/window_manager.h"
#include "support/design_builders.h"
#include "support/seeded_root.h"
#include "support/internal_function_guard.h"

namespace vorn::test {

// One stop the screen was shown.
struct SeenStop {
  uint32_t line = 0;  // statement number x 100 (0: no trap entry found)
  uint8_t error_mode = 0;
  uint32_t message = 0;
  bool operator==(const SeenStop&) const = default;
};
inline void PrintTo(const SeenStop& s, std::ostream* os) {
  *os << "{" << s.line << (s.error_mode ? " error " + std::to_string(s.message) : "") << "}";
}

class DebuggerRun : public CompileAndRun {
  // SetUp registers CALL routines; the table is put back after the test.
  const test::SavedInternalFunctions saved_routines_;

 protected:
  static constexpr uint32_t kStampDay = 9131, kStampTime = 4217;

  void SetUp() override {
    // A seeded root: the debugger's screen needs the keymaps and messages.
    ASSERT_TRUE(seed_data_root(root.path()));
    CompileAndRun::SetUp();
    dbg_reset();
    register_debugger_control();
    la_init();
    char language[] = "00";
    ASSERT_TRUE(la_slct(language, ctl.sys_level));
    std::memcpy(ctl.keymap_name, "vorn-test ", 10);
    tm_use_backend(std::make_unique<HeadlessBackend>());
    tm_reset_input();
    ASSERT_EQ(wm_init(), 0u);
    services_.emplace([](RuntimeServices& s) { s.show_debugger_stop = fake_screen; });
    traps_were_off = ctl.traps_off;
    ctl.traps_off = 0;
    stops().clear();
    answers().clear();
  }
  void TearDown() override {
    dbg_cleanup_process(&process);
    services_.reset();
    // The shown screen holds the error window: later tests report errors
    // the plain way again.
    tm_close_window();
    reset_error_reporting();
    la_end();
    set_break_listener(nullptr);
    ss_take_break();
    dbg_reset();
    ctl.traps_off = traps_were_off;
    CompileAndRun::TearDown();
  }

  // Adds the statements to the compile and to the STMT design file.
  void program(std::initializer_list<Stmt> list) {
    for (const Stmt& s : list) {
      add(s);
      statements.push_back(s.record());
    }
  }

  // Compiles the program and makes it a compiled process that still holds
  // its TOC and trap records.
  ::testing::AssertionResult prepare() {
    if (!compile()) return ::testing::AssertionFailure() << "compile: " << code();
    if (auto written = write_design_file("TST", kVersion, fd_stmt, statements); !written) return written;
    std::memcpy(em.block.data(), p.em.data(), std::min(em.block.size(), p.em.size()));
    put_u32(em.block.data(), kEmControl.field("name_stamp").offset, kStampDay);
    put_u32(em.block.data(), kEmControl.field("name_stamp").offset + 4, kStampTime);
    em.toc_file = p.toc_file;
    em.trap_file = p.trap_file;
    p.toc_file = p.trap_file = nullptr;
    load();
    return ::testing::AssertionSuccess();
  }
  void load() {
    compiled.load();
    em.tables = compiled.em.tables;
    em.code_file = p.stmt.code_file;
    em.event_point = kEventPoint;
    process.em = &em;
  }
  uint32_t run_debugged(uint8_t event_point = kEventPoint) {
    load();
    return compiled.execute(event_point, result);
  }

  // The instruction a statement starts with (by its line number).
  uint8_t* instruction_of(uint32_t line) {
    if (!process.debugger) return nullptr;
    for (DbgTrap& t : process.debugger->traps)
      if (t.line() == line) return t.instruction;
    return nullptr;
  }

  // ---- the fake screen
  static std::vector<SeenStop>& stops() {
    static std::vector<SeenStop> s;
    return s;
  }
  static std::deque<uint32_t>& answers() {
    static std::deque<uint32_t> a;
    return a;
  }
  // What the screen does when it cannot show a page: counts it.
  static inline bool fail_pages = false;
  static bool fake_screen(ep_ctx& ctx, ii_blk& blk, uint32_t& answer) {
    dbg_blk& b = *ctx.process->debugger;
    int32_t index = -1;
    DbgTrap* trap = dbg_find_trap(b, blk.ip, index);
    if (!trap) trap = dbg_find_prev_trap(*ctx.process->em, b, blk.ip, index);
    stops().push_back({trap ? trap->line() : 0, b.error_mode, b.error_message});
    if (fail_pages) {
      ++b.failed_pages;
      answer = dbg_answer::kAgain;
      return true;
    }
    answer = dbg_answer::kGo;
    if (!answers().empty()) {
      answer = answers().front();
      answers().pop_front();
    }
    if (answer == dbg_answer::kStep) dbg_ctl(DbgOp::step);
    if (answer == dbg_answer::kToReturn) dbg_ctl(DbgOp::stop_at_return);
    if (answer == dbg_answer::kToEnd) dbg_ctl(DbgOp::stop_at_end);
    return true;
  }
  static std::vector<uint32_t> lines() {
    std::vector<uint32_t> out;
    for (const SeenStop& s : stops()) out.push_back(s.line);
    return out;
  }

  // 100 GOSUB ONE; 200 TRAP; 300 END; 400 ONE: TRAP, GOSUB TWO, TRAP,
  // RETURN; 900 TWO: TRAP, RETURN.
  void gosub_program() {
    Stmt gosub_one(1, 100, kVerbGosub), gosub_two(1, 600, kVerbGosub), one(1, 400, kVerbLabel), two(1, 900, kVerbLabel);
    gosub_one.gosub("TST", "ONE");
    gosub_two.gosub("TST", "TWO");
    one.label("ONE");
    two.label("TWO");
    program({gosub_one, Stmt(1, 200, kVerbTrap), Stmt(1, 300, kVerbEnd), one, Stmt(1, 500, kVerbTrap), gosub_two,
             Stmt(1, 700, kVerbTrap), Stmt(1, 800, kVerbReturn), two, Stmt(1, 1000, kVerbTrap),
             Stmt(1, 1100, kVerbReturn)});
  }

  // Changes what a stop shows (no_debugger_screen: nothing) for the rest of
  // the test.
  void show_stops_with(bool (*show)(ep_ctx&, ii_blk&, uint32_t&)) {
    services_->set([show](RuntimeServices& s) { s.show_debugger_stop = show; });
  }

  CompiledProcess em;
  std::vector<LayoutRecord> statements;
  uint8_t traps_were_off = 1;

 private:
  std::optional<RuntimeServicesGuard> services_;
};

}  // namespace vorn::test
