/*
 * Gives each parameterized SQL test an engine, a back end and a field list, and builds tables,
 * record images and row lists from them. SetUp lays the fields end to end; make_table, record and
 * rows rely on the offsets and record length it leaves behind. A table without a data source gets
 * one on its first call of rows or count.
 */
#include "sql/sql_table_fixture.h"

#include "conversions/date_stored_forms.h"
#include "conversions/date_test_support.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_driver.h"
#include "support/test_env.h"

namespace vorn::test {

namespace {

SqlField field(const char* name, uint8_t type, uint16_t length, uint16_t count = 1) {
  SqlField f;
  f.name = name;
  f.data_type = type;
  f.length = length;
  f.count = count;
  return f;
}

// The length comes from compiling the mask for this type, so it follows any change of either.
SqlField date_field(const char* name, uint8_t type, const char* mask, int hi, int lo) {
  CompiledField compiled(mask, type, hi, lo);
  SqlField f = field(name, type, static_cast<uint16_t>(compiled.length));
  f.date_mask = mask;
  f.date_hi = static_cast<uint8_t>(hi);
  f.date_lo = static_cast<uint8_t>(lo);
  return f;
}

// The compiled descriptor points at the record's own bytes, so the conversion stores into the
// record. A failed ASSERT_TRUE leaves only this helper; record carries on with the next field.
void put_date(uint8_t* at, const SqlField& f, Date8 date) {
  CompiledField compiled(f.date_mask, f.data_type, f.date_hi, f.date_lo);
  compiled.point_at(at, f.length);
  set_date(&compiled.desc, date);
  ASSERT_TRUE(cv_ston_date(&compiled.desc)) << f.name;
}

// Longer text is cut and shorter text is padded: "A1" in six bytes is followed by four blanks.
void put_text(uint8_t* at, const std::string& text, size_t length) {
  std::memset(at, ' ', length);
  std::memcpy(at, text.data(), std::min(text.size(), length));
}

}  // namespace

void SqlTableTest::SetUp() {
  fresh_engine();
  std::string why;
  backend = make_sql_backend(GetParam(), why);
  if (!backend) {
    // A reason starting with "FAIL: " fails the test, others skip it. Both macros return from
    // SetUp, so nothing below runs without a back end.
    if (why.rfind("FAIL: ", 0) == 0) FAIL() << why;
    GTEST_SKIP() << why;
  }
  unsetenv("VORN_ODBC_LIB");
  sb_init();
  uint32_t status = 0;
  ASSERT_TRUE(sb_load_odbc(status)) << last_system_error_text();
  uint16_t at = 0;
  auto add = [&](SqlField f) {
    // Offsets follow from the order of the add calls: TAGS starts at 47 and takes 3 * 3 bytes, so
    // BORN starts at 56.
    f.offset = at;
    at = static_cast<uint16_t>(at + f.length * f.count);
    fields.push_back(f);
  };
  add(field("CODE", kFieldAlpha, 6));
  SqlField seq = field("SEQ", kFieldBinary, 2);
  add(seq);
  add(field("NAME", kFieldAlpha, 20));
  add(field("USER", kFieldAlpha, 8));
  SqlField order = field("ORDER", kFieldBinary, 4);
  order.is_signed = false;
  add(order);
  SqlField amount = field("AMOUNT", kFieldPacked, 5);
  amount.digits = 7;
  amount.decimals = 2;
  add(amount);
  add(field("FLAG", kFieldLogic, 1));
  add(field("QTY", kFieldBinary, 1));
  add(field("TAGS", kFieldAlpha, 3, 3));
  add(date_field("BORN", 4, "08070605", 8, 5));
  add(date_field("AT TIME", 10, "040302", 4, 2));
  add(date_field("STAMP", 7, "08070605040302", 8, 2));
  record_length_ = at;
}

void SqlTableTest::TearDown() {
  // The driver shuts down while the back end still exists. GoogleTest calls TearDown even after
  // SetUp failed or skipped.
  sb_shutdown();
  backend.reset();
}

std::unique_ptr<SqlTable> SqlTableTest::make_table(const std::string& name) {
  auto table = std::make_unique<SqlTable>();
  table->table_name = table->select_name = name;
  table->login = SqlLogin{backend->dsn(), backend->user(), backend->password()};
  table->fields = fields;
  table->record_length = record_length_;
  // Key parts are byte offsets and lengths, so they must agree with SetUp's layout: {56, 8, true}
  // is BORN, descending.
  table->keys = {SqlKey{true, {{0, 6, false}, {6, 2, false}}},
                 SqlKey{false, {{8, 20, false}}},
                 SqlKey{true, {{56, 8, true}, {0, 6, false}, {6, 2, false}}}};
  table->primary_key_length = 8;
  return table;
}

std::vector<uint8_t> SqlTableTest::record(const RecordValues& v) const {
  std::vector<uint8_t> r(record_length_, 0);
  put_text(&r[0], v.code, 6);
  put_u16(r.data(), 6, static_cast<uint16_t>(v.seq));
  put_text(&r[8], v.name, 20);
  put_text(&r[28], v.user, 8);
  put_u32(r.data(), 36, v.order);
  pd_from_int128(&r[40], 5, v.amount_cents);
  r[45] = static_cast<uint8_t>(v.flag);
  r[46] = static_cast<uint8_t>(v.qty);
  for (int k = 0; k < 3; ++k) put_text(&r[47 + 3 * k], v.tags[k], 3);
  // Date fields take their offsets from fields; the literal offsets above must follow SetUp by
  // hand. The year is split, 2024 into 20 and 24.
  put_date(&r[fields[9].offset], fields[9], date8(v.born[0] / 100, v.born[0] % 100, v.born[1], v.born[2]));
  put_date(&r[fields[10].offset], fields[10], date8(-1, -1, -1, -1, v.at_time[0], v.at_time[1], v.at_time[2]));
  put_date(&r[fields[11].offset], fields[11],
           date8(v.stamp[0] / 100, v.stamp[0] % 100, v.stamp[1], v.stamp[2], v.stamp[3], v.stamp[4], v.stamp[5]));
  return r;
}

std::vector<std::vector<uint8_t>> SqlTableTest::rows(SqlTable& table, const SqlKeySearch& search, bool ordered) {
  std::vector<std::vector<uint8_t>> out;
  SqlStatement* statement = nullptr;
  if (!table.source) table.source = sb_data_source(table.login);
  EXPECT_TRUE(sb_need_stmt(statement, table.source, __LINE__));
  if (!statement) return out;
  uint32_t status = 0;
  EXPECT_TRUE(sb_select(table, statement, search, ordered, status)) << status << " " << last_system_error_text();
  std::vector<uint8_t> r(record_length_, 0xEE);
  while (sb_fetch_row(table, statement, r.data(), status)) out.push_back(r);
  // The loop also ends when a fetch fails; only the end of the rows gives 200360, so an error
  // cannot pass for a short table.
  EXPECT_EQ(status, 200360u) << last_system_error_text();
  sb_free_stmt(statement, __LINE__);
  return out;
}

int64_t SqlTableTest::count(SqlTable& table, const std::string& where) {
  SqlStatement* statement = nullptr;
  if (!table.source) table.source = sb_data_source(table.login);
  EXPECT_TRUE(sb_need_stmt(statement, table.source, __LINE__));
  char text[32] = {};
  int64_t length = 0;
  EXPECT_TRUE(sb_exec(statement, "select count(*) from " + sql_quote(table.table_name) + " where " + where));
  odbc::bind_col(statement->handle, 1, odbc::kCChar, text, sizeof text, &length);
  EXPECT_TRUE(sb_fetch(statement));
  sb_free_stmt(statement, __LINE__);
  return std::atoll(text);
}

}  // namespace vorn::test
