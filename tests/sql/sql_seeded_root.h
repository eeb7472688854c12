// A data root seeded as a site seeds one whose application keeps a file on
// an SQL server (vornseed run on the installation's sources and the
// application's): the application's dictionary (compiled by the seed), the
// file's directory entry asking for the SQL driver (fms_code 4) with a
// settings name, and the settings record of that name whose "FMS Group"
// text names the back end's data source and login.
//
// Application TST 01, file ORDERS (its columns come from the dictionary's
// ELEMENT records, through the reader the engine installs):
//   ORDER CODE  alpha 6            key 0
//   QTY         signed binary 4    key 1, duplicates allowed
//   AMOUNT      packed 7.2
//   DUE         text date CCYYMMDD
// ORDERS of database DB1 is the SQL table; ORDERS of database DB2 is the
// same file kept natively (fms_code 1), for comparing the two.
//
// OPTABLE has the record-operation table's layout (support/record_op_table.h)
// and is described by hand: as an SQL table (DB1) its fields come from
// op_fields(); DB2 keeps it natively.
#pragma once

#include <string>
#include <vector>

#include "dictionary/file_descriptions.h"
#include "sql/sql_table_fixture.h"
#include "support/test_env.h"

namespace vorn::test {

class SqlSeededRoot : public SqlTableTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ORDERS of database db, described from its dictionary as the run-time
  // routines that create and open files by name describe it.
  bool describe(NativeDescription& d, const char* db = "DB1");
  // In a child process after fork: a fresh engine of its own on the same
  // data root (its own connections, descriptors and front).
  bool restart_engine_in_child();

  // An ORDERS record, and where a field of it lies (from the table's fields).
  std::vector<uint8_t> order(const char* code, int32_t qty, int64_t cents, const char* due) const;
  uint16_t at(const std::string& field) const;

  TempDataRoot root;
  std::string sources;  // the seed sources: the installation's, and the application's under "tst"
  std::vector<SqlField> columns;  // ORDERS' fields, as the SQL driver mapped them
  uint16_t record_length = 0;     // of ORDERS

 private:
  void source(const std::string& name, const std::string& text) const;
  void write_sources() const;
};

}  // namespace vorn::test
