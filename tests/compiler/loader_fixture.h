// The process loader on a small application: "TST" 01 with its work fields
// (build_fixture.h), PROCESS records of an Input process "ORDERS" and a
// second process "CUSTOMERS", and a process build that compiles a few
// operands of those work fields (a field occurrence, a number and a
// constant), counting its runs. The EM files it saves are read and written
// back record by record.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_file.h"
#include "compiler/loader/em_verify.h"
#include "compiler/statements/operands.h"
#include "compiler/loader/process_loader.h"
#include "core/design_records.h"
#include "files/status/file_status.h"

namespace vorn::test {

constexpr uint8_t kInputType = 2;
constexpr uint32_t kOrdersDay = 9000, kOrdersTime = 360000;

class LoaderTest : public Build {
 protected:
  void SetUp() override {
    Build::SetUp();
    processes = {process("ORDERS", kOrdersDay, kOrdersTime), process("CUSTOMERS", 9001, 5)};
    write_processes();
    pl_init();
    real_build = pl_process_build;
    pl_process_build = [this](const uint8_t* dproc, pcb&, CompiledProcess& em, bool) {
      ++builds;
      return build_process(dproc, em);
    };
  }
  void TearDown() override {
    pl_end();
    pl_process_build = real_build;
  }

  static LayoutRecord process(std::string_view name, uint32_t day, uint32_t time) {
    LayoutRecord r = design_process(kInputType, name);
    r.set("name_stamp", 0, day).set("name_stamp", 1, time).set("mod_stamp", 0, 11).set("mod_stamp", 1, 12);
    return r;
  }
  void write_processes() { ASSERT_TRUE(write_design_file("TST", "01", fd_process, processes)); }

  // The build: the operands compiled into a fresh context, then taken over.
  bool build_process(const uint8_t* dproc, CompiledProcess& em) {
    pc b;
    std::memcpy(b.application, "TST", 3);
    std::memcpy(b.version, "01", 2);
    b.dproc = dproc;
    if (!pc_open_work_files(b, ctl.sys_level) || !sc_code_start(b.stmt, ctl.sys_level)) return false;
    celem name, amount;
    uint8_t kind = 0;
    bool ok = sc_parse_opnd(b.stmt, operand("TST", "NAME", 3, 0), name, 1, kind, 0) &&
              sc_parse_opnd(b.stmt, operand("TST", "AMOUNT"), amount, 2, kind, 0);
    celem constant = amount;
    ok = ok && sc_parse_opnd(b.stmt, operand("   ", "12.5"), constant, 3, kind, 0);
    ok = ok && adopt_build(b, em);
    for (auto* files : {&b.element_files, &b.file_files})
      for (const auto& f : *files) EXPECT_TRUE(fm_close(f->access, 0));
    if (!ok) return false;
    // What the build copies from the PROCESS record.
    std::memcpy(em.block.data() + kEmControl.field("name_stamp").offset,
                dproc + kProcess.field("name_stamp").offset, 16);
    em.block[kEmControl.field("residency").offset] = dproc[kProcess.field("residency").offset];
    return true;
  }

  static pcb request(std::string_view name = "ORDERS", uint8_t invoc_type = 1) {
    pcb p;
    put_text(p.request, kInvocReq.field("application"), "TST");
    put_text(p.request, kInvocReq.field("version"), "01");
    put_uint(p.request, kInvocReq.field("proc_type"), kInputType);
    put_text(p.request, kInvocReq.field("name"), name);
    put_uint(p.request, kInvocReq.field("invoc_type"), invoc_type);
    return p;
  }
  static uint32_t result(const pcb& p) { return get_u32(p.request, kInvocReq.field("proc_result").offset); }

  // The EM file of "ORDERS" record by record ({} when there is none).
  static fdb orders_file() {
    fdb fd;
    describe_em_file(fd, "TST", "01", kOrdersDay, kOrdersTime);
    return fd;
  }
  static std::vector<std::vector<uint8_t>> em_records() {
    std::vector<std::vector<uint8_t>> out;
    fdb fd = orders_file();
    if (!fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) return out;
    std::vector<uint8_t> record(32767);
    uint16_t length = 0;
    if (start_at(fd.arb, 0, nullptr, 0))
      while (read_next_into(fd.arb, record.data(), static_cast<uint16_t>(record.size()), &length))
        out.emplace_back(record.begin(), record.begin() + length);
    EXPECT_TRUE(fm_close(fd.arb, 0));
    return out;
  }
  static void write_em_records(const std::vector<std::vector<uint8_t>>& records) {
    fdb fd = orders_file();
    ASSERT_TRUE(fm_scratch(fd, 0) || fd.status == kFmFileNotFound) << fd.status;
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0,
                          fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile, 2, 0));
    for (const auto& r : records) ASSERT_TRUE(write_from(fd.arb, r.data(), static_cast<uint16_t>(r.size())));
    ASSERT_TRUE(fm_close(fd.arb, 0));
  }
  static bool em_file_exists() {
    fdb fd = orders_file();
    if (!fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) return false;
    EXPECT_TRUE(fm_close(fd.arb, 0));
    return true;
  }

  // Index of the count record of a sub-file in an EM file's records.
  static size_t sub_file_at(const std::vector<std::vector<uint8_t>>& records, SubFile which) {
    size_t i = 1;
    for (const SubFileInfo& info : kSubFiles) {
      if (info.which == which) return i;
      i += 1 + get_u32(records[i].data(), 0);
    }
    return i;
  }

  // Rewrites one record of a design or system file found by its key 0.
  template <typename Describe>
  static void rewrite_record(Describe describe, const uint8_t* key, uint16_t key_length, uint16_t size,
                             const std::function<void(uint8_t*)>& change) {
    SysFileDesc d{};
    ASSERT_TRUE(describe(d.fd, KeyArray(d.keys), SegArray(d.segs)));
    ASSERT_TRUE(fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 2, 15));
    std::vector<uint8_t> record(size);
    ASSERT_TRUE(read_by_key(d.fd.arb, 0, key, key_length, record.data(), size, arb_mode::kHold));
    change(record.data());
    ASSERT_TRUE(rewrite_from(d.fd.arb, record.data(), size));
    ASSERT_TRUE(fm_close(d.fd.arb, 0));
  }
  void set_appl_stamp(uint32_t a, uint32_t b) {
    rewrite_record(fd_appl, reinterpret_cast<const uint8_t*>("TST01"), 5, kAppl.size, [&](uint8_t* r) {
      put_u32(r, kAppl.field("dict_stamp").offset, a);
      put_u32(r, kAppl.field("dict_stamp").offset + 4, b);
    });
  }
  void edit_orders(const std::function<void(LayoutRecord&)>& change) {
    change(processes[0]);
    write_processes();
  }

  std::vector<LayoutRecord> processes;
  int builds = 0;
  ProcessBuild real_build;  // the process build itself (pc_bld)
};

}  // namespace vorn::test
