// The PCF record calls on a seeded data root (fixture "records"): STOCK, a
// keyed native file of RTA with every stamp and protection field, and
// PART, its dependants by stock code. STOCK MAKER makes both with
//   STOCK 1 "FIRST"  selection 0001
//   STOCK 2 "SECOND" selection 0002
//   STOCK 3 "THIRD"  selection 0001, code C3, with PART 1 "BOLT" and PART 2
//                    "NUT" of code C3
// A test works at event point 1 of a process whose PCF is STOCK (its
// type's own run does nothing) and sees, through the event-point script,
// which event points the record calls ran.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiled/compile_error_file.h"
#include "files/front/record_access.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "files/driver_interface/access_block.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/system_areas.h"
#include "support/design_builders.h"

namespace vorn::test {

// Where the fields of a STOCK record lie, from the compiled process.
struct StockLayout {
  size_t number = 0, count = 4, text = 8;
  int32_t selection = -1, added_by = -1, changed_by = -1, keep = -1, added_on = -1, changed_on = -1;
  uint16_t date_length = 0;

  explicit StockLayout(const ProcessControl& p) {
    const CompiledProcess& em = *compiled_of(p.em);
    const PcfFile file(p);
    selection = static_cast<int32_t>(get_u32(file.cfi.data(), kCfi.field("offset_172").offset));
    added_by = static_cast<int32_t>(em.u32("user_stamp_164"));
    changed_by = static_cast<int32_t>(em.u32("user_stamp_168"));
    keep = static_cast<int32_t>(em.u32("stamp_140"));
    added_on = static_cast<int32_t>(get_u32(em.block.data(), em_date_stamp_field(0, "offset").offset));
    changed_on = static_cast<int32_t>(get_u32(em.block.data(), em_date_stamp_field(1, "offset").offset));
    date_length = get_u16(em.block.data(), em_date_stamp_field(0, "length").offset);
  }
};

class RecordsTest : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "records"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    if (HasFatalFailure()) return;
    add_stock_directory();
    if (HasFatalFailure()) return;
    const uint32_t made = run("STOCK MAKER");
    if (made != 2u) dump_compile_errors();
    ASSERT_EQ(made, 2u) << "STOCK and PART made";
    // Between the interpreter and the event points from here on.
    script_.emplace();
  }
  void TearDown() override {
    EXPECT_EQ(reports.texts(), std::vector<std::string>{}) << "no internal error";
    script_.reset();
    RuntimeTest::TearDown();
  }

  // STOCK's entry in the system directory: a native file of database RTA
  // (PART's is seeded).
  virtual void add_stock_directory() {
    ASSERT_TRUE(add_system_records(fd_sysdir, {design_sysdir("RTA", "RTA", "  ", "STOCK")}));
  }

  // Runs the process with body at its event point 1; the event points run
  // meanwhile are in script().runs().
  void with_process(const std::string& name, uint8_t type, const std::function<void(ProcessControl&)>& body) {
    TypeRoutinesGuard routines(type, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
    bool ran = false;
    script().on(name, 1, [&](ep_ctx&, ProcessControl& p) {
      ran = true;
      body(p);
    });
    auto r = request(name, type);
    run_at_session_level(r.data());
    if (!ran) dump_compile_errors();
    EXPECT_TRUE(ran) << name << " did not reach its event point 1: result " << result_of(r.data()) << " runs " << ::testing::PrintToString(script().runs());
  }
  void with_stock_entry(const std::function<void(ProcessControl&)>& body) {
    with_process("STOCK ENTRY", kProcInput, body);
  }

  // The compile errors of the run, as failures (why a process did not run).
  static void dump_compile_errors() {
    arb* f = cmpl_err_file();
    std::vector<uint8_t> r(kCmplErrRecordSize);
    uint16_t length = 0;
    if (!f || !start_at(f, 0, nullptr, 0)) return;
    while (read_next_into(f, r.data(), static_cast<uint16_t>(r.size()), &length))
      ADD_FAILURE() << get_u32(r.data(), kCmplErr.field("message").offset) << " "
                    << field_text(r.data(), kCmplErr.field("proc_name")) << " "
                    << field_text(r.data(), kCmplErr.field("name")) << " " << field_text(r.data(), kCmplErr.field("line"));
  }

  // The event points of process `name` run since the last call, but 1.
  std::vector<std::string> events_of(const std::string& name) {
    std::vector<std::string> out;
    for (size_t i = seen_; i < script().runs().size(); ++i) {
      const std::string& run = script().runs()[i];
      if (run.rfind(name + " ", 0) == 0 && run != name + " 1") out.push_back(run.substr(name.size() + 1));
    }
    seen_ = script().runs().size();
    return out;
  }

  // The Input modes and the database control byte of the process.
  static void set_mode(ProcessControl& p, uint8_t current, uint8_t control = 0) {
    uint8_t* database = system_area(p, sysarea::kDatabase, 4);
    ASSERT_NE(database, nullptr);
    set_current_mode(p, current);
    database[sysarea::kControlByte] = control;
  }

  // Reads STOCK n by its key into the record area.
  static bool read_stock(ProcessControl& p, uint32_t n, uint16_t mode = arb_mode::kKeyEqual) {
    put_u32(p.pcf_access->record, 0, n);
    return pi_read(p, mode);
  }
  static uint32_t number_of(const uint8_t* record) { return get_u32(record, 0); }
  static std::string text_of(const uint8_t* record, size_t at, size_t length) {
    std::string s(reinterpret_cast<const char*>(record) + at, length);
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  static std::string stock_text(const uint8_t* record) { return text_of(record, 8, 20); }
  static void set_stock_text(uint8_t* record, std::string text) {
    text.resize(20, ' ');
    std::memcpy(record + 8, text.data(), 20);
  }

  EventPointScript& script() { return *script_; }

 private:
  std::optional<EventPointScript> script_;
  size_t seen_ = 0;
};

}  // namespace vorn::test
