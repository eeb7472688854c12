// Tests of processes that read queries: the fixtures of LEDGER (file
// opening), the record-driven processes over it and the queries of
// tests/fixtures/query, with the query driver, the Query process and the
// record-driven process types installed; every table and seam they change
// is put back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/core_hooks.h"
#include "files/front/driver_selection.h"
#include "runtime/process/file_opening.h"
#include "runtime/types/query/active_queries.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_process.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/report/output/record_driven_types.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"

namespace vorn::test {

class QueryReaderTest : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override {
    return {"runtime-first", "runtime", "file-opening", "recorddriven", "query"};
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    saved_types_ = process_types;
    saved_systems_ = file_systems;
    saved_release_ = core_hooks.pb_release;
    // Leaving the reader's level ends its queries, as in the program.
    core_hooks.pb_release = pb_release;
    install_record_driven_processes();
    install_record_driven_types();
    install_query_process();
    install_query_driver();
    services.set([](RuntimeServices& s) { s.open_query_files = open_query_files; });
    ap_open_alog();
  }
  void TearDown() override {
    process_types = saved_types_;
    file_systems = saved_systems_;
    core_hooks.pb_release = saved_release_;
    EXPECT_EQ(active_query_count(), 0u) << "a query outlived its level";
    RuntimeTest::TearDown();
  }

  // The number of the frame p runs.
  static uint32_t frame_no(const ProcessControl& p) {
    return get_u32(p.tables.frames[p.frame.frame].record.data(), kCfrm.field("frame_no").offset);
  }

  // The runtime's services; a test plays the query's system processes
  // through them (play_subprocesses).
  RuntimeServicesGuard services;

 private:
  decltype(process_types) saved_types_{};
  FileSystems saved_systems_;
  void (*saved_release_)(uint32_t) = nullptr;
};

}  // namespace vorn::test
