// Statements compiled by the statement compiler and run by the interpreter,
// as a process would run them: a small dictionary on a temporary data root
// (work fields of application "TST" and system fields of "0LA", each in an
// area of its own), a STMT work file the test writes statement records
// into, and a process loaded from what the compile made: its code blocks,
// its constants and a zeroed area for every data-list entry.
//
//   TEST_F(CompileAndRun, Example) {
//     add(Stmt(1, 100, kVerbBegLoop).loop("I ", 1, 3, 1));
//     add(stmt(2, kVerbSet).field_operand(0, {"TST", "A10"}).constant_operand(30, "ABC"));
//     ASSERT_TRUE(compile()) << code();
//     EXPECT_EQ(run(1), 1u);
//     EXPECT_EQ(binary("I", "0LA"), 3);
//     EXPECT_EQ(run(2), 1u);
//     EXPECT_EQ(text("A10", 10), "ABC       ");
//   }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/code_fixture.h"
#include "compiler/context/compile_context.h"
#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiled/em_files.h"
#include "compiler/statements/statement_compiler.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/event_points.h"
#include "core/recovery_levels.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "core/statement_verbs.h"
#include "editors/editor_block.h"
#include "editors/statement_parser.h"
#include "editors/statement_record.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "support/compiled_statements.h"
#include "support/design_builders.h"

namespace vorn::test {

// The statement record of the fixture's process at an event point.
inline LayoutRecord process_stmt(uint8_t event_point, uint32_t number, uint16_t verb, std::string_view cond = "");

// A statement built by the offsets of its operands: labels, loop
// variables, counts, options.
class Stmt {
 public:
  Stmt(uint8_t event_point, uint32_t number, uint16_t verb, std::string_view cond = "")
      : r_(process_stmt(event_point, number, verb, cond)) {}
  // Text at an offset of the statement record (labels, loop variables).
  Stmt& text(uint32_t offset, std::string_view t) {
    std::memcpy(r_.data() + offset, t.data(), t.size());
    return *this;
  }
  Stmt& byte(uint32_t offset, uint8_t b) {
    r_.data()[offset] = b;
    return *this;
  }
  // A count operand: a number, or two characters naming a field of "0LA".
  Stmt& count(uint32_t offset, int16_t value) {
    put_u16(r_.data(), offset, static_cast<uint16_t>(value));
    put_u16(r_.data(), offset + 2, 0);
    return *this;
  }
  Stmt& count_field(uint32_t offset, std::string_view two) {
    std::memcpy(r_.data() + offset, two.data(), 2);
    put_u16(r_.data(), offset + 2, 1);
    return *this;
  }
  Stmt& field(uint32_t offset, std::string_view appl, std::string_view name) {
    r_.field_operand(offset - kStmtOperandOffset, {std::string(appl), std::string(name)});
    return *this;
  }
  Stmt& constant(uint32_t offset, std::string_view text) {
    r_.constant_operand(offset - kStmtOperandOffset, text);
    return *this;
  }
  // A label name at 88 (GOTO, LABEL, OVERFLOW, TIMEOUT), or after the
  // application at 91 (GOSUB).
  Stmt& label(std::string_view name) { return text(88, name); }
  Stmt& gosub(std::string_view appl, std::string_view name) { return text(88, appl).text(91, name); }
  // BEG LOOP variable, start, limit, step.
  Stmt& loop(std::string_view variable, int16_t start, int16_t limit, int16_t step) {
    return text(88, variable).count(92, start).count(96, limit).count(100, step);
  }
  // A statement written as the editor shows it (the conditions from column
  // 1, the keyword at 7, the fields from 16), read by the editor's parser
  // without the dictionary checks.
  static Stmt shown(uint8_t event_point, uint32_t number, std::string_view line) {
    Stmt s(event_point, number, kVerbNone);
    dstmt d;
    std::memcpy(d.bytes.data(), s.data(), kStmtLen);
    se_blk blk;
    std::memset(blk.line, ' ', sizeof blk.line);
    std::memcpy(blk.line, line.data(), std::min(line.size(), sizeof blk.line));
    int column = 0, appl_column = 0;
    EXPECT_TRUE(se_degen_stmt(blk, d, &column, &appl_column)) << line << "\n(refused at column " << column << ")";
    std::memcpy(s.data(), d.bytes.data(), kStmtLen);
    return s;
  }
  const LayoutRecord& record() const { return r_; }
  uint8_t* data() { return r_.data(); }

 private:
  LayoutRecord r_;
};

class CompileAndRun : public DesignRootTest {
 public:
  // The fields the tests name: one or more of every data type, named by
  // kind, length and scale (B4S2: binary, 4 bytes, signed, scale 2). A
  // fixture that needs others overrides these.
  virtual std::vector<WorkField> fields() const {
    return {
        {"A10", 1, 10},
        {"A4", 1, 4},
        {"A3", 1, 3},
        {"NAME", 1, 10},
        {"J10", 1, 10, 0, 0, false, "", 1},  // left-justified
        {"J5", 1, 5, 0, 0, false, "", 1},
        {"B1S", 5, 1, 3, 0, true, "-999"},
        {"B1U", 5, 1, 3, 0, false, "999"},
        {"B2S", 5, 2, 5, 0, true, "-99999"},
        {"B2U", 5, 2, 5, 0, false, "99999"},
        {"B4S2", 5, 4, 9, 2, true, "-9999999.99"},
        {"B4U", 5, 4, 10, 0, false, "9999999999"},
        {"P5", 8, 5, 9, 2, true, "-9999999.99"},
        {"P5B", 8, 5, 9, 2, true, "-9999999.99"},
        {"P3", 8, 3, 5, 0, true, "-99999"},
        {"P3S2", 8, 3, 5, 2, true, "-999.99"},
        {"S12", 12, 9, 15, 2, true, "-9999999.99"},
        {"S12B", 12, 9, 15, 2, true, "-9999999.99"},
        {"L1", 11, 1},
        {"L2", 11, 1},
        {"DAY", 4, 8, 8, 5, false, "08070605"},  // century to day
        {"DAY2", 4, 8, 8, 5, false, "08070605"},
        {"DAYHOUR", 4, 10, 8, 4, false, "0807060504"},
        {"TIME", 4, 6, 4, 2, false, "040302"},  // hour to second
        {"COLOUR", 5, 2, 5, 0, true, "-99999", 0, "COLOURS", 8},  // a code shown by its token text
    };
  }
  // Loop counters: binary I, K and A (the TIMEOUT form), scaled J (two
  // decimals) and S (three); the system fields SET TEMP and APPEND use.
  virtual std::vector<WorkField> system_fields() const {
    return {{"I", 5, 4, 9, 0, true},
            {"K", 5, 4, 9, 0, true},
            {"A", 5, 4, 9, 0, true},
            {"J", 12, 9, 15, 2, true},
            {"S", 12, 9, 15, 3, true},
            {"TEXT AT POSITION", 5, 2, 5, 0, false, "99999"},
            {"TEMP00001", 1, 12}};
  }

  void SetUp() override {
    DesignRootTest::SetUp();
    pi_forget_params();
    debugger_seams = DebuggerSeams{};
    process_seams = ProcessSeams{};
    dbg_state = 0;
    // The locale a language would set: numbers show "." and ",".
    ctl.decimal_point = '.';
    ctl.thousands_sep = ',';
    ii_init();
    rt_cmpl_err();
    ASSERT_NE(cmpl_err_file(), nullptr);
    ASSERT_TRUE(add_system_records(fd_appl, {design_appl("TST", kVersion).set("dict_stamp", 0, 5).set("dict_stamp", 1, 6)}));
    ASSERT_TRUE(write_work_fields("TST", kVersion, fields(), 2000001));
    ASSERT_TRUE(write_work_fields("0LA", "00", system_fields(), 4000001));
    ASSERT_TRUE(compiled.open("TST", kVersion, kProcessType, kProcessName));
  }

  // Run-time errors are seen here instead of on a screen: a fixture that
  // wants them calls capture_run_errors() in its SetUp.
  static std::vector<uint32_t>& run_errors() {
    static std::vector<uint32_t> errors;
    return errors;
  }
  static void capture_run_errors() {
    debugger_seams.error_stop = [](ep_ctx&, ii_blk&, uint32_t message) -> uint16_t {
      run_errors().push_back(message);
      return 0;
    };
    run_errors().clear();
  }

  // ---- statements

  // Statement n (numbered n * 100) of an event point of the process. Each
  // event point is a group of its own, so that one compile serves a table
  // of cases.
  static LayoutRecord stmt(uint32_t n, uint16_t verb, uint8_t event_point = kEventPoint, std::string_view cond = "") {
    return process_stmt(event_point, n * 100, verb, cond);
  }
  void add(const LayoutRecord& s) { ASSERT_TRUE(compiled.add(s)); }
  void add(const Stmt& s) { add(s.record()); }
  void add(std::initializer_list<Stmt> list) {
    for (const Stmt& s : list) add(s);
  }

  // Compiles every statement added; false when a statement failed.
  bool compile() { return compiled.compile(); }

  // The code placed, one instruction a line.
  std::string code() { return disassemble_code(p.stmt); }

  // The compile errors as {message, statement number}, in their order.
  std::vector<std::pair<uint32_t, uint32_t>> errors() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    arb* file = cmpl_err_file();
    if (!start_at(file, 0, nullptr, 0)) return out;
    std::vector<uint8_t> rec(kCmplErr.size);
    uint16_t length = 0;
    while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length))
      out.emplace_back(get_u32(rec.data(), kCmplErr.field("message").offset),
                       get_u32(rec.data(), kCmplErr.field("record").offset + kStmtNumberOffset));
    return out;
  }
  // Only their message numbers.
  std::vector<uint32_t> messages() {
    std::vector<uint32_t> out;
    for (const auto& e : errors()) out.push_back(e.first);
    return out;
  }

  // Whether a report holds the text.
  bool reported(const std::string& text) const {
    for (const std::string& t : reports.texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  // ---- data

  // The bytes of a field (occurrence 1), its area made if need be. The
  // areas stay for the whole test, so the pointer stays good.
  uint8_t* field(std::string_view name, std::string_view appl = "TST") {
    std::string name22(name);
    name22.resize(22, ' ');
    celem e;
    EXPECT_TRUE(pc_fld(p, appl, name22, 1, e)) << name;
    compiled.load();
    uint8_t* value = compiled.slot(e.address());
    EXPECT_NE(value, nullptr) << name;
    return value;
  }
  std::string text(std::string_view name, size_t length) {
    return {reinterpret_cast<const char*>(field(name)), length};
  }
  void set_text(std::string_view name, std::string_view value) { std::memcpy(field(name), value.data(), value.size()); }
  void set_packed(std::string_view name, __int128 v, int length) { ASSERT_TRUE(pd_from_int128(field(name), length, v)); }
  // A type-12 value: 8 bytes packed, then its scale.
  void set_scaled(std::string_view name, __int128 v, uint8_t scale) {
    set_packed(name, v, 8);
    field(name)[8] = scale;
  }
  int32_t binary(std::string_view name, std::string_view appl = "TST") {
    const uint8_t* v = field(name, appl);
    return v ? static_cast<int32_t>(get_u32(v, 0)) : 0;
  }
  void set_binary(std::string_view name, int32_t value, std::string_view appl = "TST") {
    if (uint8_t* v = field(name, appl)) put_u32(v, 0, static_cast<uint32_t>(value));
  }

  // ---- running

  // Runs the event point's code at a level of its own: 1 when it ended,
  // else the leave code; the condition word it ended with in `result`.
  uint32_t run(uint8_t event_point = kEventPoint) {
    compiled.load();
    EXPECT_FALSE(p.stmt.entries[event_point].none()) << "event point " << int(event_point) << " has no code";
    return compiled.execute(event_point, result);
  }

  // The condition level `level` (1-5) of the word a run ended with.
  uint32_t level(int l) const { return (result >> (2 * (5 - l))) & 3u; }

  static constexpr uint8_t kProcessType = 4;  // an action process
  static constexpr const char* kProcessName = "TESTS";
  static constexpr const char* kVersion = "01";  // of application "TST"
  static constexpr uint8_t kEventPoint = 1;

  CompiledStatements compiled;
  pc& p = compiled.p;
  pcb& process = compiled.process;
  uint32_t result = 0;
};

inline LayoutRecord process_stmt(uint8_t event_point, uint32_t number, uint16_t verb, std::string_view cond) {
  return design_stmt(StmtKey{FrameRef{CompileAndRun::kProcessType, CompileAndRun::kProcessName}}.at_event_point(event_point),
                     number, verb, cond);
}

}  // namespace vorn::test
