// Statements compiled by the statement compiler and run by the interpreter:
// a small dictionary on a temporary data root (application "TST" and system
// fields of "0LA"), a STMT work file the test writes statement records
// into, and a loaded process assembled from what the compile produced (its
// code blocks, constants and data-list entries, each entry a zeroed area).
//
//   add(stmt(1, kVerbBegLoop).loop("I", 1, 3, 1));
//   ASSERT_TRUE(compile());
//   EXPECT_EQ(run(1), 1u);
//   EXPECT_EQ(binary("0LA", "I"), 3);
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/compile_errors.h"
#include "compiler/em_files.h"
#include "compiler/statement_compiler.h"
#include "core/event_points.h"
#include "editors/statement_record.h"
#include "core/recovery_levels.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"

namespace vorn::test {

// A statement of the input process "ORDERS" at an event point.
class Stmt {
 public:
  Stmt(uint8_t event_point, uint32_t number, uint16_t verb, std::string_view cond = "")
      : r_(design_stmt(StmtKey{FrameRef{2, "ORDERS"}}.at_event_point(event_point), number, verb, cond)) {}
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
    r_.field_operand(offset - 88, {std::string(appl), std::string(name)});
    return *this;
  }
  Stmt& constant(uint32_t offset, std::string_view text) {
    r_.constant_operand(offset - 88, text);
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
  const LayoutRecord& record() const { return r_; }
  uint8_t* data() { return r_.data(); }

 private:
  LayoutRecord r_;
};

class CompileAndRun : public Build {
 protected:
  void SetUp() override {
    Build::SetUp();
    // Loop counters of "0LA": binary I and K, scaled J (two decimals);
    // the TIMEOUT form "A".
    LayoutRecord j = work_field("J ", 12, 9, 1, 4000012);
    j.set("digits", 15).set("decimals", 2).byte("signed", '1');
    LayoutRecord s = work_field("S ", 12, 9, 1, 4000013);
    s.set("digits", 15).set("decimals", 3).byte("signed", '1');
    ASSERT_TRUE(write_design_file("0LA", "00", fd_element,
                                  {work_field("N1", 5, 2, 1, 4000001), work_field("ALTERNATE IMAGE NUMBER", 5, 2, 1, 4000002),
                                   work_field("P2", 8, 3, 1, 4000003),
                                   work_field("I ", 5, 4, 1, 4000010).byte("signed", '1'),
                                   work_field("K ", 5, 4, 1, 4000011).byte("signed", '1'), j, s,
                                   work_field("A ", 5, 4, 1, 4000014).byte("signed", '1')}));
    rt_cmpl_err();
    std::memcpy(process_record_.data() + 1, "ORDERS                        ", 30);
    process_record_[0] = 2;
    p.dproc = process_record_.data();
    stmt_file_ = std::make_unique<OpenWorkFile>();
    ASSERT_TRUE(fill_work_file(*stmt_file_, fd_pc_stmt, ctl.sys_level, {}));
    p.stmt.stmt_file = stmt_file_->access;
    debugger_seams = DebuggerSeams{};
    process_seams = ProcessSeams{};
    dbg_state = 0;
    ii_init();
  }

  void add(const Stmt& s) { ASSERT_TRUE(write_from(p.stmt.stmt_file, s.record().data(), kStmtLen)); }
  void add(std::initializer_list<Stmt> list) {
    for (const Stmt& s : list) add(s);
  }

  // Compiles every statement written; then loads what the compile made.
  bool compile() {
    sc& ctx = p.stmt;
    EXPECT_TRUE(sc_read_first(ctx, nullptr, 0));
    const bool ok = sc_cmpl(ctx, false);
    load();
    return ok;
  }

  std::string code() { return disassemble_code(p.stmt); }

  // The compile errors as {message, statement number}.
  std::vector<std::pair<uint32_t, uint32_t>> errors() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    arb* f = cmpl_err_file();
    if (!start_at(f, 0, nullptr, 0)) return out;
    std::vector<uint8_t> rec(kCmplErr.size);
    uint16_t length = 0;
    while (read_next_into(f, rec.data(), static_cast<uint16_t>(rec.size()), &length))
      out.emplace_back(get_u32(rec.data(), 40), get_u32(rec.data(), 72 + kStmtNumberOffset));
    return out;
  }

  // Runs the group of an event point at a level of its own: 1 when it
  // ended, else the leave code; the condition word it ended with in
  // `result`.
  uint32_t run(uint8_t event_point) {
    const CodePosition at = p.stmt.entries[event_point];
    EXPECT_FALSE(at.none()) << "no code for event point " << int(event_point);
    ep_ctx ctx;
    const uint32_t code =
        protected_call([&] { mc_exec_ep_at(&process, event_point, &ctx, code_ref(at.block, at.offset)); });
    result = ctx.result;
    return code;
  }

  // The value area of a field of the loaded process.
  uint8_t* value_of(std::string_view appl, std::string_view name) {
    celem e;
    EXPECT_TRUE(pc_fld(p, appl, name22(name), 0, e)) << name;
    EXPECT_GE(e.address(), 1u);
    return e.address() >= 1 && e.address() < slot_pointers.size() ? slot_pointers[e.address()] : nullptr;
  }
  int32_t binary(std::string_view appl, std::string_view name) {
    const uint8_t* v = value_of(appl, name);
    return v ? static_cast<int32_t>(get_u32(v, 0)) : 0;
  }
  void set_binary(std::string_view appl, std::string_view name, int32_t value) {
    if (uint8_t* v = value_of(appl, name)) put_u32(v, 0, static_cast<uint32_t>(value));
  }

  // Whether a report holds the text.
  bool reported(const std::string& text) const {
    for (const std::string& t : reports.texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  pcb process;
  uint32_t result = 0;

 private:
  // The code blocks stay in the code file; constants are the records of the
  // constant sub-file; every data-list entry gets a zeroed piece of its
  // area, entries of one area sharing it.
  void load() {
    sc& ctx = p.stmt;
    block_pointers.clear();
    for (uint16_t b = 1; b <= ctx.block; ++b) block_pointers.push_back(fm_read_addr(ctx.code_file, b));
    constant_pointers.assign(1, nullptr);
    for (uint32_t n = 1;; ++n) {
      uint8_t* c = fm_read_addr(p.cn_file, n);
      if (!c) break;
      constant_pointers.push_back(c);
    }
    slot_pointers.assign(1, nullptr);
    for (const auto& e : data_list()) {
      const std::vector<uint32_t> d = entry(e);  // {ira, class, area, offset, length, type, owner}
      auto& area = areas_[{d[2], d[5]}];
      if (!area) area = std::make_unique<std::vector<uint8_t>>(64 * 1024, 0);
      if (slot_pointers.size() <= d[0]) slot_pointers.resize(d[0] + 1, nullptr);
      slot_pointers[d[0]] = area->data() + d[3];
    }
    em.tables.code_blocks = block_pointers.data();
    em.tables.code_block_count = static_cast<uint16_t>(block_pointers.size());
    em.tables.constants = constant_pointers.data();
    em.tables.constant_count = static_cast<uint32_t>(constant_pointers.size() - 1);
    em.tables.slots = slot_pointers.data();
    em.tables.slot_count = static_cast<uint32_t>(slot_pointers.size() - 1);
    process.em = &em;
  }

  std::array<uint8_t, 440> process_record_{};
  std::unique_ptr<OpenWorkFile> stmt_file_;
  std::vector<uint8_t*> block_pointers, constant_pointers, slot_pointers;
  std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<std::vector<uint8_t>>> areas_;
  EM em;
};

}  // namespace vorn::test
