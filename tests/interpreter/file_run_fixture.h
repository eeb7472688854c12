// File statements compiled and run as a started process runs them: on top
// of the file statements' dictionary (compiler/file_statement_fixture.h),
// start_process() does what the process runtime does when the process
// starts: each file's control area names the file's compiled record and
// the level OPEN and CREATE open it at, and the files' key arrays are there
// in their native form. CustomerFileRun runs a test on one of the customer
// files, CUST on disk (by default) or MEMCUST in memory; CustomerFilesRun
// on each back end a customer file can live on: in memory (MEMCUST), a
// native keyed file of the data root (CUST of database DB1, named by its
// SYSDIR entry), and a table of SQLite's ODBC driver through the real
// unixODBC driver manager (CUST of database DB2, whose SYSDIR entry asks
// for the SQL driver with settings that name the data source).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/file_statement_fixture.h"
#include "dictionary/record_fields.h"
#include "files/front/driver_selection.h"
#include "interpreter/file_control_area.h"
#include "interpreter/interpreter_seams.h"
#include "sql/sql_backends.h"
#include "sql/sql_driver.h"
#include "sql/sql_fields.h"
#include "support/seam_guard.h"

namespace vorn::test {

class FileRun : public FileStatementTest {
 public:
  void start_process() {
    process.em->file_records = p.fi_file;
    current_ = this;
    process_seams.file_keys = [](pcb*, uint16_t n) { return current_->file_keys(n); };
    ASSERT_TRUE(start_at(p.fi_file, 0, nullptr, 0));
    std::array<uint8_t, kCfi.size> cfi{};
    uint16_t length = 0;
    while (read_next_into(p.fi_file, cfi.data(), kCfi.size, &length)) {
      const uint16_t file_no = get_u16(cfi.data(), kCfi.field("file_no").offset);
      uint8_t* control = process.em->tables.slots[get_u32(cfi.data(), kCfi.field("control_ref").offset)];
      ASSERT_NE(control, nullptr);
      put_u32(control, file_control::kFileNumber, file_no);
      put_u32(control, file_control::kOpenLevel, ctl.sys_level);
      load_keys(file_no, cfi);
    }
  }

  // The condition level 1 a run ended with.
  uint32_t cond() const { return (result >> 8) & 3; }

  // The native key array of a file of the process, once started.
  kdb* file_keys(uint16_t file_no) {
    auto it = keys_.find(file_no);
    return it == keys_.end() || it->second.keys.empty() ? nullptr : it->second.keys.data();
  }

 private:
  struct Keys {
    std::vector<kdb> keys;
    std::vector<key_seg> segs;
  };

  void load_keys(uint16_t file_no, const std::array<uint8_t, kCfi.size>& cfi) {
    const uint8_t count = cfi[cfi_fdb_field("key_count").offset];
    const uint32_t keys_ref = get_u32(cfi.data(), cfi_fdb_field("keys_ref").offset);
    if (!count) return;
    const uint8_t* kds = fm_read_addr(p.kd_file, keys_ref);
    ASSERT_NE(kds, nullptr);
    Keys& k = keys_[file_no];
    uint32_t segs_ref = 0;
    size_t seg_total = 0;
    for (uint8_t i = 0; i < count; ++i) {
      k.keys.push_back(decode_kdb(std::span<const uint8_t, kKdbImageSize>(kds + i * kKdbImageSize, kKdbImageSize),
                                  &segs_ref));
      seg_total += k.keys.back().seg_count;
    }
    const uint8_t* sds = fm_read_addr(p.sd_file, segs_ref);
    ASSERT_NE(sds, nullptr);
    for (size_t i = 0; i < seg_total; ++i)
      k.segs.push_back(
          decode_key_seg(std::span<const uint8_t, kKeySegImageSize>(sds + i * kKeySegImageSize, kKeySegImageSize)));
    size_t at = 0;
    for (kdb& kd : k.keys) {
      kd.segs = k.segs.data() + at;
      at += kd.seg_count;
    }
  }

  std::map<uint16_t, Keys> keys_;
  static inline FileRun* current_ = nullptr;
};

// The customer file a run uses, the prefix of its field names and the
// database the process runs in (which picks CUST's directory entry); an
// SQL back end names its kind (tests/sql/sql_backends.h).
struct RunFile {
  const char* file;
  const char* prefix;
  const char* database = "DB1";
  const char* sql = nullptr;
};
inline constexpr RunFile kNativeCustomers{"CUST", "CUST"};
inline const auto kCustomerFiles =
    ::testing::Values(RunFile{"MEMCUST", "MEM"}, kNativeCustomers, RunFile{"CUST", "CUST", "DB2", "sqlite"});
inline std::string run_file_name(const ::testing::TestParamInfo<RunFile>& info) {
  return info.param.sql ? info.param.sql : info.param.file;
}
inline void PrintTo(const RunFile& f, std::ostream* out) {
  *out << f.file << " of " << f.database << (f.sql ? std::string(" on ") + f.sql : std::string());
}

// The statements run on one customer file: the disk file unless
// CustomerFilesRun names another.
class CustomerFileRun : public FileRun {
 public:
  // The process starts with the customer record's text fields blank, as
  // the file's initial image leaves them (a zeroed text field is no text:
  // an SQL column refuses its NUL bytes).
  void start_process() {
    FileRun::start_process();
    for (const auto& [suffix, length] : kTextFields) set_text(name_of(suffix), std::string(length, ' '));
  }
  std::string name_of(const char* suffix) const { return std::string(run_file.prefix) + suffix; }
  void set_customer(int32_t no, const std::string& name) {
    set_binary(name_of(" NO"), no);
    std::string padded = name;
    padded.resize(20, ' ');
    set_text(name_of(" NAME"), padded);
  }
  void set_place(const std::string& area, const std::string& town) {
    set_text(name_of(" AREA"), area + std::string(2 - area.size(), ' '));
    set_text(name_of(" TOWN"), town + std::string(8 - town.size(), ' '));
  }
  int32_t number() { return binary(name_of(" NO")); }
  std::string name() {
    std::string n = text(name_of(" NAME"), 20);
    return n.erase(n.find_last_not_of(' ') + 1);
  }

  // The file's description as the statements complete it: its keys, the
  // process's database.
  fdb description() {
    const std::array<uint8_t, kCfi.size> compiled = cfi("TST", run_file.file);
    fdb d = decode_fdb(std::span<const uint8_t, kFdbImageSize>(compiled.data(), kFdbImageSize));
    d.keys = file_keys(get_u16(compiled.data(), kCfi.field("file_no").offset));
    std::memcpy(d.db, process.database, 3);
    return d;
  }

  RunFile run_file = kNativeCustomers;

 private:
  static constexpr std::pair<const char*, size_t> kTextFields[] = {
      {" NAME", 20}, {" CITY", 10}, {" ZIP", 5}, {" REGION", 3}, {" NOTE", 10}, {" AREA", 2}, {" TOWN", 8}};
};

// The same statements on each back end of a customer file.
class CustomerFilesRun : public CustomerFileRun, public ::testing::WithParamInterface<RunFile> {
 protected:
  void SetUp() override {
    run_file = GetParam();
    if (run_file.sql) {
      wire_sql_driver();
      if (!sql_backend_) return;
    }
    CustomerFileRun::SetUp();
    if (HasFatalFailure() || !run_file.sql) return;
    add_sql_directory();
  }
  void TearDown() override {
    CustomerFileRun::TearDown();
    if (sql_backend_) {
      fm_clr_scope(ctl.sys_level);
      sb_shutdown();
    }
  }

 private:
  // The SQL driver plugged into the file manager before the engine starts,
  // with the dictionary as its source of a table's columns, as the
  // engine's wiring does. The test is skipped when the back end cannot
  // run here.
  void wire_sql_driver() {
    std::string why;
    sql_backend_ = make_sql_backend(run_file.sql, why);
    if (!sql_backend_) {
      if (why.rfind("FAIL: ", 0) == 0) FAIL() << why;
      GTEST_SKIP() << why;
    }
    sql_start_.emplace(file_systems.sql, DriverStart{sb_init, &sb_vector});
    sql_fields_.emplace(sql_field_source.read, dd_record_fields);
  }

  // CUST of database DB2: a table on the back end's data source.
  void add_sql_directory() {
    constexpr const char* kSettings = "CUST SQL";
    ASSERT_TRUE(add_system_records(
        fd_sysdir, {design_sysdir(run_file.database, "TST", "  ", "CUST").set("fms_code", kFmsSql).text("settings_name", kSettings)}));
    ASSERT_TRUE(add_system_records(fd_sysdflt, {LayoutRecord(kSysdflt)
                                                     .text("settings_name", kSettings)
                                                     .set("fms_code", kFmsSql)
                                                     .text("fms_group", fms_group_text(*sql_backend_))}));
    ASSERT_TRUE(add_system_records(fd_database, {LayoutRecord(kDatabase).text("db", run_file.database)}));
    std::memcpy(process.database, run_file.database, 3);
  }

  std::unique_ptr<SqlBackend> sql_backend_;
  std::optional<SavedGlobal<DriverStart>> sql_start_;
  std::optional<SavedGlobal<bool (*)(const lfb*, std::vector<SqlField>&)>> sql_fields_;
};

}  // namespace vorn::test
