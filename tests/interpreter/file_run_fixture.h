// File statements compiled and run as a started process runs them: on top
// of the file statements' dictionary (compiler/file_statement_fixture.h),
// start_process() does what the process runtime does when the process
// starts: each file's control area names the file's compiled record and
// the level OPEN and CREATE open it at, and the files' key arrays are there
// in their native form. CustomerFileRun runs a test on one of the customer
// files, CUST on disk (by default) or MEMCUST in memory; CustomerFilesRun
// on each of them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiler/file_statement_fixture.h"
#include "interpreter/file_control_area.h"
#include "interpreter/interpreter_seams.h"

namespace vorn::test {

class FileRun : public FileStatementTest {
 public:
  void start_process() {
    process.em->file_records = p.fi_file;
    current_ = this;
    process_seams.file_keys = [](pcb*, uint16_t n) { return current_->file_keys(n); };
    ASSERT_TRUE(start_at(p.fi_file, 0, nullptr, 0));
    std::array<uint8_t, kCfi.size> cfi{};
    uint16_t length = 0;
    while (read_next_into(p.fi_file, cfi.data(), kCfi.size, &length)) {
      const uint16_t file_no = get_u16(cfi.data(), kCfi.field("file_no").offset);
      uint8_t* control = process.em->tables.slots[get_u32(cfi.data(), kCfi.field("control_ref").offset)];
      ASSERT_NE(control, nullptr);
      put_u32(control, file_control::kFileNumber, file_no);
      put_u32(control, file_control::kOpenLevel, ctl.sys_level);
      load_keys(file_no, cfi);
    }
  }

  // The condition level 1 a run ended with.
  uint32_t cond() const { return (result >> 8) & 3; }

  // The native key array of a file of the process, once started.
  kdb* file_keys(uint16_t file_no) {
    auto it = keys_.find(file_no);
    return it == keys_.end() || it->second.keys.empty() ? nullptr : it->second.keys.data();
  }

 private:
  struct Keys {
    std::vector<kdb> keys;
    std::vector<key_seg> segs;
  };

  void load_keys(uint16_t file_no, const std::array<uint8_t, kCfi.size>& cfi) {
    const uint8_t count = cfi[cfi_fdb_field("key_count").offset];
    const uint32_t keys_ref = get_u32(cfi.data(), cfi_fdb_field("keys_ref").offset);
    if (!count) return;
    const uint8_t* kds = fm_read_addr(p.kd_file, keys_ref);
    ASSERT_NE(kds, nullptr);
    Keys& k = keys_[file_no];
    uint32_t segs_ref = 0;
    size_t seg_total = 0;
    for (uint8_t i = 0; i < count; ++i) {
      k.keys.push_back(decode_kdb(std::span<const uint8_t, kKdbImageSize>(kds + i * kKdbImageSize, kKdbImageSize),
                                  &segs_ref));
      seg_total += k.keys.back().seg_count;
    }
    const uint8_t* sds = fm_read_addr(p.sd_file, segs_ref);
    ASSERT_NE(sds, nullptr);
    for (size_t i = 0; i < seg_total; ++i)
      k.segs.push_back(
          decode_key_seg(std::span<const uint8_t, kKeySegImageSize>(sds + i * kKeySegImageSize, kKeySegImageSize)));
    size_t at = 0;
    for (kdb& kd : k.keys) {
      kd.segs = k.segs.data() + at;
      at += kd.seg_count;
    }
  }

  std::map<uint16_t, Keys> keys_;
  static inline FileRun* current_ = nullptr;
};

// The customer file a run uses and the prefix of its field names.
struct RunFile {
  const char* file;
  const char* prefix;
};
inline const auto kCustomerFiles = ::testing::Values(RunFile{"CUST", "CUST"}, RunFile{"MEMCUST", "MEM"});
inline std::string run_file_name(const ::testing::TestParamInfo<RunFile>& info) { return info.param.file; }

// The statements run on one customer file: the disk file unless
// CustomerFilesRun names another.
class CustomerFileRun : public FileRun {
 public:
  std::string name_of(const char* suffix) const { return std::string(run_file.prefix) + suffix; }
  void set_customer(int32_t no, const std::string& name) {
    set_binary(name_of(" NO"), no);
    std::string padded = name;
    padded.resize(20, ' ');
    set_text(name_of(" NAME"), padded);
  }
  void set_place(const std::string& area, const std::string& town) {
    set_text(name_of(" AREA"), area + std::string(2 - area.size(), ' '));
    set_text(name_of(" TOWN"), town + std::string(8 - town.size(), ' '));
  }
  int32_t number() { return binary(name_of(" NO")); }
  std::string name() {
    std::string n = text(name_of(" NAME"), 20);
    return n.erase(n.find_last_not_of(' ') + 1);
  }

  // The file's description as the statements complete it: its keys, the
  // process's database.
  fdb description() {
    const std::array<uint8_t, kCfi.size> compiled = cfi("TST", run_file.file);
    fdb d = decode_fdb(std::span<const uint8_t, kFdbImageSize>(compiled.data(), kFdbImageSize));
    d.keys = file_keys(get_u16(compiled.data(), kCfi.field("file_no").offset));
    std::memcpy(d.db, process.database, 3);
    return d;
  }

  RunFile run_file{"CUST", "CUST"};
};

// The same statements on each customer file.
class CustomerFilesRun : public CustomerFileRun, public ::testing::WithParamInterface<RunFile> {
 protected:
  void SetUp() override {
    run_file = GetParam();
    CustomerFileRun::SetUp();
  }
};

}  // namespace vorn::test
