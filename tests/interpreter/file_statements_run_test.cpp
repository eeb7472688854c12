// File statements compiled from statement records and run on a file of
// "TST", on disk (CUST) and in memory (MEMCUST): CREATE, WRITE, READ with
// a hold, REWRITE, READNEXT in key order, CLOSE, OPEN and DELETE, each an
// event point of its own, with the file's control area set up as the
// process runtime sets it up when the process starts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "compiler/file_statement_fixture.h"
#include "files/file_status.h"
#include "interpreter/file_control_area.h"
#include "interpreter/interpreter_seams.h"

namespace vorn::test {
namespace {

// The file a run uses and the prefix of its field names.
struct RunFile {
  const char* file;
  const char* prefix;
};

class FileStatementsRun : public FileStatementTest, public ::testing::WithParamInterface<RunFile> {
 public:
  struct Keys {
    std::vector<kdb> keys;
    std::vector<key_seg> segs;
  };

  // What the process runtime does at the start: each file's control area
  // names the file's compiled record and the level OPEN opens it at, and
  // the files' key arrays are there in their native form.
  void start_process() {
    process.em->file_records = p.fi_file;
    current = this;
    process_seams.file_keys = [](pcb*, uint16_t n) -> kdb* {
      auto it = current->keys_.find(n);
      return it == current->keys_.end() || it->second.keys.empty() ? nullptr : it->second.keys.data();
    };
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

  uint32_t cond() const { return (result >> 8) & 3; }
  std::string name_of(const char* suffix) const { return std::string(GetParam().prefix) + suffix; }
  void set_customer(int32_t no, const std::string& name) {
    set_binary(name_of(" NO"), no);
    std::string padded = name;
    padded.resize(20, ' ');
    set_text(name_of(" NAME"), padded);
  }
  int32_t number() { return binary(name_of(" NO")); }
  std::string name() {
    std::string n = text(name_of(" NAME"), 20);
    return n.erase(n.find_last_not_of(' ') + 1);
  }

  std::map<uint16_t, Keys> keys_;
  static FileStatementsRun* current;
};

FileStatementsRun* FileStatementsRun::current = nullptr;

TEST_P(FileStatementsRun, EveryVerbCompiledAndRun) {
  const std::string file = GetParam().file;
  Stmt read = file_stmt(3, 1, kVerbRead, file, {1, 0});
  std::string key = name_of(" NO");
  key.resize(22, ' ');
  read.text(101, key);
  Stmt next = file_stmt(5, 1, kVerbReadNext, file, {0, 0});
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}), read,
       file_stmt(4, 1, kVerbRewrite, file, {0}), next, file_stmt(6, 1, kVerbClose, file, {'1'}),
       file_stmt(7, 1, kVerbOpen, file, {'1', 0}), file_stmt(8, 1, kVerbDelete, file)});
  ASSERT_TRUE(compile()) << code();
  start_process();

  struct Step {
    std::string what;
    uint8_t event_point;
    int32_t no;            // the key put into the record first (0: none)
    std::string name;
    uint32_t code;
    uint32_t condition;    // 0: not looked at
    std::string name_after;
  };
  const Step steps[] = {
      {"create", 1, 0, "", kJumpNormal, 1, ""},
      {"write 2", 2, 2, "SECOND", kJumpNormal, 1, ""},
      {"write 1", 2, 1, "FIRST", kJumpNormal, 1, ""},
      {"write 1 again", 2, 1, "AGAIN", kJumpNormal, 2, ""},
      {"read 2 with a hold", 3, 2, "", kJumpNormal, 1, "SECOND"},
      {"rewrite it", 4, 0, "CHANGED", kJumpNormal, 1, ""},
      {"rewrite without a hold", 4, 0, "", kRunError, 0, ""},
      {"read 1", 3, 1, "", kJumpNormal, 1, "FIRST"},
      {"read next", 5, 0, "", kJumpNormal, 1, "CHANGED"},
      {"read past the end", 5, 0, "", kJumpNormal, 2, ""},
      {"close", 6, 0, "", kJumpNormal, 0, ""},
      {"read a closed file", 3, 1, "", kRunError, 0, ""},
      {"open", 7, 0, "", kJumpNormal, 1, ""},
      {"read 1 with a hold again", 3, 1, "", kJumpNormal, 1, "FIRST"},
      {"delete it", 8, 0, "", kJumpNormal, 0, ""},
      {"read the deleted record", 3, 1, "", kJumpNormal, 2, ""},
      {"delete without a hold", 8, 0, "", kRunError, 0, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.no) {
      set_customer(s.no, s.name);
    } else if (!s.name.empty()) {
      set_customer(number(), s.name);
    }
    EXPECT_EQ(run(s.event_point), s.code);
    if (s.condition) {
      EXPECT_EQ(cond(), s.condition) << "file status " << process.file_status;
    }
    if (!s.name_after.empty()) {
      EXPECT_EQ(name(), s.name_after);
    }
  }
  EXPECT_EQ(process.file_status, kFmKeyNotFound);
}

// The same table on the disk file and on the memory file: the two must not
// differ in anything a statement sees.
INSTANTIATE_TEST_SUITE_P(Files, FileStatementsRun,
                         ::testing::Values(RunFile{"CUST", "CUST"}, RunFile{"MEMCUST", "MEM"}),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
}  // namespace vorn::test
