// The file manager's front under test: a fresh engine with the front
// started on a test driver that stands for the native driver.
//
// The test driver keeps "disk" files as memory files of their own (one per
// physical name, at level 0, so that they outlive closes and levels like
// files on disk), refuses to open or scratch a file that was never created,
// honours "need not exist" (0x100), logs every slot it is called through and
// can be told to fail a slot with a status, always or for its next calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/core_hooks.h"
#include "core/design_records.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/memory/memory_file_driver.h"
#include "support/test_env.h"

namespace vorn::test {

struct DriverCall {
  std::string slot;
  std::string file;  // the logical file's name, trimmed; "/Struct" added for a STRUCT file
  uint16_t mode = 0;
};

struct TestDriver {
  std::vector<DriverCall> calls;
  std::map<std::string, uint32_t> fail;  // slot name -> status it fails with
  // slot name -> status and the number of calls that still fail with it
  // (without reaching the memory file: its position does not move)
  std::map<std::string, std::pair<uint32_t, int>> fail_next;
  uint16_t tag = 77;
  bool called(const std::string& slot, const std::string& file) const;
  void forget() { calls.clear(); }
};

extern TestDriver test_driver;
extern const fms_vector test_driver_vector;

// A description with its key arrays.
struct Description {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  Description() = default;
  Description(const Description& other) { *this = other; }
  Description& operator=(const Description& other);
};

// A keyed data file of application TST: 32-byte records, key 0 = bytes 0-3.
Description data_file(const std::string& name, const std::string& db = "DB1", uint8_t kind = kDiskFile);
// A memory work file of application TST, key 0 = bytes 0-3.
Description memory_file(const std::string& name, uint16_t record_length = 32);
// The STRUCT file of data_file(name).
Description struct_of(const std::string& name);
// A description built by one of the core's builders.
Description described(bool (*build)(fdb&, KeyArray, SegArray));
Description described(bool (*build)(fdb&));
Description design(bool (*build)(fdb&, KeyArray, SegArray, std::string_view, std::string_view),
                   const std::string& appl, const std::string& ver = "00");

// Record bytes of a given length, filled from a text.
std::vector<uint8_t> record_of(size_t length, const std::string& text = "");
// Every record of an open file in the order of key 0 (file order when keyless).
std::vector<std::vector<uint8_t>> read_all(arb* access, uint16_t buffer = 1100);
bool write_bytes(arb* access, std::vector<uint8_t> record);
bool read_key(arb* access, const std::vector<uint8_t>& key, std::vector<uint8_t>* out = nullptr);

// Starts a fresh engine whose file manager runs on the native driver in the
// data root given (false, with a test failure, when the start-up failed).
// The root must outlive the engine: the engine keeps its path.
bool start_file_manager_on_native_driver(const TempDataRoot& root);

class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a fresh engine whose file manager runs on the native driver in
  // the temporary data root (instead of the test driver).
  void start_on_native_driver();

  // Creates (or opens) a file at the system level, kept open, and writes
  // the records given.
  arb* make_file(Description d, const std::vector<std::vector<uint8_t>>& records, uint32_t options = 0x882);

  // System records.
  void put_sysdir(const std::string& db, const std::string& appl, const std::string& ver, const std::string& name,
                  uint16_t code = 1, std::optional<std::array<uint32_t, 2>> stamp = std::nullopt,
                  const std::string& flag = " ", const std::string& redirect = "   ",
                  const std::string& settings = "", uint32_t guard = 0);
  void put_appl(const std::string& appl, const std::string& ver, const std::string& settings = "");
  void put_database(const std::string& db, const std::string& code, const std::string& settings = "");
  void put_sysdflt(const std::string& name, uint16_t code, const std::string& flag);
  std::vector<uint8_t> sysdir_entry(const std::string& db, const std::string& appl, const std::string& ver,
                                    const std::string& name);

  // A dictionary for application TST: 0AD's FILE with the design files'
  // stamps, TST's FILE, INITIAL and ELEMENT with their directory entries,
  // the APPL record and the database DB1.
  void seed_dictionary();
  // Adds a data file to TST's dictionary (FILE record with these stamps,
  // one INITIAL and two ELEMENT records) and its directory entry in DB1.
  void add_dictionary_file(const std::string& name, std::array<uint32_t, 2> struct_stamp,
                           std::array<uint32_t, 2> compile_stamp = {0x11, 0x22});
  std::vector<uint8_t> file_record(const std::string& name, std::array<uint32_t, 2> struct_stamp,
                                   std::array<uint32_t, 2> compile_stamp) const;
  std::vector<uint8_t> element_record(const std::string& file, uint32_t number,
                                      std::array<uint32_t, 2> compile_stamp) const;
  std::vector<uint8_t> initial_record(const std::string& file, uint8_t kind, uint32_t piece,
                                      const std::vector<uint8_t>& data) const;

  TempDataRoot root;
  CapturedReports reports;
  arb* sysdir = nullptr;
  arb* appl = nullptr;
  arb* database = nullptr;
  arb* sysdflt = nullptr;
  arb* tst_file = nullptr;
  arb* tst_initial = nullptr;
  arb* tst_element = nullptr;
  arb* ad_file = nullptr;
};

// Walks the front's lists: how many blocks of each kind there are.
struct BlockCounts {
  size_t scopes = 0, groups = 0, physicals = 0, files = 0, slaves = 0, streams = 0;
  bool operator==(const BlockCounts&) const = default;
};
BlockCounts count_blocks();
// The scope block of a level, or null.
const FileScope* scope_of(uint32_t level);
size_t count_in(const ListAnchor& anchor, size_t link_offset);

}  // namespace vorn::test
