// The compiled process's sub-files and the build's work files, created on a
// temporary data root through the file manager, written and read back by
// each of their keys; their descriptions against the record lengths and key
// segments the file formats give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "core/design_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/driver_interface/record_calls.h"
#include "support/file_manager_fixture.h"

namespace vorn::test {
namespace {

// "AP 124: k0 f8 (1,0,3,A)": record length ("var" for variable length), then
// per key its flag byte and segments (field, offset, length, type).
std::string summary(const fdb& fd) {
  std::string s(fd.db + 1, 2);
  s += ' ' + std::string(fd.var_len ? "var " : "") + std::to_string(fd.rec_len) + ':';
  for (uint8_t k = 0; fd.keys && k < fd.key_count; ++k) {
    const kdb& key = fd.keys[k];
    s += (k ? "; k" : " k") + std::to_string(key.key_no) + " f" + std::to_string(key.flags) + ' ';
    for (uint8_t i = 0; i < key.seg_count; ++i) {
      const key_seg& g = key.segs[i];
      s += '(' + std::to_string(g.fld_no) + ',' + std::to_string(g.offset) + ',' + std::to_string(g.length) + ',' +
           (g.type == kSegChars ? "A" : g.type == kSegBinary ? "B" : "?") + ')';
    }
  }
  return s;
}

// The formats as the compiled-process file format gives them, written out
// here a second time so that a slip in either copy shows.
const char* const kExpected[] = {
    "CA 1340: k0 f8 (4,13,1,B)(2,8,3,A)(3,11,2,A)(5,14,30,A); k1 f9 (7,45,1,B)",
    "AP 124: k0 f8 (1,0,3,A)",
    "FI 160: k0 f8 (1,4,3,A)(2,9,8,A); k1 f8 (4,72,2,B); k2 f8 (1,4,3,A)(4,92,4,B); k3 f8 (1,4,3,A)(5,96,4,B)",
    "FL 88: k0 f8 (1,0,3,A)(2,3,22,A); k1 f9 (1,0,3,A)(4,36,4,B); k2 f9 (1,0,3,A)(4,36,4,B)(6,44,1,B); "
    "k3 f9 (1,0,3,A)(4,36,4,B)(5,40,2,B)",
    "FR 140: k0 f8 (3,8,4,B); k1 f8 (1,0,1,B)(2,4,4,B); k2 f8 (1,0,1,B)(4,73,3,A)(5,76,22,A)(6,98,2,B)(2,4,4,B)",
    "IM 200: k0 f8 (4,144,4,B); k1 f8 (2,0,4,B)(3,4,1,B)",
    "CR 36: k0 f8 (1,0,4,B)(2,4,4,B)(3,8,4,B); k1 f9 (1,0,4,B)(7,28,4,B)(8,32,4,B)",
    "CL 176: k0 f8 (1,0,4,B); k1 f9 (2,4,4,B)(3,8,4,B); k2 f9 (4,12,4,B)(5,16,1,B); "
    "k3 f9 (2,4,4,B)(4,12,4,B)(16,62,4,A)",
    "IT 388: k0 f8 (1,0,4,B)(2,4,4,B)(3,8,4,B); k1 f8 (1,0,4,B)(10,249,3,A)(11,252,22,A)(12,274,2,B)(2,4,4,B)"
    "(3,8,4,B); k2 f9 (9,276,4,B)(10,249,3,A); k3 f9 (1,0,4,B)(13,288,2,B)",
    "CT 28: k0 f0 (1,0,3,A)(2,3,1,B)(3,4,22,A)",
    "LI 48: k0 f8 (3,36,4,B); k1 f8 (1,0,3,A)(2,3,30,A)",
    "CN var 32767:",
    "CV var 200:",
    "KD var 2024:",
    "SD var 2024:",
    "DL 24: k0 f8 (1,0,2,B)",
    "PK 8: k0 f2 (1,0,2,B)(1,2,2,B)",
    "QL 112:",
    "QO 92:",
    "SR 24: k0 f8 (2,4,4,B)(3,8,2,B); k1 f8 (5,11,3,A)(6,16,4,B)(7,20,4,B)",
    "SC 12: k0 f8 (1,0,2,B)(2,2,1,B)(3,4,4,B); k1 f9 (1,0,2,B)(4,8,1,B)",
    "LF 28: k0 f8 (1,0,1,B)(2,1,3,A)(3,4,4,B)(4,20,1,B)(5,8,4,B)",
    "RC 40: k0 f8 (1,0,3,A)(1,3,30,A)",
    "SB var 4:",
    "TC 12:",
    "TR 12:",
    "DL 636: k0 f0 (1,4,4,B)",
    "CD 16: k0 f1 (1,0,1,B)",
    "MP 16:",
};

TEST(WorkFileDescriptions, AsTheFormatsGiveThem) {
  ASSERT_EQ(kWorkFiles.size(), std::size(kExpected));
  for (size_t i = 0; i < kWorkFiles.size(); ++i) {
    const WorkFileSpec& spec = kWorkFiles[i];
    SCOPED_TRACE(spec.function);
    WorkFileDesc d;
    ASSERT_TRUE(describe_work_file(spec, d.fd, d.keys, d.segs));
    EXPECT_EQ(summary(d.fd), kExpected[i]);
    EXPECT_EQ(d.fd.kind, kMemoryFile);
    EXPECT_EQ(std::string(d.fd.appl + 1, 2), spec.module);
  }
  // The named functions give the same descriptions.
  WorkFileDesc d;
  ASSERT_TRUE(em_fd_fi(d.fd, d.keys, d.segs));
  EXPECT_EQ(summary(d.fd), kExpected[2]);
  ASSERT_TRUE(em_fd_sb(d.fd, d.keys, d.segs));
  EXPECT_EQ(summary(d.fd), "SB var 4:");
}

TEST(WorkFileDescriptions, ShortArraysAreRefused) {
  CapturedReports reports;
  kdb keys[3];
  key_seg segs[13];
  fdb fd;
  EXPECT_FALSE(em_fd_fi(fd, keys, segs));  // four keys
  EXPECT_TRUE(reports.contains("em_fd_fi: key arrays too short (3 keys, 13 segments; 4 and 7 needed)"));
}

// Record i of a file: every key segment holds a value of its own (i + 1 in
// each binary segment, letters from i in each text segment), the other
// bytes a pattern; variable-length files get records of several lengths.
std::vector<uint8_t> sample_record(const fdb& fd, int i) {
  const size_t length = fd.var_len ? std::max<size_t>(1, fd.rec_len / (i + 1)) : fd.rec_len;
  std::vector<uint8_t> r(length);
  for (size_t b = 0; b < length; ++b) r[b] = static_cast<uint8_t>(b * 7 + i);
  for (uint8_t k = 0; fd.keys && k < fd.key_count; ++k)
    for (uint8_t s = 0; s < fd.keys[k].seg_count; ++s) {
      const key_seg& g = fd.keys[k].segs[s];
      for (uint16_t b = 0; b < g.length; ++b)
        r[g.offset + b] = g.type == kSegChars ? static_cast<uint8_t>('A' + (i + b) % 26)
                                              : static_cast<uint8_t>(b == 0 ? i + 1 : 0);
    }
  return r;
}

class WorkFiles : public FileManagerTest {
 protected:
  // Reads by key k the record whose key bytes the probe holds (every other
  // byte zero).
  bool read_by(arb* access, const fdb& fd, uint8_t k, const std::vector<uint8_t>& record, std::vector<uint8_t>& out) {
    out.assign(fd.rec_len, 0);
    for (uint8_t s = 0; s < fd.keys[k].seg_count; ++s) {
      const key_seg& g = fd.keys[k].segs[s];
      std::memcpy(out.data() + g.offset, record.data() + g.offset, g.length);
    }
    access->key_number = fd.keys[k].key_no;
    access->partial_key_end = nullptr;
    access->record = out.data();
    access->buffer_size = fd.rec_len;
    access->mode = arb_mode::kKeyEqual;
    if (!record_calls.read(access)) return false;
    out.resize(access->record_length);
    return true;
  }

  void round_trip(fdb& fd, uint32_t options) {
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 4, options | fm_option::kKeepOpen, 15, 15)) << fd.status;
    arb* access = fd.arb;
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 3; ++i) {
      records.push_back(sample_record(fd, i));
      ASSERT_TRUE(write_from(access, records.back().data(), static_cast<uint16_t>(records.back().size())))
          << "record " << i << " status " << access->status;
    }
    std::vector<uint8_t> out;
    for (uint8_t k = 0; fd.keys && k < fd.key_count; ++k)
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("key " + std::to_string(k) + ", record " + std::to_string(i));
        ASSERT_TRUE(read_by(access, fd, k, records[i], out)) << access->status;
        EXPECT_EQ(out, records[i]);
      }
    // In file order (keyless) or the first key's order, each whole.
    ASSERT_TRUE(start_at(access, fd.keys ? fd.keys[0].key_no : 0, nullptr, 0)) << access->status;
    std::vector<uint8_t> buffer(fd.rec_len);
    for (int i = 0; i < 3; ++i) {
      uint16_t length = 0;
      ASSERT_TRUE(read_next_into(access, buffer.data(), fd.rec_len, &length)) << i;
      EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + length), records[i]) << i;
    }
    uint16_t length = 0;
    EXPECT_FALSE(read_next_into(access, buffer.data(), fd.rec_len, &length));
    EXPECT_TRUE(fm_close(access, 0));
  }
};

TEST_F(WorkFiles, EveryWorkFileCreatedWrittenAndReadByEachKey) {
  for (const WorkFileSpec& spec : kWorkFiles) {
    SCOPED_TRACE(spec.function);
    WorkFileDesc d;
    ASSERT_TRUE(describe_work_file(spec, d.fd, d.keys, d.segs));
    round_trip(d.fd, fm_option::kNoStructChecks);
  }
  SCOPED_TRACE("fd_pc_stmt");
  WorkFileDesc d;
  ASSERT_TRUE(fd_pc_stmt(d.fd, d.keys, d.segs));
  EXPECT_EQ(d.fd.rec_len, kStmt.size);
  round_trip(d.fd, fm_option::kNoStructChecks);
  // The code file and the debugger's 12-byte work file, described in core.
  for (bool (*keyless)(fdb&) : {fd_work2024, fd_work12}) {
    fdb fd;
    ASSERT_TRUE(keyless(fd));
    SCOPED_TRACE(std::string(fd.name, 8));
    round_trip(fd, fm_option::kNoStructChecks);
  }
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// The design files are disk files of "0AD"; their keys are tried here on
// memory files of the same description (a disk file needs a database of
// the data root to serve it).
TEST_F(WorkFiles, ImageAndSortDesignFileKeys) {
  WorkFileDesc d;
  ASSERT_TRUE(fd_image(d.fd, d.keys, d.segs, "TST", "01"));
  EXPECT_EQ(summary(d.fd).substr(3), "228: k0 f0 (1,0,1,B)(2,1,30,A)(3,31,1,B)(4,32,4,B)(5,36,1,B)");
  EXPECT_EQ(std::string(d.fd.name, 8), "IMAGE   ");
  EXPECT_EQ(std::string(d.fd.targ_appl, 3), "TST");
  EXPECT_EQ(d.fd.kind, kDiskFile);
  d.fd.kind = kMemoryFile;
  round_trip(d.fd, fm_option::kSystemOwn);
  ASSERT_TRUE(fd_sort(d.fd, d.keys, d.segs, "TST", "01"));
  EXPECT_EQ(summary(d.fd).substr(3), "108: k0 f0 (1,0,1,B)(2,1,30,A)(3,31,1,B)(4,32,4,B)(5,36,4,B)");
  d.fd.kind = kMemoryFile;
  round_trip(d.fd, fm_option::kSystemOwn);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// The records this folder lays out: a field read back through its layout
// where another layout is nested in it.
TEST(CompiledRecords, NestedImagesAndPositions) {
  std::vector<uint8_t> cfi(kCfi.size, 0);
  put_uint(cfi.data(), cfi_fdb_field("rec_len"), 300);
  put_text(cfi.data(), cfi_fdb_field("name"), "CUSTOMER");
  EXPECT_EQ(get_u16(cfi.data(), 40), 300);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cfi.data()) + 9, 8), "CUSTOMER");
  std::vector<uint8_t> child(kCchld.size, 0);
  put_text(child.data(), cchld_request_field("name"), "ORDERS");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(child.data()) + 26, 6), "ORDERS");
  // Event points 1-11 of the control block: the last ends where the
  // data-list table's slot begins.
  EXPECT_EQ(kEmControl.field("event_points").at(10).end(), kEmControl.field("data_list_ref").offset);
  EXPECT_EQ(kCimg.field("event_points").at(5).end(), kCimg.field("totals_code").offset);
}

}  // namespace
}  // namespace vorn::test
