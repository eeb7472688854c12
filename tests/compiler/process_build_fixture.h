// The process build on a temporary data root, for the build's tests: the
// APPL record of "TST" 01 and the compile-error file; builds of PROCESS
// records of "TST" whose contexts are dropped at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/context/compile_errors.h"
#include "compiler/process_build/process_build.h"
#include "core/process_request.h"
#include "interpreter/error_display.h"

namespace vorn::test {

class ProcessBuild : public DesignRootTest {
 protected:
  void SetUp() override {
    DesignRootTest::SetUp();
    rt_cmpl_err();
    ASSERT_TRUE(add_system_records(fd_appl, {design_appl("TST", "01").set("dict_stamp", 0, 5).set("dict_stamp", 1, 6)}));
  }
  void TearDown() override {
    for (auto& b : builds) pc_drop_sub_files(*b);
    pc_show_compile_errors = saved_show;
  }

  // Builds the process of "TST" whose PROCESS record is `process`.
  pc& build(const LayoutRecord& process, bool force = false) {
    processes.push_back(process.bytes());
    builds.push_back(std::make_unique<pc>());
    pc& p = *builds.back();
    std::memcpy(p.application, "TST", 3);
    std::memcpy(p.version, "01", 2);
    p.dproc = processes.back().data();
    p.force = force;
    p.sub_file_level = ctl.sys_level;
    built = run_at_new_level(p);
    return p;
  }

  // A build whose sub-files, should it fail, are kept as they were just
  // before the failure removed them (failed_sub_files).
  pc& build_keeping_failure(const LayoutRecord& process) {
    failed_sub_files().clear();
    pc_show_compile_errors = [](pc& p) { failed_sub_files() = sub_files(p); };
    return build(process, true);
  }
  static std::map<std::string, Records>& failed_sub_files() {
    static std::map<std::string, Records> files;
    return files;
  }

  // Writes the PROCESS record of a process the loader is to find (named by
  // name stamp {9000, time}) and answers a request for it.
  static pcb loadable_process(uint8_t type, std::string_view name, uint32_t time) {
    LayoutRecord process = design_process(type, name);
    process.set("name_stamp", 0, 9000).set("name_stamp", 1, time);
    EXPECT_TRUE(write_design_file("TST", "01", fd_process, {process}));
    pcb request;
    put_text(request.request, kInvocReq.field("application"), "TST");
    put_text(request.request, kInvocReq.field("version"), "01");
    put_uint(request.request, kInvocReq.field("proc_type"), type);
    put_text(request.request, kInvocReq.field("name"), name);
    return request;
  }

  static void statements(const std::vector<LayoutRecord>& records) {
    ASSERT_TRUE(write_design_file("TST", "01", fd_stmt, records));
  }

  static Records compile_errors() { return all_records(cmpl_err_file()); }

  // Every sub-file of a build by name, the code file as "IN".
  static std::map<std::string, Records> sub_files(pc& p) {
    std::map<std::string, Records> out;
    for (const SubFileRef& f : pc_sub_files(p))
      if (*f.slot) out[std::string(f.name)] = all_records(*f.slot);
    if (p.stmt.code_file) out["IN"] = all_records(p.stmt.code_file);
    return out;
  }

  static uint32_t event_point(const pc& p, uint32_t ep) {
    return get_u32(p.em.data(), kEmControl.field("event_points").at(ep - 1).offset);
  }

  std::vector<std::vector<uint8_t>> processes;
  std::vector<std::unique_ptr<pc>> builds;
  bool built = false;
  ShowCompileErrors saved_show = pc_show_compile_errors;
};

}  // namespace vorn::test
