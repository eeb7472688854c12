// Statements compiled by the statement compiler and run by the
// interpreter, for the compile-and-run tests of a statement family.
//
// The dictionary is the build fixture's ("TST" with an APPL record, system
// fields of "0LA"), its ELEMENT files replaced by the fields a test names.
// Statement records go into a memory STMT file; compile() runs the
// statement compiler over them; load() lays the compiled code, constants and
// data list out as a loaded process (code blocks, constant records, one
// data area per area of the data list, each entry's slot at its offset);
// run() runs one event point at a level of its own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/compile_errors.h"
#include "compiler/em_files.h"
#include "compiler/statement_compiler.h"
#include "core/event_points.h"
#include "core/recovery_levels.h"
#include "editors/statement_record.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"

namespace vorn::test {

class CompiledRun : public Build {
 protected:
  void SetUp() override {
    Build::SetUp();
    debugger_seams = DebuggerSeams{};
    process_seams = ProcessSeams{};
    dbg_state = 0;
    ii_init();
    rt_cmpl_err();
    // Run-time errors are seen here instead of on a screen.
    debugger_seams.error_stop = [](ep_ctx&, ii_blk&, uint32_t message) -> uint16_t {
      run_errors().push_back(message);
      return 0;
    };
    run_errors().clear();
    set_process_type(3);
    p.dproc = process_.data();
    fdb fd;
    std::array<kdb, 4> keys{};
    std::array<key_seg, 13> segs{};
    ASSERT_TRUE(fd_pc_stmt(fd, keys, segs));
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
    p.stmt.stmt_file = fd.arb;
  }

  static std::vector<uint32_t>& run_errors() {
    static std::vector<uint32_t> errors;
    return errors;
  }

  // The process whose statements these are (statement byte 0 too).
  void set_process_type(uint8_t type) {
    process_.fill(' ');
    process_[kProcess.field("proc_type").offset] = type;
    std::memcpy(process_.data() + kProcess.field("proc_name").offset, "ARITH", 5);
    process_type_ = type;
  }

  // ---- statements
  // A statement at event point ep, number n (x100), with the operand area
  // given (at most 64 bytes).
  dstmt statement(uint32_t n, uint16_t verb, const std::vector<uint8_t>& operands, uint8_t ep = 1) const {
    LayoutRecord r = design_stmt({{process_type_, "ARITH"}, 0, 0, "", 0, ep}, n * 100, verb);
    std::memcpy(r.data() + kStmtOperandOffset, operands.data(), std::min<size_t>(operands.size(), 64));
    dstmt s;
    std::memcpy(s.bytes.data(), r.data(), kStmtLen);
    return s;
  }
  void add(const dstmt& s) { ASSERT_TRUE(write_from(p.stmt.stmt_file, s.bytes.data(), kStmtLen)); }

  // Compiles every statement added; true when none failed.
  bool compile() {
    EXPECT_TRUE(sc_read_first(p.stmt, nullptr, 0));
    return sc_cmpl(p.stmt, false);
  }
  // The message numbers of the compile-error records, in order.
  std::vector<uint32_t> compile_errors() {
    std::vector<uint32_t> out;
    arb* file = cmpl_err_file();
    if (!start_at(file, 0, nullptr, 0)) return out;
    std::vector<uint8_t> rec(kCmplErr.size);
    uint16_t length = 0;
    while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length))
      out.push_back(get_u32(rec.data(), kCmplErr.field("message").offset));
    return out;
  }

  // ---- the loaded process
  void load() {
    blocks_.clear();
    block_pointers_.clear();
    constants_.clear();
    areas_.clear();
    const sc& ctx = p.stmt;
    for (uint16_t b = 1; b <= ctx.block; ++b) {
      const uint8_t* rec = fm_read_addr(ctx.code_file, b);
      ASSERT_NE(rec, nullptr);
      blocks_.push_back(std::make_unique<std::array<uint8_t, kCodeBlockSize>>());
      std::memcpy(blocks_.back()->data(), rec, kCodeBlockSize);
      block_pointers_.push_back(blocks_.back()->data());
    }
    constant_pointers_.assign(1, nullptr);
    const uint32_t constants = em_count(p, "constant_count");
    for (uint32_t n = 1; n <= constants; ++n) {
      const uint8_t* rec = fm_read_addr(p.cn_file, n);
      ASSERT_NE(rec, nullptr);
      const uint16_t length = p.cn_file->record_length;
      constants_.push_back(std::make_unique<std::vector<uint8_t>>(rec, rec + length));
      constant_pointers_.push_back(constants_.back()->data());
    }
    // One area per {class, application, area number, type}, as long as its
    // furthest entry reaches.
    using AreaKey = std::tuple<uint8_t, std::string, uint32_t, uint8_t>;
    std::map<AreaKey, uint32_t> sizes;
    const auto list = data_list();
    for (const auto& e : list) {
      const AreaKey k{e[0], std::string(reinterpret_cast<const char*>(e.data()) + 1, 3), get_u32(e.data(), 4), e[20]};
      sizes[k] = std::max(sizes[k], get_u32(e.data(), 8) + get_u32(e.data(), 12));
    }
    std::map<AreaKey, uint8_t*> bases;
    for (const auto& [k, size] : sizes) {
      areas_.push_back(std::make_unique<std::vector<uint8_t>>(size, 0));
      bases[k] = areas_.back()->data();
    }
    slot_pointers_.assign(list.size() + 1, nullptr);
    for (const auto& e : list) {
      const AreaKey k{e[0], std::string(reinterpret_cast<const char*>(e.data()) + 1, 3), get_u32(e.data(), 4), e[20]};
      const uint32_t ira = get_u32(e.data(), 16);
      ASSERT_LT(ira, slot_pointers_.size());
      slot_pointers_[ira] = bases[k] + get_u32(e.data(), 8);
    }
    em_.control = nullptr;
    em_.tables = LoadedTables{block_pointers_.data(), static_cast<uint16_t>(block_pointers_.size()),
                              constant_pointers_.data(), static_cast<uint32_t>(constant_pointers_.size() - 1),
                              slot_pointers_.data(), static_cast<uint32_t>(slot_pointers_.size() - 1)};
    process_block_.em = &em_;
  }

  // The data of a field of "TST" (occurrence 1) in the loaded process; a
  // field the code does not use has none there, and gets a scratch area.
  uint8_t* field(std::string_view name, std::string_view appl = "TST") {
    celem e;
    EXPECT_TRUE(pc_fld(p, appl, name22(name), 1, e)) << name;
    if (e.address() < slot_pointers_.size()) return slot_pointers_[e.address()];
    unused_.push_back(std::make_unique<std::vector<uint8_t>>(64, 0));
    return unused_.back()->data();
  }

  // Runs an event point: 1 when its code ended, else the leave code.
  uint32_t run(uint8_t ep = 1) {
    const CodePosition at = p.stmt.entries[ep];
    ep_ctx ctx;
    return protected_call([&] { mc_exec_ep_at(&process_block_, ep, &ctx, code_ref(at.block, at.offset)); });
  }

  // The instructions placed, one line each without its position; operand
  // loads by name only.
  std::vector<std::string> instructions() {
    std::vector<std::string> out;
    std::string all = code();
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = all.find('\n', at);
      std::string line = all.substr(at + 11, end - at - 11);
      if (line.rfind("ld_", 0) == 0 || line.rfind("cnst_", 0) == 0) line = line.substr(0, line.find(' '));
      out.push_back(line);
      at = end + 1;
    }
    return out;
  }

  std::string code() { return disassemble_code(p.stmt); }

  std::array<uint8_t, kProcess.size> process_{};
  uint8_t process_type_ = 3;
  std::vector<std::unique_ptr<std::array<uint8_t, kCodeBlockSize>>> blocks_;
  std::vector<uint8_t*> block_pointers_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> constants_, areas_, unused_;
  std::vector<uint8_t*> constant_pointers_, slot_pointers_;
  EM em_;
  pcb process_block_;
};

}  // namespace vorn::test
