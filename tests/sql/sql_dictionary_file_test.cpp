// An SQL file as an application describes it (sql/sql_seeded_root.h): the
// file is described from the dictionary, created, written, read and opened
// again through the file manager's front, its columns taken from the
// dictionary's ELEMENT records by the reader the engine installs.
#include <gtest/gtest.h>

#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_driver.h"
#include "sql/sql_seeded_root.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

using SqlDictionaryFile = SqlSeededRoot;

TEST_P(SqlDictionaryFile, IsCreatedWrittenAndReadFromItsDictionaryDescription) {
  NativeDescription d;
  ASSERT_TRUE(describe(d)) << d.fd.status;
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15))
      << d.fd.status << " " << last_system_error_text();
  arb* orders = d.fd.arb;
  ASSERT_NE(orders, nullptr);
  SqlTable* table = sb_table_of(orders->owner->current->file);
  ASSERT_NE(table, nullptr) << "the front did not select the SQL driver";
  const std::vector<SqlField>& mapped = table->fields;

  // The columns are the dictionary's fields, as compiled.
  struct Expected {
    const char* name;
    uint8_t type;
    uint16_t length;
  } expected[] = {{"ORDER CODE", kFieldAlpha, 6}, {"QTY", kFieldBinary, 4}, {"AMOUNT", kFieldPacked, 5}, {"DUE", 4, 8}};
  ASSERT_EQ(mapped.size(), std::size(expected));
  for (size_t i = 0; i < mapped.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(mapped[i].name.substr(0, mapped[i].name.find_last_not_of(' ') + 1), expected[i].name);
    EXPECT_EQ(mapped[i].data_type, expected[i].type);
    EXPECT_EQ(mapped[i].length, expected[i].length);
    EXPECT_EQ(mapped[i].count, 1);
  }
  EXPECT_EQ(mapped[2].digits, 7);
  EXPECT_EQ(mapped[2].decimals, 2);
  EXPECT_TRUE(mapped[1].is_signed);
  EXPECT_EQ(mapped[3].date_hi, 8);
  EXPECT_EQ(mapped[3].date_lo, 5);
  EXPECT_EQ(mapped[3].date_mask, "88770605");

  const auto first = order("B-2", -17, -1250, "20240229");
  const auto second = order("A-1", 40000, 99999999, "19991231");
  ASSERT_TRUE(write_bytes(orders, first)) << orders->status << " " << last_system_error_text();
  ASSERT_TRUE(write_bytes(orders, second)) << orders->status << " " << last_system_error_text();
  EXPECT_EQ(read_all(orders), (std::vector<std::vector<uint8_t>>{second, first}));
  ASSERT_TRUE(fm_close(orders, 0));

  // Opened again, the table's columns are mapped to the same fields.
  NativeDescription again;
  ASSERT_TRUE(describe(again));
  ASSERT_TRUE(fm_open(again.fd, ctl.sys_level, 0, 15, 15)) << again.fd.status << " " << last_system_error_text();
  std::vector<uint8_t> found;
  ASSERT_TRUE(read_key(again.fd.arb, {'B', '-', '2', ' ', ' ', ' '}, &found)) << again.fd.arb->status;
  EXPECT_EQ(found, first);
  EXPECT_EQ(read_all(again.fd.arb).size(), 2u);
  EXPECT_TRUE(fm_close(again.fd.arb, 0));
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlDictionaryFile, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
