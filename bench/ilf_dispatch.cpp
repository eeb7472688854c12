// A dispatch-bound loop in ILF against the same loop in Lua 5.4, in one
// run: a counter added to and compared a million times. The ILF loop is
// made of statement records, compiled by the statement compiler and run by
// the interpreter as a loaded process runs it:
//
//   100   BEG LOOP I 1 K 1      K holds 1,000,000
//   200   CALC CI = CI + 1      CI, MI: binary work fields of CALC
//   300   IF CI >= MI           MI holds 999
//   400 T CALC CI = 0
//   500   END LOOP I
//
// and the Lua loop, run by an embedded interpreter, is
//
//   local c = 0
//   for i = 1, n do c = c + 1; if c >= m then c = 0 end end
//
// Both count in integers (CALC of binary work fields computes in binary;
// with VORN_PACKED_CALC set it computes in packed decimal, converting CI
// in and out, as it did before). A turn is three instructions: the binary
// CALC, the IF naming its two fields and running the branch of the T line
// itself, END LOOP stepping its counter; with VORN_UNFUSED_CODE set the
// IF loads its fields and the branch and END LOOP's counter load run as
// instructions of their own (seven a turn). Each loop runs five times;
// the best time of each and their ratio are printed with the load
// average. --code prints the compiled ILF code.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "compiler/code_fixture.h"
#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "editors/statement_record.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/statement_verbs.h"
#include "core/system_records.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "vornseed/seed_sink.h"
#include "support/compiled_statements.h"
#include "support/test_env.h"

namespace {

using namespace vorn;
using namespace vorn::test;
using Clock = std::chrono::steady_clock;

constexpr int32_t kIterations = 1000000;
constexpr int32_t kWrap = 999;  // CI goes back to 0 when it reaches MI
constexpr int kRuns = 5;
constexpr uint8_t kProcessType = 4;
constexpr uint8_t kEventPoint = 1;
constexpr uint8_t kGreaterEqual = 2;
constexpr uint16_t kCountIsNumber = 0, kCountIsField = 1;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// ---- the ILF loop

LayoutRecord statement(uint32_t number, uint16_t verb, std::string_view cond = "") {
  return design_stmt(StmtKey{FrameRef{kProcessType, "LOOP"}}.at_event_point(kEventPoint), number, verb, cond);
}

void put_text(LayoutRecord& r, size_t offset, std::string_view text) { std::memcpy(r.data() + offset, text.data(), text.size()); }

// CALC target = text.
LayoutRecord calc(uint32_t number, std::string_view target, std::string_view text, std::string_view cond = "") {
  LayoutRecord r = statement(number, kVerbCalc, cond);
  std::memset(r.data() + kStmtOperandOffset, ' ', 64);
  put_text(r, kStmtOperandOffset, target);
  put_u16(r.data(), kStmtOperandOffset + 2, 1);
  put_text(r, kStmtOperandOffset + 4, text);
  return r;
}

// A count operand of BEG LOOP: a number, or two characters naming a field
// of "0LA".
void count(LayoutRecord& r, size_t offset, int16_t value) {
  put_u16(r.data(), offset, static_cast<uint16_t>(value));
  put_u16(r.data(), offset + 2, kCountIsNumber);
}
void count_field(LayoutRecord& r, size_t offset, std::string_view two) {
  put_text(r, offset, two);
  put_u16(r.data(), offset + 2, kCountIsField);
}

std::vector<LayoutRecord> loop_statements() {
  LayoutRecord begin = statement(100, kVerbBegLoop);
  put_text(begin, 88, "I ");
  count(begin, 92, 1);
  count_field(begin, 96, "K ");
  count(begin, 100, 1);
  LayoutRecord test = statement(300, kVerbIf);
  test.field_operand(0, {"0LA", "CI"}).field_operand(30, {"0LA", "MI"});
  test.data()[148] = kGreaterEqual;
  LayoutRecord end = statement(500, kVerbEndLoop);
  put_text(end, 88, "I ");
  return {begin, calc(200, "CI", "CI+1"), test, calc(400, "CI", "0", "T"), end};
}

struct IlfLoop {
  CompiledStatements compiled;
  uint8_t* counter = nullptr;  // CI
  uint8_t* loop_counter = nullptr;  // I

  uint8_t* field(std::string_view name) {
    std::string name22(name);
    name22.resize(22, ' ');
    celem e;
    if (!pc_fld(compiled.p, "0LA", name22, 1, e)) return nullptr;
    compiled.load();
    return compiled.slot(e.address());
  }

  bool build(std::string& error) {
    ii_init();
    rt_cmpl_err();
    ctl.traps_off = 1;
    if (!add_system_records(fd_appl, {design_appl("TST", "01")})) return (error = "no APPL record"), false;
    if (!write_work_fields("TST", "01", {{"X", 1, 1, 0, 0, false, "X"}}, 2000001)) return (error = "no fields of TST"), false;
    const std::vector<WorkField> counters = {{"I", 5, 4, 9, 0, true, "-999999999"},
                                             {"K", 5, 4, 9, 0, true, "-999999999"},
                                             {"CI", 5, 4, 9, 0, true, "-999999999"},
                                             {"MI", 5, 4, 9, 0, true, "-999999999"}};
    if (!write_work_fields("0LA", "00", counters, 4000001)) return (error = "no fields of 0LA"), false;
    if (!compiled.open("TST", "01", kProcessType, "LOOP")) return (error = "the build files do not open"), false;
    for (const LayoutRecord& s : loop_statements())
      if (!compiled.add(s)) return (error = "a statement is not written"), false;
    if (!compiled.compile()) return (error = "the loop does not compile"), false;
    uint8_t* limit = field("K");
    uint8_t* wrap = field("MI");
    counter = field("CI");
    loop_counter = field("I");
    if (!limit || !wrap || !counter || !loop_counter) return (error = "a counter has no area"), false;
    put_u32(limit, 0, kIterations);
    put_u32(wrap, 0, kWrap);
    return true;
  }

  // One run of the loop; false when it ends otherwise or with other counts.
  bool run() {
    put_u32(counter, 0, 0);
    uint32_t result = 0;
    return compiled.execute(kEventPoint, result) == 1 &&
           static_cast<int32_t>(get_u32(counter, 0)) == kIterations % kWrap &&
           static_cast<int32_t>(get_u32(loop_counter, 0)) == kIterations;
  }
};

// ---- the Lua loop

constexpr const char* kLuaLoop =
    "local n, m = ...\n"
    "local c = 0\n"
    "for i = 1, n do\n"
    "  c = c + 1\n"
    "  if c >= m then c = 0 end\n"
    "end\n"
    "return c\n";

struct LuaLoop {
  lua_State* state = luaL_newstate();
  ~LuaLoop() { lua_close(state); }

  bool build() {
    luaL_openlibs(state);
    if (luaL_loadstring(state, kLuaLoop) != LUA_OK) return false;
    lua_setglobal(state, "loop");
    return true;
  }
  bool run() {
    lua_getglobal(state, "loop");
    lua_pushinteger(state, kIterations);
    lua_pushinteger(state, kWrap);
    if (lua_pcall(state, 2, 1, 0) != LUA_OK) return false;
    const bool right = lua_tointeger(state, -1) == kIterations % kWrap;
    lua_pop(state, 1);
    return right;
  }
};

template <typename Loop>
double best_of_runs(Loop& loop, const char* what) {
  double best = 0;
  for (int k = 0; k < kRuns; ++k) {
    const auto start = Clock::now();
    if (!loop.run()) {
      std::fprintf(stderr, "the %s loop went wrong\n", what);
      std::exit(1);
    }
    const double ms = milliseconds(Clock::now() - start);
    best = k == 0 ? ms : std::min(best, ms);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  TempDataRoot root;
  std::string error;
  if (!seed::start_engine_on(root.path(), error)) {
    std::fprintf(stderr, "the engine does not start: %s\n", error.c_str());
    return 1;
  }
  IlfLoop ilf;
  if (!ilf.build(error)) {
    std::fprintf(stderr, "ILF loop: %s\n", error.c_str());
    return 1;
  }
  if (argc > 1 && std::strcmp(argv[1], "--code") == 0) std::printf("%s\n", disassemble_code(ilf.compiled.p.stmt).c_str());
  LuaLoop lua;
  if (!lua.build()) {
    std::fprintf(stderr, "the Lua loop does not load\n");
    return 1;
  }
  const double ilf_ms = best_of_runs(ilf, "ILF");
  const double lua_ms = best_of_runs(lua, "Lua");
  std::printf("loop of %d iterations, best of %d runs, load average %s\n", kIterations, kRuns, load_average().c_str());
  std::printf("  ILF (sc_cmpl, ii_exec)  %8.2f ms  %6.1f ns per iteration\n", ilf_ms, ilf_ms * 1e6 / kIterations);
  std::printf("  Lua 5.4                 %8.2f ms  %6.1f ns per iteration\n", lua_ms, lua_ms * 1e6 / kIterations);
  std::printf("  ILF / Lua               %8.2f\n", ilf_ms / lua_ms);
  return 0;
}
