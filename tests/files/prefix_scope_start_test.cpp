// An access block scoped to the records whose key begins with a prefix, as
// the process build reads the design records of one process: a start
// without a key, and the reads that follow it, stay inside the prefix, on a
// native file and on a memory file alike, also when no record has the
// prefix and when the prefix's records end the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "support/design_builders.h"

namespace vorn::test {
namespace {

constexpr uint8_t kInput = 2, kReport = 3, kQuery = 5;

// The same records in a memory file of another application (one name
// cannot stand for a disk and a memory file at once).
bool memory_processes(fdb& fd, KeyArray keys, SegArray segs) {
  if (!fd_process(fd, keys, segs, "TSM", "01")) return false;
  fd.kind = kMemoryFile;
  return true;
}

class PrefixScopeStart : public DesignRootTest {
 protected:
  static std::vector<LayoutRecord> processes() {
    return {design_process(kInput, "ALPHA"), design_process(kInput, "BETA"), design_process(kInput, "BETB"),
            design_process(kReport, "ALPHA"), design_process(kQuery, "ZED")};
  }
  // The PROCESS design file on disk, opened as the build opens it.
  arb* native_file() {
    EXPECT_TRUE(write_design_file("TST", "01", fd_process, processes()));
    EXPECT_TRUE(fd_process(disk.fd, KeyArray(disk.keys), SegArray(disk.segs), "TST", "01"));
    EXPECT_TRUE(fm_open(disk.fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) << disk.fd.status;
    return disk.fd.arb;
  }
  arb* memory_file() {
    EXPECT_TRUE(fill_work_file(memory, memory_processes, ctl.sys_level, processes()));
    return memory.access;
  }

  // Type and name of every record read after a start without a key on an
  // access block scoped to the prefix of key 0 ("2BE" for type 2, "BE").
  static std::vector<std::string> read_in_scope(arb* file, const std::string& prefix) {
    std::vector<uint8_t> low(prefix.begin(), prefix.end());
    low[0] = static_cast<uint8_t>(low[0] - '0');
    arb* scoped = fm_attach_prefix(file, 0, low.data(), static_cast<uint16_t>(low.size()), ctl.sys_level);
    if (!scoped) return {"attach failed"};
    std::vector<std::string> out;
    std::vector<uint8_t> record(kProcess.size);
    uint16_t length = 0;
    // Twice: a second start after the end of the scope must do the same.
    for (int pass = 0; pass < 2 && out.size() < 20; ++pass) {
      if (!start_at(scoped, 0, nullptr, 0)) {
        out.push_back("start failed " + std::to_string(scoped->status));
        continue;
      }
      while (out.size() < 20 && read_next_into(scoped, record.data(), static_cast<uint16_t>(record.size()), &length)) {
        std::string name(reinterpret_cast<const char*>(record.data()) + 1, 30);
        name.erase(name.find_last_not_of(' ') + 1);
        out.push_back(std::to_string(record[0]) + name);
      }
      if (scoped->status != kFmNotFound) out.push_back("ended with " + std::to_string(scoped->status));
      out.push_back("|");
    }
    EXPECT_TRUE(fm_detach(scoped));
    return out;
  }

  SysFileDesc disk{};
  OpenWorkFile memory;
};

TEST_F(PrefixScopeStart, ReadsAfterAStartWithoutAKeyStayInsideThePrefix) {
  struct Case {
    std::string prefix;
    std::vector<std::string> names;  // each pass's records, then "|"
  } cases[] = {
      {"2", {"2ALPHA", "2BETA", "2BETB", "|", "2ALPHA", "2BETA", "2BETB", "|"}},
      {"2BETA" + std::string(26, ' '), {"2BETA", "|", "2BETA", "|"}},
      {"3", {"3ALPHA", "|", "3ALPHA", "|"}},
      {"5", {"5ZED", "|", "5ZED", "|"}},  // the last records of the file
      {"4", {"|", "|"}},                  // between two types
      {"1", {"|", "|"}},                  // below every record
      {"9", {"|", "|"}},                  // above every record
      {"2C", {"|", "|"}},                 // between records, inside the name
      // A prefix that ends inside a key field is a leading part of that
      // field too.
      {"2BE", {"2BETA", "2BETB", "|", "2BETA", "2BETB", "|"}},
      {"2BETC", {"|", "|"}},
  };
  for (const bool native : {true, false}) {
    SCOPED_TRACE(native ? "native file" : "memory file");
    arb* file = native ? native_file() : memory_file();
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) EXPECT_EQ(read_in_scope(file, c.prefix), c.names) << "prefix " << c.prefix;
  }
}

// A read of an equal key given shorter than the key is a read of its leading
// part: the first record in key order whose key begins with it, also when
// the value ends inside a key field, on a native file as on a memory file.
// A part beyond every key is the end of a memory file (200360); the native
// driver reports every miss of an equal read as "not found".
TEST_F(PrefixScopeStart, AnEqualReadOfALeadingPartFindsTheFirstRecordThatBeginsWithIt) {
  struct Case {
    std::string key;     // type digit, then the start of the name
    std::string result;  // type and name read, or "#status"; "#end" past every key
  } cases[] = {
      {"2", "2ALPHA"},      {"2BE", "2BETA"},  {"2BETB", "2BETB"}, {"2BETA" + std::string(26, ' '), "2BETA"},
      {"2BETC", "#200450"}, {"2C", "#200450"}, {"3AL", "3ALPHA"},  {"5Z", "5ZED"},
      {"5ZEE", "#end"},     {"4", "#200450"},  {"1Z", "#200450"},  {"9", "#end"},
  };
  for (const bool native : {true, false}) {
    SCOPED_TRACE(native ? "native file" : "memory file");
    arb* file = native ? native_file() : memory_file();
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) {
      std::vector<uint8_t> key(c.key.begin(), c.key.end());
      key[0] = static_cast<uint8_t>(key[0] - '0');
      std::vector<uint8_t> record(kProcess.size);
      std::string got;
      if (read_by_key(file, 0, key.data(), static_cast<uint16_t>(key.size()), record.data(),
                      static_cast<uint16_t>(record.size()))) {
        std::string name(reinterpret_cast<const char*>(record.data()) + 1, 30);
        got = std::to_string(record[0]) + name.erase(name.find_last_not_of(' ') + 1);
      } else {
        got = "#" + std::to_string(file->status);
      }
      const std::string end = native ? "#200450" : "#200360";
      EXPECT_EQ(got, c.result == "#end" ? end : c.result) << "key " << c.key;
    }
  }
}

}  // namespace
}  // namespace vorn::test
