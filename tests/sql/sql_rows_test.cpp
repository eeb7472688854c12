// Rows of every field type through a real table on each back end: what is
// written reads back byte for byte, keys search in key order, NULL and the
// default record, values that must be refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/bytes.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_table_fixture.h"

namespace vorn::test {
namespace {


// Records that stress the conversions: a blank key part, quotes, bytes
// above 127, 2^31 and the top of an unsigned 4-byte field, negative and
// zero packed values, the extremes of a signed byte, NUL-free alpha.
std::vector<RecordValues> awkward_values() {
  std::vector<RecordValues> out;
  RecordValues v;
  out.push_back(v);
  v.code = "";  // a blank key field
  v.seq = -5;
  v.name = "O'Neil \"quoted\"";
  v.user = "\xE9t\xE9\xFF";
  v.order = 0x80000000u;
  v.amount_cents = -9999999;
  v.qty = -128;
  v.tags[1] = "";
  out.push_back(v);
  v.code = "B'2";
  v.seq = 32767;
  v.name = "x'); drop table t;--";  // a value is never SQL
  v.order = 0xFFFFFFFFu;
  v.amount_cents = 0;
  v.qty = 127;
  v.flag = '0';
  v.born[0] = 1901, v.born[1] = 1, v.born[2] = 1;
  v.at_time[0] = 0, v.at_time[1] = 0, v.at_time[2] = 0;
  out.push_back(v);
  v.code = "A1";
  v.seq = -32768;
  v.name = "Smith";  // a duplicate of key 1
  v.amount_cents = 999999999;
  out.push_back(v);
  return out;
}

bool key0_less(const Record& a, const Record& b) {
  const int c = std::memcmp(a.data(), b.data(), 6);
  if (c != 0) return c < 0;
  return static_cast<int16_t>(get_u16(a.data(), 6)) < static_cast<int16_t>(get_u16(b.data(), 6));
}

TEST_P(SqlTableTest, EveryFieldTypeReadsBackAsWritten) {
  auto table = make_table("every_type");
  uint32_t status = 0;
  ASSERT_TRUE(sb_create_table(*table, status)) << status << " " << last_system_error_text();
  ASSERT_EQ(status, 0u);
  std::vector<Record> written;
  for (const RecordValues& v : awkward_values()) {
    written.push_back(record(v));
    ASSERT_TRUE(sb_insert_row(*table, written.back().data(), status)) << status << " " << last_system_error_text();
  }
  std::sort(written.begin(), written.end(), key0_less);
  const std::vector<Record> read = rows(*table);
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], written[i]) << "row " << i;
  // The blank key part went as a blank, not NULL; the blank tag (not a key)
  // as NULL.
  EXPECT_EQ(count(*table, "\"code\" is null"), 0);
  EXPECT_EQ(count(*table, "\"tags_2\" is null"), 3);
  EXPECT_EQ(count(*table, "\"order\" = 4294967295"), 2);
}

TEST_P(SqlTableTest, KeySearchesFollowKeyOrder) {
  auto table = make_table("searches");
  uint32_t status = 0;
  ASSERT_TRUE(sb_create_table(*table, status)) << last_system_error_text();
  std::vector<Record> all;
  for (const char* code : {"A", "B", "C"})
    for (int16_t seq : {-2, 0, 3})
      for (int day : {1, 2}) {
        RecordValues v;
        v.code = code;
        v.seq = seq;
        v.born[2] = day;
        v.name = std::string("n") + code;
        v.stamp[5] = day;  // keeps key 2 unique with the others
        all.push_back(record(v));
        if (day == 2) all.back()[7] ^= 0;  // same key 0 for both days is not allowed: skip one
      }
  // Key 0 must be unique: keep one record per (code, seq).
  std::vector<Record> unique;
  for (const Record& r : all)
    if (std::none_of(unique.begin(), unique.end(), [&](const Record& u) { return std::memcmp(u.data(), r.data(), 8) == 0; }))
      unique.push_back(r);
  for (const Record& r : unique) ASSERT_TRUE(sb_insert_row(*table, r.data(), status)) << last_system_error_text();
  std::sort(unique.begin(), unique.end(), key0_less);

  RecordValues probe;
  probe.code = "B";
  probe.seq = 0;
  const Record p = record(probe);
  const std::vector<uint8_t> key = sb_key_of(*table, 0, p.data());
  struct Case {
    SqlKeyMatch match;
    uint16_t length;
    std::function<bool(const Record&)> wanted;
  };
  const std::vector<Case> cases = {
      {SqlKeyMatch::kEqual, 8, [&](const Record& r) { return !key0_less(r, p) && !key0_less(p, r); }},
      {SqlKeyMatch::kGreaterOrEqual, 8, [&](const Record& r) { return !key0_less(r, p); }},
      {SqlKeyMatch::kGreater, 8, [&](const Record& r) { return key0_less(p, r); }},
      // Only the first part given: every seq of B and after.
      {SqlKeyMatch::kGreaterOrEqual, 6, [&](const Record& r) { return std::memcmp(r.data(), p.data(), 6) >= 0; }},
      {SqlKeyMatch::kEqual, 6, [&](const Record& r) { return std::memcmp(r.data(), p.data(), 6) == 0; }},
  };
  for (const Case& c : cases) {
    std::vector<Record> expected;
    std::copy_if(unique.begin(), unique.end(), std::back_inserter(expected), c.wanted);
    const SqlKeySearch search{c.match, 0, key.data(), c.length};
    EXPECT_EQ(rows(*table, search), expected) << static_cast<int>(c.match) << " length " << c.length;
  }
  // Key 2 runs by date descending, then code and seq ascending.
  const std::vector<Record> by_date = rows(*table, SqlKeySearch{SqlKeyMatch::kAll, 2});
  ASSERT_EQ(by_date.size(), unique.size());
  for (size_t i = 1; i < by_date.size(); ++i) {
    const int c = std::memcmp(by_date[i - 1].data() + 56, by_date[i].data() + 56, 8);
    EXPECT_TRUE(c > 0 || (c == 0 && key0_less(by_date[i - 1], by_date[i]))) << i;
  }
}

TEST_P(SqlTableTest, RewriteAndDeleteTheRowOfAKey) {
  auto table = make_table("changes");
  uint32_t status = 0;
  ASSERT_TRUE(sb_create_table(*table, status)) << last_system_error_text();
  RecordValues a, b;
  b.code = "B";
  Record ra = record(a), rb = record(b);
  ASSERT_TRUE(sb_insert_row(*table, ra.data(), status));
  ASSERT_TRUE(sb_insert_row(*table, rb.data(), status));
  // A second row with the same primary key is refused by the unique index,
  // with the status a native file gives.
  EXPECT_FALSE(sb_insert_row(*table, ra.data(), status));
  EXPECT_EQ(status, 200170u);

  a.name = "Jones";
  a.order = 0x90000000u;
  a.amount_cents = -1;
  const Record changed = record(a);
  const std::vector<uint8_t> key = sb_key_of(*table, 0, ra.data());
  int64_t changed_rows = 0;
  ASSERT_TRUE(sb_update_row(*table, changed.data(), {SqlKeyMatch::kEqual, 0, key.data(), 0}, changed_rows, status))
      << last_system_error_text();
  EXPECT_EQ(changed_rows, 1);
  EXPECT_EQ(rows(*table), (std::vector<Record>{changed, rb}));

  int64_t deleted = 0;
  ASSERT_TRUE(sb_delete_row(*table, {SqlKeyMatch::kEqual, 0, key.data(), 0}, deleted, status));
  EXPECT_EQ(deleted, 1);
  ASSERT_TRUE(sb_delete_row(*table, {SqlKeyMatch::kEqual, 0, key.data(), 0}, deleted, status));
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(rows(*table), std::vector<Record>{rb});
}

// A field equal to the default record goes as NULL unless it is part of a
// key, and NULL reads back as the default record's bytes.
TEST_P(SqlTableTest, DefaultValuesTravelAsNullAndComeBack) {
  auto table = make_table("defaults");
  RecordValues d;
  d.code = "";
  d.name = "default name";
  d.user = "nobody";
  const Record default_record = record(d);
  table->default_record = default_record.data();
  uint32_t status = 0;
  ASSERT_TRUE(sb_create_table(*table, status)) << last_system_error_text();
  ASSERT_TRUE(sb_insert_row(*table, default_record.data(), status)) << last_system_error_text();
  EXPECT_EQ(count(*table, "\"user\" is null and \"amount\" is null and \"stamp\" is null"), 1);
  // Every key column (name is key 1's) keeps its value.
  EXPECT_EQ(count(*table, "\"code\" is null or \"seq\" is null or \"name\" is null or \"born\" is null"), 0);
  EXPECT_EQ(rows(*table), std::vector<Record>{default_record});
}

TEST_P(SqlTableTest, ValuesThatAreNotTheirFieldsKindAreRefused) {
  auto table = make_table("refusals");
  uint32_t status = 0;
  ASSERT_TRUE(sb_create_table(*table, status)) << last_system_error_text();
  Record bad_packed = record(RecordValues{});
  bad_packed[41] = 0xA1;  // a digit nibble above 9
  EXPECT_FALSE(sb_insert_row(*table, bad_packed.data(), status));
  EXPECT_EQ(status, 200650u);
  EXPECT_NE(last_system_error_text().find("amount"), std::string::npos) << last_system_error_text();
  Record bad_sign = record(RecordValues{});
  bad_sign[44] = 0x55;  // no sign nibble
  EXPECT_FALSE(sb_insert_row(*table, bad_sign.data(), status));
  Record with_nul = record(RecordValues{});
  with_nul[10] = 0;
  EXPECT_FALSE(sb_insert_row(*table, with_nul.data(), status));
  EXPECT_NE(last_system_error_text().find("NUL"), std::string::npos);
  EXPECT_TRUE(rows(*table).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlTableTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// A table another program made, with a timestamp column: the field of date
// and time it maps to gets the whole value both ways.
class SqlForeignTableTest : public SqlTableTest {};

TEST_P(SqlForeignTableTest, ATimestampColumnGetsItsValue) {
  SqlTable table;
  table.table_name = table.select_name = "stamped";
  table.login = SqlLogin{backend->dsn(), backend->user(), backend->password()};
  table.source = sb_data_source(table.login);
  {
    SqlStatement* statement = nullptr;
    ASSERT_TRUE(sb_need_stmt(statement, table.source, __LINE__)) << last_system_error_text();
    ASSERT_TRUE(sb_exec(statement, "create table \"stamped\" (\"k\" varchar(4), \"stamp\" timestamp)"));
    sb_free_stmt(statement, __LINE__);
  }
  SqlField key;
  key.name = "K";
  key.length = 4;
  table.fields = {key, fields[11]};  // the binary date and time of the fixture
  table.fields[1].offset = 4;
  table.record_length = static_cast<uint16_t>(4 + fields[11].length);
  table.keys = {SqlKey{true, {{0, 4, false}}}};
  uint32_t status = 0;
  ASSERT_TRUE(sb_map_fields(table, status)) << last_system_error_text();
  ASSERT_EQ(table.field_map.size(), 2u);
  EXPECT_EQ(table.field_map[1].sql_type, odbc::kSqlTimestamp);
  RecordValues v;
  const Record full = record(v);
  Record row(table.record_length);
  std::memcpy(row.data(), "k1  ", 4);
  std::memcpy(row.data() + 4, full.data() + fields[11].offset, fields[11].length);
  ASSERT_TRUE(sb_insert_row(table, row.data(), status)) << last_system_error_text();
  EXPECT_EQ(count(table, "\"stamp\" is null"), 0);
  SqlStatement* cursor = nullptr;
  ASSERT_TRUE(sb_need_stmt(cursor, table.source, __LINE__));
  ASSERT_TRUE(sb_select(table, cursor, {}, false, status)) << last_system_error_text();
  Record back(table.record_length, 0xEE);
  ASSERT_TRUE(sb_fetch_row(table, cursor, back.data(), status)) << last_system_error_text();
  EXPECT_EQ(back, row);
  sb_free_stmt(cursor, __LINE__);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlForeignTableTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
