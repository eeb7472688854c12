// ILF against Lua 5.4 on the loops a user writes, in one run. Each shape is
// a loop of statement records, compiled by the statement compiler and run by
// the interpreter as a loaded process runs it, beside the same loop in an
// embedded Lua 5.4 (and in LuaJIT's interpreter, `luajit -joff`, when it is
// on the PATH). Every loop is BEG LOOP I = 1 TO K ... END LOOP I around its
// body, K holding the shape's count:
//
//   counter and test   CALC CI = CI + 1 / IF CI >= MI / T CALC CI = 0
//   empty loop         (no body)
//   two-field adds     CALC JI = JI + 1 / CALC AI = AI + JI / IF AI < ZI /
//                      F CALC AI = 0
//   three operands     CALC AI = I + BI - CI + 7
//   concatenation      SET S12 = A6 / APPEND S12 B6 / IF S12 = T12 /
//                      T CALC NI = NI + 1
//   SET with masks     SET AMOUNT = I / SET SHOWN = AMOUNT / SET BACK = SHOWN
//                      (binary into packed, packed into text through its
//                      mask, text into scaled binary)
//   IF/AND/OR chain    IF I > BI / AND I < CI / OR I = DI / T CALC NI = NI + 1
//   date arithmetic    DATE ADD DAY 1 day (a YYYYMMDD text date, from
//                      2000 to 2098: DATE ADD counts the days of 2100 one
//                      short, as the stored binary day word does)
//   keyed READ         CALC KI = KI + 1 / IF KI > RI / T CALC KI = 1 /
//                      SET MEM NO = KI / READ MEMCUST KEY MEM NO /
//                      T CALC NI = NI + 1   (a memory file of RI records)
//
// Each Lua loop does the same work on Lua values (a string date is parsed,
// moved a day and formatted; records are tables in a table by key) and
// returns what the ILF loop leaves in its fields, as text: a loop whose
// result differs stops the benchmark. Times are CPU time, the best of five
// runs of each loop; the ILF / Lua ratio of each shape and their geometric
// mean are printed with the load average.
//
// Options: --smoke (each loop a thousand turns, once: checks the results,
// as CI runs it), --only NAME (one shape), --engine ilf|lua (one engine;
// with --runs 1 and 3 under callgrind, the difference of the two counts is
// two runs' instructions), --runs R, --turns N (every loop N turns),
// --code (the compiled ILF code).
// VORN_PACKED_CALC and VORN_UNFUSED_CODE compile the packed and the
// separate forms, so one build times each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "conversions/packed_decimal.h"
#include "core/statement_verbs.h"
#include "interpreter/file_run_fixture.h"

namespace vorn::test {
namespace {

// ---- options

struct Options {
  bool smoke = false;
  bool code = false;
  std::string only;    // blank: every shape
  std::string engine;  // blank: both
  int runs = 5;
  int32_t turns = 0;  // 0: each shape's own count
};
Options options;

constexpr int32_t kSmokeTurns = 1000;
constexpr int32_t kRecords = 1000;  // in the memory file of the keyed READs

double cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// ---- the shapes

constexpr uint8_t kEqual = 1, kGreaterEqual = 2, kGreater = 3, kLess = 5;

// One statement of a loop's body: its verb, condition columns and operands.
struct Line {
  uint16_t verb;
  std::string cond;
  std::function<void(Stmt&)> fill;
};

// The fields every loop works on are work fields of "0LA"; the memory
// file's fields belong to "TST".
Line calc(std::string_view target, std::string_view text, std::string_view cond = "") {
  return {kVerbCalc, std::string(cond), [=](Stmt& s) {
            std::memset(s.data() + kStmtOperandOffset, ' ', 64);
            s.text(kStmtOperandOffset, target).text(kStmtOperandOffset + 4, text);
            put_u16(s.data(), kStmtOperandOffset + 2, 1);
          }};
}
Line test(uint16_t verb, std::string_view a, uint8_t relation, std::string_view b, std::string_view cond = "") {
  return {verb, std::string(cond), [=](Stmt& s) { s.field(88, "0LA", a).field(118, "0LA", b).byte(148, relation); }};
}
Line if_(std::string_view a, uint8_t relation, std::string_view b) { return test(kVerbIf, a, relation, b); }
Line set(std::string_view dest, std::string_view source, std::string_view dest_appl = "0LA") {
  return {kVerbSet, "", [=](Stmt& s) { s.field(88, dest_appl, dest).field(118, "0LA", source); }};
}
Line append(std::string_view dest, std::string_view source) {
  return {kVerbAppend, "", [=](Stmt& s) { s.field(88, "0LA", dest).field(118, "0LA", source).byte(148, 0); }};
}
Line date_add_one_day(std::string_view date) {
  return {kVerbDateAdd, "", [=](Stmt& s) { s.field(88, "0LA", date).constant(118, "1").byte(148, '5'); }};
}
// READ of a "TST" file by a key field, without a hold.
Line read_by_key(std::string_view file, std::string_view key) {
  return {kVerbRead, "", [=](Stmt& s) {
            std::string padded_key(key);
            padded_key.resize(22, ' ');
            s.text(88, "TST").text(91, std::string(file) + std::string(8 - file.size(), ' '));
            s.text(99, std::string(kStmt.size - 99, ' ')).byte(99, 0).byte(100, 0).text(101, padded_key);
          }};
}

class IlfAgainstLua;

struct Shape {
  const char* name;
  int32_t turns;
  std::vector<Line> body;
  std::function<void(IlfAgainstLua&)> preset;         // the fields before each run
  std::function<std::string(IlfAgainstLua&)> result;  // what the loop left, as the Lua loop returns it
  const char* lua;                                    // a chunk called with the count of turns
};

// Days from a YYYYMMDD text and back, as a Lua programmer writes it without
// a date library (civil-day arithmetic in whole numbers).
constexpr const char* kLuaDates = R"(local n = ...
local floor, format, tonumber = math.floor, string.format, tonumber
local s = "20000101"
for i = 1, n do
  local y, m, d = tonumber(s:sub(1, 4)), tonumber(s:sub(5, 6)), tonumber(s:sub(7, 8))
  if m <= 2 then y = y - 1 end
  local era = floor(y / 400)
  local yoe = y - era * 400
  local doy = floor((153 * ((m + 9) % 12) + 2) / 5) + d - 1
  local z = era * 146097 + yoe * 365 + floor(yoe / 4) - floor(yoe / 100) + doy + 1
  era = floor(z / 146097)
  local doe = z - era * 146097
  yoe = floor((doe - floor(doe / 1460) + floor(doe / 36524) - floor(doe / 146096)) / 365)
  y = yoe + era * 400
  doy = doe - (365 * yoe + floor(yoe / 4) - floor(yoe / 100))
  local mp = floor((5 * doy + 2) / 153)
  d = doy - floor((153 * mp + 2) / 5) + 1
  if mp < 10 then m = mp + 3 else m = mp - 9 end
  if m <= 2 then y = y + 1 end
  s = format("%04d%02d%02d", y, m, d)
end
return s
)";

class IlfAgainstLua : public FileRun {
 public:
  void TestBody() override {}

  // Every field a loop names, in "0LA": binary counters, texts, a packed
  // amount and a scaled binary with their masks; the fixture's own field
  // of "0LA" takes the next area, so the YYYYMMDD date comes after it.
  std::vector<WorkField> system_fields() const override {
    std::vector<WorkField> out;
    for (const char* name : {"I", "K", "AI", "BI", "CI", "DI", "JI", "KI", "MI", "NI", "RI", "ZI"})
      out.push_back({name, 5, 4, 9, 0, true, "-999999999"});
    for (const char* name : {"A6", "B6"}) out.push_back({name, 1, 6});
    for (const char* name : {"S12", "T12", "SHOWN"}) out.push_back({name, 1, 12});
    out.push_back({"AMOUNT", 8, 5, 9, 2, true, "-9999999.99"});
    out.push_back({"BACK", 5, 4, 9, 2, true, "-9999999.99"});
    return out;
  }
  void SetUp() override {
    FileRun::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint8_t>> system;
    ASSERT_TRUE(read_design_file("0LA", "00", fd_element, system));
    std::vector<LayoutRecord> fields;
    for (auto& r : system) fields.emplace_back(kElement, std::move(r));
    fields.push_back(work_field_record({"DAY", 4, 8, 8, 5, false, "08070605"}, kDateArea));
    ASSERT_TRUE(write_design_file("0LA", "00", fd_element, fields));
  }
  static constexpr uint32_t kDateArea = 4000031;

  int32_t number(std::string_view name) { return binary(name, "0LA"); }
  std::string number_text(std::string_view name) { return std::to_string(number(name)); }
  void put(std::string_view name, int32_t value) { set_binary(name, value, "0LA"); }
  void put_text(std::string_view name, std::string_view value) { std::memcpy(field(name, "0LA"), value.data(), value.size()); }
  std::string text_of(std::string_view name, size_t length) {
    return {reinterpret_cast<const char*>(field(name, "0LA")), length};
  }

  static std::vector<Shape> shapes() {
    using T = IlfAgainstLua;
    const int32_t big = 1000000, small = 200000;
    return {
        {"counter and test", big,
         {calc("CI", "CI+1"), if_("CI", kGreaterEqual, "MI"), calc("CI", "0", "T")},
         [](T& t) { t.put("CI", 0), t.put("MI", 999); },
         [](T& t) { return t.number_text("CI"); },
         "local n = ...\nlocal c, m = 0, 999\nfor i = 1, n do\n  c = c + 1\n  if c >= m then c = 0 end\nend\n"
         "return string.format('%d', c)\n"},
        {"empty loop", big, {}, nullptr, [](T& t) { return t.number_text("I"); },
         "local n = ...\nfor i = 1, n do end\nreturn string.format('%d', n)\n"},
        {"two-field adds", big,
         {calc("JI", "JI+1"), calc("AI", "AI+JI"), if_("AI", kLess, "ZI"), calc("AI", "0", "F")},
         [](T& t) { t.put("JI", 0), t.put("AI", 0), t.put("ZI", 1000000000); },
         [](T& t) { return t.number_text("AI"); },
         "local n = ...\nlocal j, a, z = 0, 0, 1000000000\nfor i = 1, n do\n  j = j + 1\n  a = a + j\n"
         "  if a < z then else a = 0 end\nend\nreturn string.format('%d', a)\n"},
        {"three operands", big, {calc("AI", "I+BI-CI+7")},
         [](T& t) { t.put("BI", 5), t.put("CI", 3); },
         [](T& t) { return t.number_text("AI"); },
         "local n = ...\nlocal a, b, c = 0, 5, 3\nfor i = 1, n do\n  a = i + b - c + 7\nend\n"
         "return string.format('%d', a)\n"},
        {"concatenation", small,
         {set("S12", "A6"), append("S12", "B6"), test(kVerbIf, "S12", kEqual, "T12"), calc("NI", "NI+1", "T")},
         [](T& t) { t.put_text("A6", "ABCDEF"), t.put_text("B6", "GHIJKL"), t.put_text("T12", "ABCDEFGHIJKL"), t.put("NI", 0); },
         [](T& t) { return t.number_text("NI"); },
         "local n = ...\nlocal a, b, t, k = 'ABCDEF', 'GHIJKL', 'ABCDEFGHIJKL', 0\nfor i = 1, n do\n"
         "  local s = a .. b\n  if s == t then k = k + 1 end\nend\nreturn string.format('%d', k)\n"},
        {"SET with masks", small, {set("AMOUNT", "I"), set("SHOWN", "AMOUNT"), set("BACK", "SHOWN")}, nullptr,
         [](T& t) { return t.number_text("BACK"); },
         "local n = ...\nlocal back\nfor i = 1, n do\n  local amount = i\n  local shown = string.format('%.2f', amount)\n"
         "  back = tonumber(shown)\nend\nreturn string.format('%d', math.floor(back * 100 + 0.5))\n"},
        {"IF/AND/OR chain", big,
         {if_("I", kGreater, "BI"), test(kVerbAnd, "I", kLess, "CI"), test(kVerbOr, "I", kEqual, "DI"),
          calc("NI", "NI+1", "T")},
         [](T& t) { t.put("BI", 250000), t.put("CI", 500000), t.put("DI", 900000), t.put("NI", 0); },
         [](T& t) { return t.number_text("NI"); },
         "local n = ...\nlocal b, c, d, k = 250000, 500000, 900000, 0\nfor i = 1, n do\n"
         "  if i > b and i < c or i == d then k = k + 1 end\nend\nreturn string.format('%d', k)\n"},
        {"date arithmetic", 36000, {date_add_one_day("DAY")}, [](T& t) { t.put_text("DAY", "20000101"); },
         [](T& t) { return t.text_of("DAY", 8); }, kLuaDates},
        {"keyed READ", small,
         {calc("KI", "KI+1"), if_("KI", kGreater, "RI"), calc("KI", "1", "T"), set("MEM NO", "KI", "TST"),
          read_by_key("MEMCUST", "MEM NO"), calc("NI", "NI+1", "T")},
         [](T& t) { t.put("KI", 0), t.put("RI", kRecords), t.put("NI", 0); },
         [](T& t) { return t.number_text("NI"); },
         "local n = ...\nlocal records, r, k, found = customers, 1000, 0, 0\nfor i = 1, n do\n  k = k + 1\n"
         "  if k > r then k = 1 end\n  local record = records[k]\n  if record then found = found + 1 end\nend\n"
         "return string.format('%d', found)\n"},
    };
  }

  // The Lua records of the keyed READs, made once before the runs.
  static constexpr const char* kLuaSetup =
      "customers = {}\nfor k = 1, 1000 do customers[k] = {no = k, name = string.format('CUSTOMER %d', k)} end\n";

  // ---- ILF

  static constexpr uint8_t kCreateEvent = 1, kWriteEvent = 2, kFirstShapeEvent = 3;

  // Each shape at an event point of its own; the memory file made and
  // filled before the loops run.
  void build(const std::vector<Shape>& list) {
    add({file_stmt(kCreateEvent, 1, kVerbCreate, "MEMCUST", {'1', 0}), file_stmt(kWriteEvent, 1, kVerbWrite, "MEMCUST", {0})});
    for (size_t k = 0; k < list.size(); ++k) {
      const uint8_t ep = static_cast<uint8_t>(kFirstShapeEvent + k);
      uint32_t number = 100;
      add(Stmt(ep, number, kVerbBegLoop).text(88, "I ").count(92, 1).count_field(96, "K ").count(100, 1));
      for (const Line& line : list[k].body) {
        Stmt s(ep, number += 100, line.verb, line.cond);
        line.fill(s);
        add(s);
      }
      add(Stmt(ep, number + 100, kVerbEndLoop).text(88, "I "));
    }
    ASSERT_TRUE(compile()) << ::testing::PrintToString(errors());
    start_process();
    ASSERT_EQ(run(kCreateEvent), 1u);
    for (int32_t no = 1; no <= kRecords; ++no) {
      set_binary("MEM NO", no, "TST");
      std::string name = "CUSTOMER " + std::to_string(no);
      name.resize(20, ' ');
      set_text("MEM NAME", name);
      ASSERT_EQ(run(kWriteEvent), 1u);
      ASSERT_EQ(cond(), 1u) << "record " << no << " not written";
    }
  }

  // One run of a shape's loop: its CPU time, and what it left.
  double run_ilf(const Shape& shape, size_t index, int32_t turns, std::string& left) {
    if (shape.preset) shape.preset(*this);
    put("K", turns);
    compiled.load();  // outside the time: what a loaded process has done before
    const double start = cpu_ms();
    const uint32_t ended = compiled.execute(static_cast<uint8_t>(kFirstShapeEvent + index), result);
    const double ms = cpu_ms() - start;
    left = ended == 1 ? shape.result(*this) : "the run ended with " + std::to_string(ended);
    return ms;
  }
};

// ---- Lua 5.4, embedded

class Lua {
 public:
  Lua() {
    luaL_openlibs(state_);
    if (luaL_dostring(state_, IlfAgainstLua::kLuaSetup) != LUA_OK) ADD_FAILURE() << lua_tostring(state_, -1);
  }
  ~Lua() { lua_close(state_); }
  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;

  // One run of a chunk: its CPU time, and what it returned.
  double run(const char* chunk, int32_t turns, std::string& left) {
    if (luaL_loadstring(state_, chunk) != LUA_OK) {
      left = lua_tostring(state_, -1);
      lua_pop(state_, 1);
      return 0;
    }
    lua_pushinteger(state_, turns);
    const double start = cpu_ms();
    const int status = lua_pcall(state_, 1, 1, 0);
    const double ms = cpu_ms() - start;
    const char* out = lua_tostring(state_, -1);
    left = out ? out : "nothing";
    if (status != LUA_OK) left = "error: " + left;
    lua_pop(state_, 1);
    return ms;
  }

 private:
  lua_State* state_ = luaL_newstate();
};

// ---- LuaJIT's interpreter, as a program of its own

// The best time of the runs of a chunk under `luajit -joff` (its os.clock),
// or a negative number when luajit does not run here.
double luajit_best(const std::string& directory, const char* chunk, int32_t turns, int runs, std::string& left) {
  const std::string script = directory + "/shape.lua";
  {
    std::ofstream out(script);
    out << "local setup = [==[" << IlfAgainstLua::kLuaSetup << "]==]\n"
        << "local body = [==[" << chunk << "]==]\n"
        << "assert(loadstring(setup))()\n"
        << "local f = assert(loadstring(body))\n"
        << "local best, result\n"
        << "for k = 1, " << runs << " do\n"
        << "  local start = os.clock()\n"
        << "  result = f(" << turns << ")\n"
        << "  local t = os.clock() - start\n"
        << "  if not best or t < best then best = t end\n"
        << "end\n"
        << "io.write(string.format('%.3f %s\\n', best * 1000, tostring(result)))\n";
  }
  FILE* pipe = popen(("luajit -joff " + script + " 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  if (pclose(pipe) != 0 || !got) return -1;
  std::istringstream in(line);
  double ms = -1;
  in >> ms >> left;
  return ms;
}

bool luajit_here() { return std::system("command -v luajit >/dev/null 2>&1") == 0; }

// ---- the run

struct Times {
  double ilf = 0, lua = 0, luajit = -1;
};

template <typename RunOnce>
double best_of(int runs, RunOnce once) {
  double best = 0;
  for (int k = 0; k < runs; ++k) {
    const double ms = once();
    best = k == 0 ? ms : std::min(best, ms);
  }
  return best;
}

TEST_F(IlfAgainstLua, EveryShape) {
  const std::vector<Shape> list = shapes();
  build(list);
  if (HasFatalFailure()) return;
  if (options.code) std::printf("%s\n", code().c_str());
  Lua lua;
  const bool with_luajit = !options.smoke && options.engine.empty() && luajit_here();
  const int runs = options.smoke ? 1 : options.runs;
  const bool ilf = options.engine != "lua", peers = options.engine != "ilf";

  std::printf("ILF against Lua 5.4, CPU time, best of %d runs, load average %s\n", runs, load_average().c_str());
  std::printf("%-18s %9s %11s %11s %8s %13s\n", "shape", "turns", "ILF ms", "Lua ms", "ILF/Lua", "LuaJIT-joff ms");
  double log_sum = 0;
  int measured = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const Shape& shape = list[k];
    if (!options.only.empty() && options.only != shape.name) continue;
    const int32_t turns = options.smoke ? kSmokeTurns : options.turns ? options.turns : shape.turns;
    Times t;
    std::string ilf_left, lua_left, luajit_left;
    if (ilf) t.ilf = best_of(runs, [&] { return run_ilf(shape, k, turns, ilf_left); });
    if (peers) t.lua = best_of(runs, [&] { return lua.run(shape.lua, turns, lua_left); });
    if (ilf && peers) {
      ASSERT_EQ(ilf_left, lua_left) << shape.name << ": the ILF and Lua loops disagree";
    }
    if (with_luajit) {
      t.luajit = luajit_best(root.path(), shape.lua, turns, runs, luajit_left);
      if (t.luajit >= 0) {
        EXPECT_EQ(luajit_left, lua_left) << shape.name << ": LuaJIT's loop disagrees";
      }
    }
    const double ratio = ilf && peers && t.lua > 0 ? t.ilf / t.lua : 0;
    std::printf("%-18s %9d %11.2f %11.2f %8.2f", shape.name, turns, t.ilf, t.lua, ratio);
    if (t.luajit >= 0) std::printf(" %13.2f", t.luajit);
    std::printf("\n");
    if (ratio > 0) {
      log_sum += std::log(ratio);
      ++measured;
    }
  }
  if (measured) std::printf("%-18s %9s %11s %11s %8.2f\n", "geometric mean", "", "", "", std::exp(log_sum / measured));
  if (!options.smoke && options.engine.empty() && !with_luajit)
    std::printf("LuaJIT: luajit is not on the PATH, its interpreter is not measured\n");
}

}  // namespace
}  // namespace vorn::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  using vorn::test::options;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool has_value = k + 1 < argc;
    if (arg == "--smoke") options.smoke = true;
    else if (arg == "--code") options.code = true;
    else if (arg == "--only" && has_value) options.only = argv[++k];
    else if (arg == "--engine" && has_value) options.engine = argv[++k];
    else if (arg == "--runs" && has_value) options.runs = std::max(1, std::atoi(argv[++k]));
    else if (arg == "--turns" && has_value) options.turns = std::max(1, std::atoi(argv[++k]));
    else {
      std::fprintf(stderr, "usage: %s [--smoke] [--code] [--only SHAPE] [--engine ilf|lua] [--runs R] [--turns N]\n", argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
