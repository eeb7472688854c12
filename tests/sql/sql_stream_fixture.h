// SQL files driven through the driver's vector the way the front drives
// them: a logical and a physical file block with their keys, the settings
// records that name the back end's data source, and access blocks with
// their streams. The file is the record-operation table's (32-byte records,
// key 0 = area + code descending, key 1 = grp with duplicates).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/system_records.h"
#include "files/driver_interface/file_blocks.h"
#include "sql/sql_table_fixture.h"
#include "support/record_op_table.h"

namespace vorn::test {

class SqlOpFile : public RecordOpFile {
 public:
  // Allocates and binds the file named name on the settings given.
  SqlOpFile(const std::string& name, uint8_t* directory, uint8_t* settings, const std::string& root);
  ~SqlOpFile() override;
  arb* new_stream() override;
  const fms_vector& vector() const override;
  SqlTable* table() const;
  bool allocated = false;

  lfb file;
  pfb physical;

 private:
  struct Stream {
    std::unique_ptr<sarb> owner;
    std::unique_ptr<STRM> strm;
    std::vector<uint8_t> buffer;
  };
  uint8_t lfn_[40];
  key_seg segs_[3];
  kdb keys_[2];
  std::vector<Stream> streams_;
};

class SqlStreamTest : public SqlTableTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A file of the table's layout, created (or found) and opened.
  SqlOpFile& open_file(const std::string& name = "OPTABLE");

  uint8_t settings_[kSysdflt.size];
  uint8_t directory_[kSysdir.size];
  std::vector<std::unique_ptr<SqlOpFile>> files_;
};

// The record-operation table's fields.
std::vector<SqlField> op_fields();

}  // namespace vorn::test
