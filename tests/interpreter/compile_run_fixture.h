// Statements compiled by the statement compiler and run by the interpreter,
// as a process would run them: the test writes STMT records into a memory
// statement file and the dictionary's work fields into design files, the
// build compiles them, and run() loads the code, the constants and a data
// area for every data-list entry into a process and runs one event point.
//
//   TEST_F(CompileRun, Example) {
//     add(stmt(1, kVerbSet).field_operand(0, {"TST", "A10"}).constant_operand(30, "ABC"));
//     ASSERT_TRUE(compile());
//     ASSERT_EQ(run(), 1u);
//     EXPECT_EQ(text("A10", 10), "ABC       ");
//   }
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/compile_context.h"
#include "compiler/compile_errors.h"
#include "compiler/data_references.h"
#include "compiler/em_files.h"
#include "compiler/statement_compiler.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_calls.h"
#include "core/event_points.h"
#include "core/recovery_levels.h"
#include "core/system_params.h"
#include "core/system_records.h"
#include "files/file_manager.h"
#include "files/record_access.h"
#include "files/record_wrappers.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "support/design_builders.h"

namespace vorn::test {

// A work field of application "TST" (or "0LA") in an area of its own.
struct WorkField {
  std::string name;
  uint8_t type = 1;
  uint16_t length = 1;
  uint8_t digits = 0;  // numbers: digits; dates: the highest element
  uint8_t scale = 0;   // numbers: decimals; dates: the lowest element
  bool is_signed = false;
  std::string mask{};  // blank for none
  uint8_t justification = 0;
  std::string token_domain{};  // a code field's token domain, shown in token_length characters
  uint16_t token_length = 0;
};

inline LayoutRecord work_field_record(const WorkField& f, uint32_t area) {
  LayoutRecord r = design_element(f.name, f.type == 5 ? 5 : 1, f.type == 5 ? f.digits : f.length, area);
  r.set("data_type", f.type).set("length", f.length).set("digits", f.digits).set("decimals", f.scale);
  r.byte("work_field", '1').set("occurs", 1).set("area_code", area).set("offset", 0);
  r.byte("signed", f.is_signed ? '1' : '0').set("justification", f.justification);
  r.text("edit_mask", f.mask).text("display_mask", f.mask);
  r.text("ref_name", f.token_domain).set("token_len", f.token_length);
  return r;
}

class CompileRun : public DesignRootTest {
 public:
  // The fields the tests name: one or more of every data type, named by
  // kind, length and scale (B4S2: binary, 4 bytes, signed, scale 2). A
  // fixture that needs others overrides these.
  virtual std::vector<WorkField> fields() const {
    return {
        {"A10", 1, 10},
        {"A4", 1, 4},
        {"A3", 1, 3},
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
  virtual std::vector<WorkField> system_fields() const {
    return {{"TEXT AT POSITION", 5, 2, 5, 0, false, "99999"}, {"TEMP00001", 1, 12}};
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
    ASSERT_TRUE(write_fields("TST", kVersion, fields(), 2000001));
    ASSERT_TRUE(write_fields("0LA", "00", system_fields(), 4000001));
    std::memcpy(p.application, "TST", 3);
    std::memcpy(p.version, kVersion, 2);
    ASSERT_TRUE(pc_open_work_files(p, ctl.sys_level));
    p.em[kEmControl.field("proc_type").offset] = kProcessType;
    fdb fd;
    std::array<kdb, 4> keys{};
    std::array<key_seg, 13> segs{};
    ASSERT_TRUE(fd_pc_stmt(fd, keys, segs));
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
    p.stmt.stmt_file = fd.arb;
  }

  static ::testing::AssertionResult write_fields(std::string_view appl, std::string_view ver,
                                                 const std::vector<WorkField>& list, uint32_t first_area) {
    std::vector<LayoutRecord> records;
    for (size_t i = 0; i < list.size(); ++i) records.push_back(work_field_record(list[i], first_area + static_cast<uint32_t>(i)));
    return write_design_file(appl, ver, fd_element, records);
  }

  // ---- statements

  // Statement n of an event point of the process. Each event point is a
  // group of its own, so that one compile serves a table of cases.
  static LayoutRecord stmt(uint32_t n, uint16_t verb, uint8_t event_point = kEventPoint, std::string_view cond = "") {
    return design_stmt(StmtKey{FrameRef{kProcessType, "TESTS"}}.at_event_point(event_point), n * 100, verb, cond);
  }
  void add(const LayoutRecord& s) { ASSERT_TRUE(write_from(p.stmt.stmt_file, s.data(), static_cast<uint16_t>(s.size()))); }

  // Compiles every statement added; false when a statement failed.
  bool compile() {
    EXPECT_TRUE(sc_read_first(p.stmt, nullptr, 0));
    return sc_cmpl(p.stmt, false);
  }

  // The message numbers of the compile errors, in their order.
  std::vector<uint32_t> errors() {
    std::vector<uint32_t> out;
    arb* file = cmpl_err_file();
    if (!start_at(file, 0, nullptr, 0)) return out;
    std::vector<uint8_t> rec(kCmplErr.size);
    uint16_t length = 0;
    while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length))
      out.push_back(get_u32(rec.data(), kCmplErr.field("message").offset));
    return out;
  }

  // ---- data

  // The bytes of a field (occurrence 1), its area made if need be.
  uint8_t* field(std::string_view name, std::string_view appl = "TST") {
    std::string name22(name);
    name22.resize(22, ' ');
    celem e;
    EXPECT_TRUE(pc_fld(p, appl, name22, 1, e)) << name;
    load_data();
    return em.tables.slots[e.address()];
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

  // ---- running

  // Runs the event point's code at a level of its own: 1 when it ended,
  // else the leave code; the condition word it ended with in `result`.
  uint32_t run(uint8_t event_point = kEventPoint) {
    load_data();
    load_code();
    const CodePosition entry = p.stmt.entries[event_point];
    EXPECT_FALSE(entry.none()) << "event point " << int(event_point) << " has no code";
    ep_ctx ctx;
    const uint32_t code =
        protected_call([&] { mc_exec_ep_at(&process, event_point, &ctx, code_ref(entry.block, entry.offset)); });
    result = ctx.result;
    return code;
  }

  // The condition level `level` (1-5) of the word a run ended with.
  uint32_t level(int l) const { return (result >> (2 * (5 - l))) & 3u; }

  static constexpr uint8_t kProcessType = 4;  // an action process
  static constexpr const char* kVersion = "00";  // of application "TST"
  static constexpr uint8_t kEventPoint = 1;

  pc p;
  EM em;
  pcb process;
  uint32_t result = 0;

 private:
  void load_code() {
    blocks.clear();
    for (uint16_t b = 1; b <= p.stmt.block; ++b) blocks.push_back(fm_read_addr(p.stmt.code_file, b));
    constants.assign(1, nullptr);
    for (uint32_t n = 1; n <= em_count(p, "constant_count"); ++n) constants.push_back(fm_read_addr(p.cn_file, n));
    em.control = p.em.data();
    em.tables.code_blocks = blocks.data();
    em.tables.code_block_count = static_cast<uint16_t>(blocks.size());
    em.tables.constants = constants.data();
    em.tables.constant_count = static_cast<uint32_t>(constants.size() - 1);
    process.em = &em;
  }

  // One area per (class, application, area number, type) of the data list;
  // a slot per entry at its offset in its area. Areas stay across loads.
  void load_data() {
    slots.assign(em_count(p, "data_list_count") + 1, nullptr);
    if (start_at(p.dlf_file, 0, nullptr, 0)) {
      std::vector<uint8_t> e(kDlf.size);
      uint16_t length = 0;
      while (read_next_into(p.dlf_file, e.data(), static_cast<uint16_t>(e.size()), &length)) {
        const uint32_t ira = get_u32(e.data(), kDlf.field("ira").offset);
        const uint32_t offset = get_u32(e.data(), kDlf.field("offset").offset);
        const uint8_t type = e[kDlf.field("type").offset];
        const bool own = type == 5 || type == 6;
        const AreaKey key{e[0], std::string(reinterpret_cast<char*>(e.data()) + 1, 3),
                          get_u32(e.data(), kDlf.field("area_no").offset), own ? ira : 0, type};
        auto& area = areas[key];
        if (!area) area = std::make_unique<std::array<uint8_t, kAreaSize>>();
        EXPECT_LT(offset + get_u32(e.data(), kDlf.field("length").offset), kAreaSize);
        if (ira < slots.size()) slots[ira] = area->data() + offset;
      }
    }
    em.tables.slots = slots.data();
    em.tables.slot_count = static_cast<uint32_t>(slots.size() - 1);
  }

  static constexpr size_t kAreaSize = 4096;
  using AreaKey = std::tuple<uint8_t, std::string, uint32_t, uint32_t, uint8_t>;
  std::map<AreaKey, std::unique_ptr<std::array<uint8_t, kAreaSize>>> areas;
  std::vector<uint8_t*> slots, blocks;
  std::vector<uint8_t*> constants;
};

}  // namespace vorn::test
