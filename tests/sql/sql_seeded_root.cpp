#include "sql/sql_seeded_root.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "dictionary/file_compile.h"
#include "dictionary/record_fields.h"
#include "files/front/driver_selection.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/file_manager.h"
#include "sql/sql_driver.h"
#include "sql/sql_stream_fixture.h"
#include "support/fork_child.h"
#include "support/program_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {

namespace {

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
key_kind = 1
key_no = 1
dups = 1

name = AMOUNT
ref_name = MONEY
elem_no = 3

name = DUE
ref_name = DAY
elem_no = 4
)";

// The columns of OPTABLE are the record-operation table's fields; every
// other file's come from its dictionary, as in the engine.
bool fields_of_file(const lfb* file, std::vector<SqlField>& out) {
  if (file && file->lfn && std::memcmp(file->lfn + 13, "OPTABLE ", 8) == 0) {
    out = op_fields();
    return true;
  }
  return dd_record_fields(file, out);
}

// The LFN record of ORDERS, as the front would hand it to the reader.
std::vector<uint8_t> orders_lfn() {
  std::vector<uint8_t> lfn(kLfnRecord.size, ' ');
  put_u32(lfn.data(), 0, 0);
  put_u32(lfn.data(), 4, 0);
  std::memcpy(lfn.data() + 8, "TST01ORDERS  DB1", 16);
  lfn[29] = kDirData;
  return lfn;
}

}  // namespace

void SqlSeededRoot::SetUp() {
  SqlTableTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  // As a site does it: the installation's sources and the application's
  // side by side, seeded into the data root by vornseed.
  sources = backend->directory() + "/sources";
  std::filesystem::copy(std::string(VORN_SOURCE_DIR) + "/data", sources, std::filesystem::copy_options::recursive);
  write_sources();
  const ProgramRun seeded = run_program(VORNSEED_BINARY, "--data '" + sources + "' '" + root.path() + "'");
  ASSERT_EQ(seeded.status, 0) << seeded.out << seeded.err;
  // The engine on that root, with its own wiring of the SQL driver.
  file_systems.sql = DriverStart{sb_init, &sb_vector};
  sql_field_source.read = fields_of_file;
  std::string error;
  ASSERT_TRUE(seed::start_engine_on(root.path(), error)) << error;
  std::vector<uint8_t> lfn = orders_lfn();
  lfb orders;
  orders.lfn = lfn.data();
  ASSERT_TRUE(dd_record_fields(&orders, columns)) << "ORDERS has no fields in its dictionary";
  NativeDescription d;
  ASSERT_TRUE(describe(d)) << d.fd.status;
  record_length = d.fd.rec_len;
}

void SqlSeededRoot::TearDown() {
  fm_clr_scope(ctl.sys_level);
  sql_field_source.read = nullptr;
  file_systems = default_file_systems();
  SqlTableTest::TearDown();
}

void SqlSeededRoot::source(const std::string& name, const std::string& text) const {
  std::ofstream(sources + "/tst/" + name) << text;
}

void SqlSeededRoot::write_sources() const {
  std::filesystem::create_directories(sources + "/tst");
  source("domains.rec", kDomains);
  source("records.rec", kRecords);
  source("fields.rec", kFields);
  source("database.rec", "file = DATABASE\n\ndb = DB1\n\ndb = DB2\n");
  source("appl.rec", "file = APPL\n\nappl = TST\nver = 01\ndict_stamp = 0xFFFFFFFF 0xFFFFFFFF\n");
  // The files' entries: in database DB1 ORDERS and OPTABLE ask for the SQL
  // driver (code 4) with the settings that name the back end's data source;
  // in DB2 they are native files (code 1).
  // The application's design files have their entries as an installed
  // application's do, with the structure stamps of the design dictionary.
  std::string sysdir = "file = SYSDIR\n\ndb = DB1\nappl = TST\nname = ORDERS\nfms_code = 4\n"
                       "settings_name = ORDERS SQL\n"
                       "\ndb = DB1\nappl = TST\nname = OPTABLE\nfms_code = 4\nsettings_name = ORDERS SQL\n"
                       "\ndb = DB2\nappl = TST\nname = ORDERS\nfms_code = 1\n"
                       "\ndb = DB2\nappl = TST\nname = OPTABLE\nfms_code = 1\n";
  for (const char* design : {"FILE    ", "INITIAL ", "ELEMENT "})
    sysdir += std::string("\nappl = TST\nver = 01\nname = \"") + design + "\"\nfms_code = 1\nstruct_stamp = 0 " +
              std::to_string(fixed_structure_stamp(reinterpret_cast<const uint8_t*>(design))) + "\n";
  source("sysdir.rec", sysdir);
  source("sysdflt.rec", "file = SYSDFLT\n\nsettings_name = ORDERS SQL\nfms_code = 4\nfms_group = \"" +
                            fms_group_text(*backend) + "\"\n");
}

bool SqlSeededRoot::describe(NativeDescription& d, const char* db) {
  uint8_t id[kFdbIdentitySize];
  std::memset(id, ' ', sizeof id);
  put_u32(id, 0, 0);
  std::memcpy(id + 4, "TST01ORDERS  ", 13);
  std::memcpy(id + 17, db, 3);
  id[25] = kDirData;
  return bld_native_fdb(&d, std::span<const uint8_t, kFdbIdentitySize>(id), kFromDictionary, nullptr, nullptr);
}

bool SqlSeededRoot::restart_engine_in_child() {
  sb_forget_after_fork();
  reset_descriptor_cache();
  fresh_engine();
  std::string error;
  return seed::start_engine_on(root.path(), error);
}

std::vector<uint8_t> SqlSeededRoot::order(const char* code, int32_t qty, int64_t cents, const char* due) const {
  std::vector<uint8_t> r(record_length, ' ');
  std::memcpy(r.data() + at("ORDER CODE"), code, std::strlen(code));
  put_u32(r.data(), at("QTY"), static_cast<uint32_t>(qty));
  pd_from_int128(r.data() + at("AMOUNT"), 5, cents);
  std::memcpy(r.data() + at("DUE"), due, 8);
  return r;
}

uint16_t SqlSeededRoot::at(const std::string& name) const {
  for (const SqlField& f : columns)
    if (f.name.rfind(name, 0) == 0) return f.offset;
  ADD_FAILURE() << "no field " << name;
  return 0;
}

}  // namespace vorn::test
