// One query read over ORDERS kept as an SQL table (DB1: SQLite's driver or
// psqlODBC on a private PostgreSQL cluster) and over the same records kept
// natively (DB2): the query driver gives the same records in the same
// order with the same groups. The query sorts on QTY descending (a signed
// binary field) and then AMOUNT ascending (packed, with negative values),
// and its selection line takes the amounts above -10.00.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/system_files.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/keys/record_scopes.h"
#include "files/status/sys_error_text.h"
#include "runtime/process/level_breaks.h"
#include "runtime/types/query/active_queries.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_files.h"
#include "sql/sql_seeded_root.h"

namespace vorn::test {
namespace {

const char kQuery[] = "BY QTY";

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

class SqlQueryOrder : public SqlSeededRoot {
 protected:
  void SetUp() override {
    SqlSeededRoot::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    saved_systems_ = file_systems;
    install_query_driver();
    installed_ = true;
    level_ = ctl.sys_level;
  }
  void TearDown() override {
    if (installed_) {
      pb_release(level_);
      file_systems = saved_systems_;
    }
    SqlSeededRoot::TearDown();
  }

  // The query's files at the query's level: its parameters (no
  // expressions), its selection line and its two sort fields.
  void write_query_files() {
    const QueryKey key = query_key("TST", kQuery);
    std::vector<uint8_t> parm(qparm_record::kSize, ' ');
    std::memcpy(parm.data(), key.data(), key.size());
    put_u32(parm.data(), qparm_record::kSortValue, 2);
    std::memcpy(parm.data() + qparm_record::kVersion, "01", 2);
    write(fd_qparm, parm);

    std::vector<uint8_t> line(qslct_record::kSize, ' ');
    std::memcpy(line.data(), key.data(), key.size());
    line[qslct_record::kKind] = 8;
    put_u32(line.data(), qslct_record::kLine, 1);
    put_u16(line.data(), qslct_record::kLeftOccurrence, 1);
    std::memcpy(line.data() + qslct_record::kLeftAppl, "TST", 3);
    std::memcpy(line.data() + qslct_record::kLeftName, padded("AMOUNT", 22).data(), 22);
    put_u16(line.data(), qslct_record::kRightOccurrence, 0);
    std::memcpy(line.data() + qslct_record::kRight, padded("-10", 30).data(), 30);
    line[qslct_record::kOperator] = 3;  // GT
    line[qslct_record::kOn] = '1';
    write(fd_qslct, line);

    write(fd_qsort, sort_field(1, "QTY", '-'));
    write(fd_qsort, sort_field(2, "AMOUNT", '+'));
  }

  std::vector<uint8_t> sort_field(uint32_t sequence, const char* field, char order) {
    const QueryKey key = query_key("TST", kQuery);
    std::vector<uint8_t> r(qsort_record::kSize, ' ');
    std::memcpy(r.data(), key.data(), key.size());
    put_u32(r.data(), qsort_record::kSequence, sequence);
    std::memcpy(r.data() + qsort_record::kFieldAppl, "TST", 3);
    std::memcpy(r.data() + qsort_record::kFieldName, padded(field, 22).data(), 22);
    put_u16(r.data(), qsort_record::kOccurrence, 1);
    r[68] = static_cast<uint8_t>(order);
    r[qsort_record::kBreakFlag] = '1';
    return r;
  }

  template <typename Describe>
  void write(Describe describe, const std::vector<uint8_t>& record) {
    SysFileDesc& d = query_files_.emplace_back();
    ASSERT_TRUE(describe(d.fd, KeyArray(d.keys), SegArray(d.segs), level_));
    if (!fm_open(d.fd, level_, 0, 15, 15))
      ASSERT_TRUE(fm_create(d.fd, level_, 0, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
    ASSERT_TRUE(write_from(d.fd.arb, record.data(), static_cast<uint16_t>(record.size()))) << d.fd.arb->status;
  }

  // ORDERS of the database made afresh with the records.
  arb* orders_with(const char* db, const std::vector<std::vector<uint8_t>>& records) {
    NativeDescription& d = descriptions_.emplace_back();
    EXPECT_TRUE(describe(d, db)) << d.fd.status;
    if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) {
      ADD_FAILURE() << db << ": " << d.fd.status << " " << last_system_error_text();
      return nullptr;
    }
    arb* a = d.fd.arb;
    for (const auto& r : records) {
      std::vector<uint8_t> copy = r;
      a->record = copy.data();
      a->buffer_size = a->record_length = static_cast<uint16_t>(copy.size());
      a->mode = 0;
      EXPECT_TRUE(fm_write(a)) << db << ": " << a->status;
    }
    return a;
  }

  // What the query's reader sees: "(L" a group of level L starts, ")L" it
  // ends, a record by its code; the status that ended the reading last.
  std::vector<std::string> read_query(arb* file) {
    std::array<uint8_t, kQueryScopeSize> bytes{};
    put_u32(bytes.data(), 0, level_);
    std::memcpy(bytes.data() + 4, "TST01", 5);
    std::memcpy(bytes.data() + 9, padded(kQuery, 30).data(), 30);
    bytes[40] = 1;  // group events wanted
    bytes[41] = 2;  // a query of its own for each file
    scb scope;
    scope.type = kScbQuery;
    scope.query_length = bytes.size();
    scope.query = bytes.data();
    AttachRequest request;
    request.scopes = &scope;
    arb* reader = fm_attach(file, &request, ctl.sys_level);
    if (!reader) return {"#attach " + std::to_string(file->status)};
    std::vector<uint8_t> buffer(record_length);
    reader->record = buffer.data();
    reader->buffer_size = record_length;
    std::vector<std::string> seen;
    reader->mode = arb_mode::kFirst;
    for (int guard = 0; guard < 100 && fm_rdnxt(reader); ++guard) {
      reader->mode = 0;
      const QueryEvent e = query_event(*reader, true);
      switch (e.kind) {
        case QueryEventKind::kGroupStart: seen.push_back("(" + std::to_string(e.level)); break;
        case QueryEventKind::kGroupEnd: seen.push_back(")" + std::to_string(e.level)); break;
        case QueryEventKind::kRecord:
          seen.push_back(std::string(reinterpret_cast<const char*>(buffer.data()) + at("ORDER CODE"), 2));
          break;
        default: break;
      }
    }
    seen.push_back("#" + std::to_string(reader->status));
    EXPECT_TRUE(fm_detach(reader));
    return seen;
  }

  std::deque<NativeDescription> descriptions_;  // a deque: open files point into them
  std::deque<SysFileDesc> query_files_;
  FileSystems saved_systems_;
  bool installed_ = false;
  uint32_t level_ = 0;
};

TEST_P(SqlQueryOrder, TheSameQueryGivesTheSameOrderOverTheTableAndTheNativeFile) {
  write_query_files();
  const std::vector<std::vector<uint8_t>> records = {
      order("A1", 5, -250, "20240101"),  order("B2", -3, 100, "20240102"), order("C3", 5, 999, "20240103"),
      order("D4", 0, -1000, "20240104"), order("E5", -3, -5, "20240105"), order("F6", 12, 0, "20240106")};
  arb* table = orders_with("DB1", records);
  arb* native = orders_with("DB2", records);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(native, nullptr);
  // QTY 12, 5, 5, -3, -3 (D4 at -10.00 is not above -10); within a QTY the
  // amounts ascending, -2.50 before 9.99 and -0.05 before 1.00.
  const std::vector<std::string> expected = {"(0", "(1", "(2", "F6", ")2", ")1", "(1", "(2", "A1", ")2",
                                             "(2", "C3", ")2", ")1", "(1", "(2", "E5", ")2", "(2", "B2",
                                             ")2", ")1", ")0", "#200360"};
  EXPECT_EQ(read_query(native), expected);
  EXPECT_EQ(read_query(table), expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlQueryOrder, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
