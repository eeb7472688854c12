// The PCF record calls against a second running copy of the engine, with
// STOCK kept natively, as a table of PostgreSQL through psqlODBC (row locks
// of the server) and as a table of SQLite (no locks between processes: a
// rewrite compares the row with the one it held).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/system_files.h"
#include "core/system_records.h"
#include "dictionary/record_fields.h"
#include "files/front/driver_selection.h"
#include "files/status/file_status.h"
#include "runtime/records_fixture.h"
#include "sql/sql_backends.h"
#include "sql/sql_driver.h"
#include "sql/sql_fields.h"
#include "support/fork_child.h"
#include "support/seam_guard.h"

namespace vorn::test {
namespace {

constexpr const char* kNative = "native";

class HeldRecords : public RecordsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (sql()) {
      std::string why;
      backend_ = make_sql_backend(GetParam(), why);
      if (!backend_) {
        if (why.rfind("FAIL: ", 0) == 0) FAIL() << why;
        GTEST_SKIP() << why;
      }
      sql_start_.emplace(file_systems.sql, DriverStart{sb_init, &sb_vector});
      sql_fields_.emplace(sql_field_source.read, dd_record_fields);
    }
    RecordsTest::SetUp();
  }
  void TearDown() override {
    RecordsTest::TearDown();
    if (backend_) sb_shutdown();
  }
  // STOCK as a table of the back end's data source.
  void add_stock_directory() override {
    if (!sql()) return RecordsTest::add_stock_directory();
    constexpr const char* kSettings = "STOCK SQL";
    ASSERT_TRUE(add_system_records(
        fd_sysdir, {design_sysdir("RTA", "RTA", "  ", "STOCK").set("fms_code", kFmsSql).text("settings_name", kSettings)}));
    ASSERT_TRUE(add_system_records(fd_sysdflt, {LayoutRecord(kSysdflt)
                                                     .text("settings_name", kSettings)
                                                     .set("fms_code", kFmsSql)
                                                     .text("fms_group", fms_group_text(*backend_))}));
  }

  bool sql() const { return std::string(GetParam()) != kNative; }
  bool server_locks() const { return std::string(GetParam()) != "sqlite"; }

  // Runs body at event point 1 of STOCK ENTRY in a second running copy of
  // the engine on the same data root (forked); its exit code is 0 when
  // nothing failed there. When the body never runs, 'x' goes to `told`, on
  // which the test waits for the body's word.
  int in_second_copy(Channel& told, const std::function<void(ProcessControl&)>& body) {
    return fork_child([&] {
      if (sql()) sb_forget_after_fork();
      reset_descriptor_cache();
      restart_runtime_in_child();
      std::fflush(stdout);  // a failure's text before the child's _exit
      if (::testing::Test::HasFailure()) {
        told.send('x');
        return 1;
      }
      EventPointScript script;
      TypeRoutinesGuard routines(kProcInput, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
      bool ran = false;
      script.on("STOCK ENTRY", 1, [&](ep_ctx&, ProcessControl& p) {
        ran = true;
        body(p);
      });
      auto r = request("STOCK ENTRY", kProcInput);
      run_at_session_level(r.data());
      if (!ran) {
        std::fprintf(stderr, "second copy: STOCK ENTRY ended with %u before its event point 1\n", result_of(r.data()));
        told.send('x');
      }
      std::fflush(stdout);
      return ran && !::testing::Test::HasFailure() ? 0 : 2;
    });
  }

  std::unique_ptr<SqlBackend> backend_;
  std::optional<SavedGlobal<DriverStart>> sql_start_;
  std::optional<SavedGlobal<bool (*)(const lfb*, std::vector<SqlField>&)>> sql_fields_;
};

// Another copy holds STOCK 1: an Input process changing gets it all the
// same, with 200530, in inquire mode, after event points 3 and 11.
TEST_P(HeldRecords, ARecordAnotherProcessHoldsIsShownInInquireMode) {
  if (!server_locks()) GTEST_SKIP() << "SQLite holds nothing against another process (see the rewrite below)";
  Channel held, done;
  const int child = in_second_copy(held, [&](ProcessControl& p) {
    set_mode(p, input_mode::kCurrentChange);
    const bool read = read_stock(p, 1);
    held.send(read ? 'h' : 'x');
    done.receive();
  });
  ASSERT_EQ(held.receive(), 'h');
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kCurrentChange);
    EXPECT_FALSE(read_stock(p, 1));
    EXPECT_EQ(p.pcf_access->status, kFmLocked);
    EXPECT_EQ(p.result(), pcf_result::kFileFailed);
    EXPECT_EQ(stock_text(p.pcf_access->record), "FIRST") << "the record is shown all the same";
    EXPECT_EQ(stock_text(p.before_image()), "FIRST");
    EXPECT_EQ(current_mode(p), input_mode::kInquire);
    EXPECT_EQ(events_of("STOCK ENTRY"), (std::vector<std::string>{"3", "11"}));
    EXPECT_NE(pcf_holder(p), p.pcf_access) << "nothing held";
    // Other records are free.
    set_mode(p, input_mode::kCurrentChange);
    EXPECT_TRUE(read_stock(p, 2));
  });
  done.send('d');
  EXPECT_EQ(wait_child(child), 0);
}

// A record read by key is the record as it is stored now, after another
// copy changed it, on every back end.
TEST_P(HeldRecords, AReadByKeyGivesTheRecordAnotherProcessChanged) {
  Channel read_first, changed;
  int child = 0;
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kInquire);
    ASSERT_TRUE(read_stock(p, 2));
    EXPECT_EQ(stock_text(p.pcf_access->record), "SECOND");
    child = in_second_copy(changed, [&](ProcessControl& c) {
      set_mode(c, input_mode::kCurrentChange);
      if (!read_stock(c, 2)) return changed.send('x');
      set_stock_text(c.pcf_access->record, "BY THE OTHER");
      changed.send(pi_rewrite(c) ? 'w' : 'x');
    });
    ASSERT_EQ(changed.receive(), 'w');
    for (uint8_t mode : {input_mode::kInquire, input_mode::kCurrentChange}) {
      set_mode(p, mode);
      ASSERT_TRUE(read_stock(p, 2)) << p.pcf_access->status;
      EXPECT_EQ(stock_text(p.pcf_access->record), "BY THE OTHER") << "mode " << int(mode);
      EXPECT_EQ(stock_text(p.before_image()), "BY THE OTHER");
    }
  });
  EXPECT_EQ(wait_child(child), 0);
}

// The record this process holds is changed by another before this process
// rewrites it (possible only where the other is not kept out): the rewrite
// fails, the record area keeps what the user entered and the before image
// takes the record as the other left it.
TEST_P(HeldRecords, ARewriteAfterAnotherProcessChangedTheRecordFailsAndKeepsTheUsersValues) {
  if (server_locks()) GTEST_SKIP() << "the hold keeps the other process out";
  int child = 0;
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kCurrentChange);
    ASSERT_TRUE(read_stock(p, 3));
    Channel changed;
    child = in_second_copy(changed, [&](ProcessControl& c) {
      set_mode(c, input_mode::kCurrentChange);
      if (!read_stock(c, 3)) return changed.send('x');
      set_stock_text(c.pcf_access->record, "BY THE OTHER");
      changed.send(pi_rewrite(c) ? 'w' : 'x');
    });
    ASSERT_EQ(changed.receive(), 'w');
    events_of("STOCK ENTRY");
    set_stock_text(p.pcf_access->record, "MINE");
    std::memset(p.before_image() + 8, 'X', 20);
    EXPECT_FALSE(pi_rewrite(p));
    EXPECT_EQ(p.pcf_access->status, kFmLocked);
    EXPECT_EQ(p.result(), pcf_result::kFileFailed);
    EXPECT_EQ(stock_text(p.pcf_access->record), "MINE");
    EXPECT_EQ(stock_text(p.before_image()), "BY THE OTHER");
    EXPECT_EQ(events_of("STOCK ENTRY"), (std::vector<std::string>{"11", "4"})) << "no event point 5";
  });
  EXPECT_EQ(wait_child(child), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, HeldRecords, ::testing::Values(kNative, "sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
