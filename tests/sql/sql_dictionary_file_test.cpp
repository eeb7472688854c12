// An SQL file as an application describes it: a data root seeded with the
// application's dictionary (compiled by the seed), the file's directory
// entry asking for the SQL driver and the settings record naming the data
// source; the file is described from the dictionary, created, written, read
// and opened again through the file manager's front, its columns taken
// from the dictionary's ELEMENT records by the reader the engine installs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "dictionary/file_compile.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/record_fields.h"
#include "files/driver_selection.h"
#include "files/file_manager.h"
#include "files/file_status.h"
#include "files/sys_error_text.h"
#include "sql/sql_driver.h"
#include "sql/sql_table_fixture.h"
#include "support/front_fixture.h"
#include "support/test_env.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {
namespace {

// Application TST 01: file ORDERS with an alpha key, a signed binary
// quantity, a packed amount of 7.2 and a text date.
const char* kDomains = R"(file = DOMAIN
appl = TST
ver = 01
default.key_byte = 0
default.low_op = 255
default.high_op = 255
default.alpha_flag = 1
default.blank_handling = 0
default.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF

name = CODE
category = 4
storage_kind = 1
length = 6

name = COUNT
category = 1
storage_kind = 1
edit_mask = -99999

name = MONEY
category = 1
storage_kind = 2
edit_mask = -9999999.99

name = DAY
category = 2
storage_kind = 3
edit_mask = 88770605
)";

const char* kRecords = R"(file = RECORD
appl = TST
ver = 01
default.storage_kind = 1
default.own_control_class = 0
default.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF
default.struct_stamp = 0xFFFFFFFF 0xFFFFFFFF

name = ORDERS
org = 3
)";

const char* kFields = R"(file = FIELD
appl = TST
ver = 01
default.key_kind = 255
default.key_no = 255
default.low_op = 255
default.high_op = 255
default.domain_key = 0
default.elem_class = 1
default.file_name = ORDERS
default.compile_stamp = 0xFFFFFFFF 0xFFFFFFFF

name = ORDER CODE
ref_name = CODE
elem_no = 1
key_kind = 0
dups = 0

name = QTY
ref_name = COUNT
elem_no = 2

name = AMOUNT
ref_name = MONEY
elem_no = 3

name = DUE
ref_name = DAY
elem_no = 4
)";

class SqlDictionaryFile : public SqlTableTest {
 protected:
  void SetUp() override {
    SqlTableTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The engine's own wiring of the SQL driver and its field source.
    file_systems.sql = DriverStart{sb_init, &sb_vector};
    sql_field_source.read = dd_record_fields;
    write_sources();
    std::string error;
    std::unique_ptr<seed::SeedSink> sink = seed::open_data_root_sink(root.path(), error);
    ASSERT_TRUE(sink) << error;
    // The installation's own sources (the design dictionary among them),
    // then the application's.
    std::vector<seed::SeedError> found;
    std::vector<std::string> sources = seed::find_sources(std::string(VORN_SOURCE_DIR) + "/data", found);
    for (const std::string& s : seed::find_sources(data, found)) sources.push_back(s);
    const seed::SeedReport report = seed::seed_sources(sources, *sink);
    std::string errors;
    for (const seed::SeedError& e : report.errors) errors += e.text() + "\n";
    ASSERT_TRUE(report.ok()) << errors;
    ASSERT_TRUE(sink->finish(error)) << error;
  }
  void TearDown() override {
    fm_clr_scope(ctl.sys_level);
    sql_field_source.read = nullptr;
    file_systems = default_file_systems();
    SqlTableTest::TearDown();
  }

  void source(const std::string& name, const std::string& text) { std::ofstream(data + "/" + name) << text; }
  void write_sources() {
    std::filesystem::create_directories(data);
    source("domains.rec", kDomains);
    source("records.rec", kRecords);
    source("fields.rec", kFields);
    source("database.rec", "file = DATABASE\n\ndb = DB1\n");
    source("appl.rec", "file = APPL\n\nappl = TST\nver = 01\ndict_stamp = 0xFFFFFFFF 0xFFFFFFFF\n");
    // The file's entry in database DB1 asks for the SQL driver (code 4)
    // with the settings that name the back end's data source.
    // The application's design files have their entries as an installed
    // application's do, with the structure stamps of the design dictionary.
    std::string sysdir = "file = SYSDIR\n\ndb = DB1\nappl = TST\nname = ORDERS\nfms_code = 4\n"
                         "settings_name = ORDERS SQL\nstruct_stamp = 0xFFFFFFFF 0xFFFFFFFF\n";
    for (const char* design : {"FILE    ", "INITIAL ", "ELEMENT "})
      sysdir += std::string("\nappl = TST\nver = 01\nname = \"") + design + "\"\nfms_code = 1\nstruct_stamp = 0 " +
                std::to_string(fixed_structure_stamp(reinterpret_cast<const uint8_t*>(design))) + "\n";
    source("sysdir.rec", sysdir);
    source("sysdflt.rec", "file = SYSDFLT\n\nsettings_name = ORDERS SQL\nfms_code = 4\nfms_group = \"" +
                              fms_group_text(*backend) + "\"\n");
  }

  // The file's description from its dictionary, as the run-time routines
  // that create and open files by name build it.
  bool describe(NativeDescription& d) {
    uint8_t id[kFdbIdentitySize];
    std::memset(id, ' ', sizeof id);
    put_u32(id, 0, 0);
    std::memcpy(id + 4, "TST01ORDERS  DB1", 16);
    id[25] = kDirData;
    return bld_native_fdb(&d, std::span<const uint8_t, kFdbIdentitySize>(id), kFromDictionary, nullptr, nullptr);
  }

  std::vector<uint8_t> order(const char* code, int32_t qty, int64_t cents, const char* due) const {
    std::vector<uint8_t> r(record_length, ' ');
    std::memcpy(r.data() + at("ORDER CODE"), code, std::strlen(code));
    put_u32(r.data(), at("QTY"), static_cast<uint32_t>(qty));
    pd_from_int128(r.data() + at("AMOUNT"), 5, cents);
    std::memcpy(r.data() + at("DUE"), due, 8);
    return r;
  }
  uint16_t at(const std::string& name) const {
    for (const SqlField& f : columns)
      if (f.name.rfind(name, 0) == 0) return f.offset;
    ADD_FAILURE() << "no field " << name;
    return 0;
  }

  TempDataRoot root;
  const std::string data = root.path() + "/data";
  std::vector<SqlField> columns;  // the table's fields
  uint16_t record_length = 0;
};

TEST_P(SqlDictionaryFile, IsCreatedWrittenAndReadFromItsDictionaryDescription) {
  NativeDescription d;
  ASSERT_TRUE(describe(d)) << d.fd.status;
  record_length = d.fd.rec_len;
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15))
      << d.fd.status << " " << last_system_error_text();
  arb* orders = d.fd.arb;
  ASSERT_NE(orders, nullptr);
  SqlTable* table = sb_table_of(orders->owner->current->file);
  ASSERT_NE(table, nullptr) << "the front did not select the SQL driver";
  columns = table->fields;

  // The columns are the dictionary's fields, as compiled.
  struct Expected {
    const char* name;
    uint8_t type;
    uint16_t length;
  } expected[] = {{"ORDER CODE", kFieldAlpha, 6}, {"QTY", kFieldBinary, 4}, {"AMOUNT", kFieldPacked, 5}, {"DUE", 4, 8}};
  ASSERT_EQ(columns.size(), std::size(expected));
  for (size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(columns[i].name.substr(0, columns[i].name.find_last_not_of(' ') + 1), expected[i].name);
    EXPECT_EQ(columns[i].data_type, expected[i].type);
    EXPECT_EQ(columns[i].length, expected[i].length);
    EXPECT_EQ(columns[i].count, 1);
  }
  EXPECT_EQ(columns[2].digits, 7);
  EXPECT_EQ(columns[2].decimals, 2);
  EXPECT_TRUE(columns[1].is_signed);
  EXPECT_EQ(columns[3].date_hi, 8);
  EXPECT_EQ(columns[3].date_lo, 5);
  EXPECT_EQ(columns[3].date_mask, "88770605");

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
