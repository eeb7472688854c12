// The file statements' instructions on real files: native files on a
// temporary data root and memory files, opened, read, written and scratched
// by hand-assembled code through the file control area of each file.
//
// The test file's record (32 bytes): region (4) and number (4), the two
// fields of key 0 (a group key); a security class (4); a text (20) whose
// first 8 bytes are key 1 (duplicates allowed).
#include <deque>
#include <filesystem>
#include <functional>

#include "compiled/em_files.h"
#include "core/object_handles.h"
#include "core/option_codes.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/status/file_status.h"
#include "files/front/record_operations.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_management.h"
#include "interpreter/file_statements.h"
#include "interpreter_fixture.h"
#include "support/fork_child.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

constexpr uint32_t kWidth = 10;  // condition level 1
constexpr uint16_t kHold = 0x40;
constexpr uint32_t kTrue = 1, kFalse = 2;
constexpr size_t kRecordSize = 32;

struct TestFile {
  uint16_t number = 0;
  uint32_t control = 0, loop = 0, record = 0;  // data-area references
  fdb fd;
  key_seg segs[3];
  kdb keys[2];
};

class FileStatements : public InterpreterTest, public ::testing::WithParamInterface<uint8_t> {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    ASSERT_TRUE(start_file_manager_on_native_driver(root));
    ii_init();
    WorkFileDesc fi;
    em_fd_fi(fi.fd, KeyArray(fi.keys), SegArray(fi.segs));
    ASSERT_TRUE(fm_create(fi.fd, ctl.sys_level, 0, fm_option::kTemporary | fm_option::kKeepOpen, 15, 15));
    em.file_records = fi.fd.arb;
    current = this;
    process_seams.file_keys = [](pcb*, uint16_t n) -> kdb* {
      for (TestFile& f : current->files)
        if (f.number == n) return f.keys;
      return nullptr;
    };
    std::memcpy(process.database, "DB1", 3);
    std::memcpy(process.application, "TST", 3);
    std::memcpy(process.version, "01", 2);
  }
  void TearDown() override {
    fm_clr_scope(0);
    fd_cache_shutdown();
    InterpreterTest::TearDown();
  }

  // A file of the process: its compiled record, record area, control area
  // (opened at the system level) and loop area.
  TestFile& add_file(const std::string& name, uint8_t kind, const std::string& appl = "0LA",
                     int32_t security_offset = -1) {
    TestFile& f = files.emplace_back();
    f.number = static_cast<uint16_t>(files.size());
    f.record = area(kRecordSize);
    f.control = area(kFileControlSize);
    f.loop = area(kLoopAreaSize);
    put_u32(area_bytes(f.control), file_control::kFileNumber, f.number);
    put_u32(area_bytes(f.control), file_control::kOpenLevel, ctl.sys_level);
    kd_set_seg(f.segs[0], 1, 0, 4, kSegChars, '+');
    kd_set_seg(f.segs[1], 2, 4, 4, kSegChars, '+');
    kd_set_seg(f.segs[2], 4, 12, 8, kSegChars, '+');
    kd_init(f.keys[0], 0, '+', 0, f.segs, 2);
    kd_init(f.keys[1], 1, '+', kKeyDup, f.segs + 2, 1);
    fd_init(f.fd, kind, kRecordSize, 0, f.keys, 2);
    f.fd.stamp[0] = 0x20240101;  // compiled files know their structure
    f.fd.stamp[1] = 1;
    if (appl == "0LA") fd_name_ap(f.fd, "00", name, kDirData);
    else fd_name_db(f.fd, "   ", appl, "00", name, kDirData);
    CfiRecord cfi{};
    encode_fdb(f.fd, std::span<uint8_t, kFdbImageSize>(cfi.data(), kFdbImageSize));
    put_u16(cfi.data(), kCfi.field("file_no").offset, f.number);
    put_u32(cfi.data(), kCfi.field("control_ref").offset, f.control);
    put_u32(cfi.data(), kCfi.field("record_ref").offset, f.record);
    put_u32(cfi.data(), kCfi.field("offset_172").offset, static_cast<uint32_t>(security_offset));
    EXPECT_TRUE(write_from(em.file_records, cfi.data(), kCfi.size)) << em.file_records->status;
    return f;
  }

  // ---- code
  void restart() {
    blocks.clear();
    block_pointers.clear();
    add_block();
  }
  // Runs code that emit() builds from the start of block 1.
  uint32_t run_code(const std::function<void()>& code) {
    restart();
    code();
    emit(inst::end{});
    return run();
  }
  uint32_t cond() const { return (result >> 8) & 3; }

  // A field of the record area set to a constant.
  void emit_set(const TestFile& f, uint16_t offset, const std::string& text) {
    emit(inst::ld_occ_1{.area = f.record, .element_length = offset ? offset : 1u,
                         .occurrence = static_cast<uint16_t>(offset ? 2 : 1)});
    emit(inst::cnst_2{.data = constant(text)});
    emit(inst::move{.length = static_cast<uint16_t>(text.size())});
  }
  void emit_create(const TestFile& f, uint8_t on_error = 0) {
    emit(inst::create_file{.width = kWidth, .file = f.control, .access_option = '1', .on_error = on_error});
  }
  void emit_open(const TestFile& f, uint8_t on_error = 0) {
    emit(inst::open_file{.width = kWidth, .file = f.control, .access_option = '1', .on_error = on_error});
  }
  void emit_read(const TestFile& f, uint16_t mode = 0, uint8_t on_error = 0) {
    emit(inst::read_rec{.width = kWidth, .file = f.control, .key_length = 8, .key_number = 0, .key_type = 1,
                         .access_mode = mode, .on_error = on_error});
  }
  void emit_readnext(const TestFile& f, uint8_t key = 0, uint16_t mode = 0) {
    emit(inst::read_next{.width = kWidth, .file = f.control, .loop = f.loop, .key_number = key,
                             .access_mode = mode});
  }
  // BEG AT or END AT on key 0 from the record area's two key fields.
  template <typename Inst>
  void emit_range(const TestFile& f, const std::string& key, uint8_t mode) {
    emit_set(f, 0, key);
    emit(inst::ld_addr_1{.area = f.record});
    emit(Inst{.file = f.control, .key_length = 8, .range_mode = mode, .segments = {{0, 4}, {4, 4}}});
  }
  // A BEG READ loop on key 0 whose body is body().
  void emit_loop(const TestFile& f, uint16_t mode, const std::function<void()>& body) {
    emit(inst::beg_read{.file = f.control, .loop = f.loop, .key_number = 0});
    const CodePosition head = emit(inst::read_loop{.file = f.control, .loop = f.loop, .access_mode = mode});
    body();
    emit(inst::end_read{.loop = f.loop});
    encode(at(head), inst::read_loop{.file = f.control, .loop = f.loop, .exit = here(), .access_mode = mode});
  }
  // The loop body that marks each record it reads.
  void emit_mark(const TestFile& f) {
    emit_set(f, 12, "seen    ");
    emit(inst::rewrite_rec{.width = kWidth, .file = f.control});
  }

  // ---- records
  std::string record_text(const TestFile& f) {
    const std::string r = area_text(f.record);
    std::string text = r.substr(12);
    text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
    return r.substr(0, 8) + ":" + text;
  }
  void set_record(const TestFile& f, const std::string& key, const std::string& text = "",
                  const std::string& cls = "    ") {
    std::string r = key + cls + text;
    r.resize(kRecordSize, ' ');
    std::memcpy(area_bytes(f.record), r.data(), kRecordSize);
  }
  void write_records(const TestFile& f, const std::vector<std::array<std::string, 3>>& records) {
    for (const auto& [key, cls, text] : records) {
      set_record(f, key, text, cls);
      ASSERT_EQ(run_code([&] { emit(inst::write_rec{.width = kWidth, .file = f.control}); }), kJumpNormal);
      ASSERT_EQ(cond(), kTrue) << key;
    }
  }
  // Every record of the file by key 0, as "key:text".
  std::string contents(const TestFile& f) {
    fdb d = f.fd;
    if (!fm_open(d, ctl.sys_level, fm_option::kTemporary, 15, 15)) return "#" + std::to_string(d.status);
    std::string out;
    for (const std::vector<uint8_t>& r : read_all(d.arb)) {
      std::string text(r.begin() + 12, r.end());
      text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
      out += (out.empty() ? "" : " ") + std::string(r.begin(), r.begin() + 8) + ":" + text;
    }
    EXPECT_TRUE(fm_close(d.arb, 0));
    return out;
  }
  FileControl control(const TestFile& f) { return FileControl(area_bytes(f.control)); }
  TestFile& created(const std::string& name, uint8_t kind, int32_t security_offset = -1) {
    TestFile& f = add_file(name, kind, "0LA", security_offset);
    EXPECT_EQ(run_code([&] { emit_create(f); }), kJumpNormal);
    EXPECT_EQ(cond(), kTrue) << process.file_status;
    return f;
  }

  std::deque<TestFile> files;
  static FileStatements* current;
};

FileStatements* FileStatements::current = nullptr;

std::string kind_name(const ::testing::TestParamInfo<uint8_t>& info) {
  return info.param == kDiskFile ? "Native" : "Memory";
}

// ---- the record verbs, one step after another on one file

struct VerbStep {
  std::string what;
  std::string record;                             // the record area before the step ("" keeps it)
  std::function<void(FileStatements&, TestFile&)> code;
  uint32_t run_code = kJumpNormal;                // how the run ends
  uint32_t condition = kTrue;                     // level 1 after a normal end
  uint32_t file_status = 0;                       // the file-status word after a failure
  std::string contents;                           // the file afterwards
  std::string record_after = "";                  // the record area afterwards ("" not checked)
};

TEST_P(FileStatements, RecordVerbsStepByStep) {
  TestFile& f = created("ORDERS", GetParam());
  const auto write = [](FileStatements&, TestFile& f) {
    current->emit(inst::write_rec{.width = kWidth, .file = f.control});
  };
  const auto read = [](uint16_t mode) {
    return [mode](FileStatements& t, TestFile& f) { t.emit_read(f, mode); };
  };
  const auto rewrite = [](FileStatements&, TestFile& f) {
    current->emit(inst::rewrite_rec{.width = kWidth, .file = f.control});
  };
  const auto del = [](FileStatements&, TestFile& f) { current->emit(inst::delete_rec{.file = f.control}); };
  const VerbStep steps[] = {
      {"write", "EAST0001    first", write, kJumpNormal, kTrue, 0, "EAST0001:first"},
      {"write another", "WEST0002    second", write, kJumpNormal, kTrue, 0, "EAST0001:first WEST0002:second"},
      {"write a duplicate key", "EAST0001    again", write, kJumpNormal, kFalse, kFmDuplicateKey,
       "EAST0001:first WEST0002:second"},
      {"read by key", "EAST0001", read(0), kJumpNormal, kTrue, 0, "EAST0001:first WEST0002:second",
       "EAST0001:first"},
      {"read a missing key", "NORT0009", read(0), kJumpNormal, kFalse, kFmKeyNotFound,
       "EAST0001:first WEST0002:second"},
      {"read with hold and rewrite", "WEST0002",
       [](FileStatements& t, TestFile& f) {
         t.emit_read(f, kHold);
         t.emit_set(f, 12, "changed ");
         t.emit(inst::rewrite_rec{.width = kWidth, .file = f.control});
       },
       kJumpNormal, kTrue, 0, "EAST0001:first WEST0002:changed"},
      {"rewrite without a hold", "", rewrite, kRunError, 0, 0, "EAST0001:first WEST0002:changed"},
      {"delete without a hold", "", del, kRunError, 0, 0, "EAST0001:first WEST0002:changed"},
      {"a write forgets the hold", "EAST0001",
       [](FileStatements& t, TestFile& f) {
         t.emit_read(f, kHold);
         t.emit_set(f, 0, "NORT0003");
         t.emit(inst::write_rec{.width = kWidth, .file = f.control});
         t.emit(inst::delete_rec{.file = f.control});
       },
       kRunError, 0, 0, "EAST0001:first NORT0003:first WEST0002:changed"},
      {"read with hold and delete", "EAST0001",
       [](FileStatements& t, TestFile& f) {
         t.emit_read(f, kHold);
         t.emit(inst::delete_rec{.file = f.control});
       },
       kJumpNormal, kTrue, 0, "NORT0003:first WEST0002:changed"},
  };
  for (const VerbStep& s : steps) {
    SCOPED_TRACE(s.what);
    if (!s.record.empty()) set_record(f, s.record.substr(0, 8), s.record.size() > 12 ? s.record.substr(12) : "");
    process.file_status = 0;
    EXPECT_EQ(run_code([&] { s.code(*this, f); }), s.run_code);
    if (s.run_code == kJumpNormal) {
      EXPECT_EQ(cond(), s.condition);
    }
    EXPECT_EQ(process.file_status, s.file_status);
    EXPECT_EQ(contents(f), s.contents);
    if (!s.record_after.empty()) {
      EXPECT_EQ(record_text(f), s.record_after);
    }
  }
}

// ---- key ranges and reading in key order

TEST_P(FileStatements, ReadNextFollowsTheGroupKeyRangeThenGoesOnPastIt) {
  TestFile& f = created("ORDERS", GetParam());
  write_records(f, {{"WEST0001", "    ", "w1"}, {"EAST0003", "    ", "e3"}, {"EAST0001", "    ", "e1"},
                    {"NORT0001", "    ", "n1"}, {"EAST0002", "    ", "e2"}, {"WEST0002", "    ", "w2"}});
  struct Case {
    uint8_t end_mode;
    std::vector<std::string> in_range;
  };
  for (const Case& c : {Case{0, {"EAST0002", "EAST0003", "NORT0001"}}, Case{0x10, {"EAST0002", "EAST0003"}}}) {
    SCOPED_TRACE(c.end_mode);
    std::vector<std::string> read;
    ASSERT_EQ(run_code([&] {
                emit_range<inst::beg_at>(f, "EAST0002", 0);
                emit_range<inst::end_at>(f, "NORT0001", c.end_mode);
                emit_readnext(f);
              }),
              kJumpNormal);
    while (cond() == kTrue) {
      read.push_back(area_text(f.record).substr(0, 8));
      ASSERT_EQ(run_code([&] { emit_readnext(f); }), kJumpNormal);
    }
    EXPECT_EQ(read, c.in_range);
    EXPECT_EQ(process.file_status, kFmNotFound);
    EXPECT_EQ(control(f).active_end_length(), 0u);
    // The limit is gone: the next READNEXT goes on past the end key.
    ASSERT_EQ(run_code([&] { emit_readnext(f); }), kJumpNormal);
    EXPECT_EQ(cond(), kTrue);
    // The read that met the end of the range took its record.
    EXPECT_EQ(area_text(f.record).substr(0, 8), c.end_mode ? "WEST0001" : "WEST0002");
  }
}

TEST_P(FileStatements, BeginAtAfterTheKeyAndReadNextAlongAnotherKey) {
  TestFile& f = created("ORDERS", GetParam());
  write_records(f, {{"EAST0001", "    ", "CHERRY"}, {"EAST0002", "    ", "APPLE"}, {"WEST0001", "    ", "BANANA"}});
  // Mode 0x10: after the key.
  ASSERT_EQ(run_code([&] {
              emit_range<inst::beg_at>(f, "EAST0001", 0x10);
              emit_readnext(f);
            }),
            kJumpNormal);
  EXPECT_EQ(record_text(f), "EAST0002:APPLE");
  // An END AT in force and another key: READNEXT starts that key afresh.
  std::vector<std::string> texts;
  ASSERT_EQ(run_code([&] {
              emit_range<inst::end_at>(f, "BANANA00", 0);
              emit_readnext(f, 1);
            }),
            kJumpNormal);
  while (cond() == kTrue) {
    texts.push_back(record_text(f));
    ASSERT_EQ(run_code([&] { emit_readnext(f, 1); }), kJumpNormal);
  }
  // The limit compares key 1 (the text) with the END AT key.
  EXPECT_EQ(texts, (std::vector<std::string>{"EAST0002:APPLE", "WEST0001:BANANA"}));
  EXPECT_EQ(process.file_status, kFmNotFound);
}

TEST_P(FileStatements, BeginReadLoopsVisitEveryRecordOfTheRangeAndLeaveAtItsEnd) {
  TestFile& f = created("ORDERS", GetParam());
  write_records(f, {{"EAST0001", "    ", "a"}, {"EAST0002", "    ", "b"}, {"NORT0001", "    ", "c"},
                    {"WEST0001", "    ", "d"}});
  EXPECT_EQ(run_code([&] {
              emit_range<inst::beg_at>(f, "EAST0002", 0);
              emit_range<inst::end_at>(f, "NORT0001", 0);
              emit_loop(f, kHold, [&] { emit_mark(f); });
            }),
            kJumpNormal);
  EXPECT_EQ(contents(f), "EAST0001:a EAST0002:seen NORT0001:seen WEST0001:d");
  EXPECT_EQ(LoopArea(area_bytes(f.loop)).access(), nullptr);  // detached at the end
  // Without a range the loop reads the whole file.
  EXPECT_EQ(run_code([&] { emit_loop(f, kHold, [&] { emit_mark(f); }); }), kJumpNormal);
  EXPECT_EQ(contents(f), "EAST0001:seen EAST0002:seen NORT0001:seen WEST0001:seen");
  // END READ in a later run, before its loop started, finds no loop.
  EXPECT_FALSE(LoopArea(area_bytes(f.loop)).running());
  EXPECT_EQ(run_code([&] { emit(inst::end_read{.loop = f.loop}); }), kRunError);
  EXPECT_NE(reports.texts().back().find("300380"), std::string::npos) << reports.texts().back();
}

// ---- the record-security filter

TEST_P(FileStatements, RecordsOfClassesTheProfileLacksAreNotShown) {
  TestFile& f = created("ORDERS", GetParam(), 8);
  write_records(f, {{"EAST0001", "   3", "granted"}, {"EAST0002", "  12", "refused"}, {"EAST0003", "    ", "open"},
                    {"EAST0004", "9999", "beyond the map"}});
  const uint8_t map[2] = {0x08, 0x00};  // class 3 only
  process.security_map = map;
  process.security_map_size = sizeof map;


  std::vector<std::string> read;
  ASSERT_EQ(run_code([&] {
              emit_range<inst::beg_at>(f, "EAST0001", 0);
              emit_readnext(f);
            }),
            kJumpNormal);
  for (int guard = 0; cond() == kTrue && guard < 10; ++guard) {
    read.push_back(record_text(f));
    ASSERT_EQ(run_code([&] { emit_readnext(f); }), kJumpNormal);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"EAST0001:granted", "EAST0003:open"}));
  set_record(f, "EAST0002");
  ASSERT_EQ(run_code([&] { emit_read(f); }), kJumpNormal);
  EXPECT_EQ(cond(), kFalse);
  EXPECT_EQ(process.file_status, kFmKeyNotFound);

  EXPECT_EQ(run_code([&] { emit_loop(f, kHold, [&] { emit_mark(f); }); }), kJumpNormal);
  EXPECT_EQ(contents(f), "EAST0001:seen EAST0002:refused EAST0003:seen EAST0004:beyond the map");
}

// Two files read one after the other in one run: each READ goes by its own
// file's compiled record (its record area, its security field), not by the
// one the READ before it found.
TEST_P(FileStatements, ReadsOfTwoFilesInOneRunEachGoByTheirOwnFileRecord) {
  TestFile& guarded = created("ORDERS", GetParam(), 8);
  TestFile& open = created("STOCK", GetParam());
  write_records(guarded, {{"EAST0002", "  12", "refused"}});
  write_records(open, {{"EAST0002", "  12", "stock"}});
  const uint8_t map[2] = {0x08, 0x00};  // class 3 only
  process.security_map = map;
  process.security_map_size = sizeof map;
  struct Order {
    const char* what;
    TestFile* first;
    TestFile* last;
    uint32_t last_condition;
  };
  const Order orders[] = {{"the guarded file last", &open, &guarded, kFalse},
                          {"the open file last", &guarded, &open, kTrue}};
  for (const Order& o : orders) {
    SCOPED_TRACE(o.what);
    set_record(*o.first, "EAST0002");
    set_record(*o.last, "EAST0002");
    ASSERT_EQ(run_code([&] {
                emit_read(*o.first);
                emit_read(*o.last);
              }),
              kJumpNormal);
    EXPECT_EQ(cond(), o.last_condition);
  }
  EXPECT_EQ(record_text(open), "EAST0002:stock");
}

// A READ finds its file's compiled record among those the process keeps
// from earlier statements; each outcome must be the one a first lookup of
// every record gives (the kept records forgotten before the run).
TEST_P(FileStatements, ReadsThroughKeptFileRecordsAgreeWithAFirstLookup) {
  TestFile& orders = created("ORDERS", GetParam());
  TestFile& stock = created("STOCK", GetParam());
  write_records(orders, {{"EAST0001", "    ", "order"}});
  write_records(stock, {{"EAST0001", "    ", "stock"}});
  struct Case {
    const char* what;
    std::function<void()> code;
  };
  const Case cases[] = {
      {"the same file twice", [&] { emit_read(orders); emit_read(orders); }},
      {"another file's READ between", [&] { emit_read(orders); emit_read(stock); emit_read(orders); }},
      {"after a READ that failed",
       [&] {
         emit_set(stock, 0, "NONE0000");
         emit_read(stock, 0, kOnErrorWarning);
         emit_set(stock, 0, "EAST0001");
         emit_read(orders);
         emit_read(stock);
       }},
      {"after a CLOSE and an OPEN",
       [&] {
         emit_read(orders);
         emit(inst::close_file{.file = orders.control, .close_option = '1'});
         emit_open(orders);
         emit_read(orders);
       }},
      {"in a subroutine",
       [&] {
         const CodePosition call = emit(inst::gosub{});
         const CodePosition back = here();
         emit_read(stock);
         emit(inst::end{});
         const CodePosition sub = here();
         emit_read(orders);
         emit(inst::gosub_return{});
         encode(at(call), inst::gosub{.target = sub, .return_to = back});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      uint32_t jump, condition, status;
      std::string orders, stock;
      bool operator==(const Outcome&) const = default;
    };
    const auto outcome = [&](bool first_lookup) {
      set_record(orders, "EAST0001");
      set_record(stock, "EAST0001");
      process.file_status = 0;
      if (first_lookup) em.forget_file_records();
      const uint32_t jump = run_code(c.code);
      return Outcome{jump, cond(), process.file_status, record_text(orders), record_text(stock)};
    };
    const Outcome first = outcome(true);
    // Every case ends on a READ that finds its record; each reads ORDERS.
    EXPECT_EQ(first.jump, kJumpNormal);
    EXPECT_EQ(first.condition, kTrue);
    EXPECT_EQ(first.orders, "EAST0001:order");
    EXPECT_TRUE(outcome(false) == first);
  }
}

// The files of a process linked again hold other compiled records: a READ
// goes by the new one, not by what was kept from the files before.
TEST_P(FileStatements, ReadsGoByTheRecordsOfTheFilesLinkedNow) {
  TestFile& f = created("ORDERS", GetParam());
  write_records(f, {{"EAST0002", "  12", "guarded"}});
  const uint8_t map[2] = {0x08, 0x00};  // class 3 only
  process.security_map = map;
  process.security_map_size = sizeof map;
  arb* open_records = em.file_records;
  // The same file's record, now with a security class at offset 8.
  WorkFileDesc guarded;
  em_fd_fi(guarded.fd, KeyArray(guarded.keys), SegArray(guarded.segs));
  ASSERT_TRUE(fm_create(guarded.fd, ctl.sys_level, 0, fm_option::kTemporary | fm_option::kKeepOpen, 15, 15));
  CfiRecord cfi{};
  ASSERT_TRUE(pi_get_cfi(&process, f.number, cfi));
  put_u32(cfi.data(), kCfi.field("offset_172").offset, 8);
  ASSERT_TRUE(write_from(guarded.fd.arb, cfi.data(), kCfi.size));
  for (const auto& [records, condition] : {std::pair{open_records, kTrue}, std::pair{guarded.fd.arb, kFalse},
                                            std::pair{open_records, kTrue}}) {
    em.file_records = records;
    set_record(f, "EAST0002");
    ASSERT_EQ(run_code([&] { emit_read(f); }), kJumpNormal);
    EXPECT_EQ(cond(), condition);
  }
  em.file_records = open_records;
  EXPECT_TRUE(fm_close(guarded.fd.arb, 0));
}

// ---- failure reports

TEST_P(FileStatements, OnErrorModesReportAFailure) {
  TestFile& f = created("ORDERS", GetParam());
  set_record(f, "NONE0000");
  ASSERT_EQ(run_code([&] { emit_read(f, 0, kOnErrorWarning); }), kJumpNormal);
  EXPECT_EQ(process.warning_count, 1);
  ASSERT_EQ(run_code([&] { emit_read(f, 0, kOnErrorError); }), kJumpNormal);
  EXPECT_EQ(process.error_count, 1);
  // The message window cannot be shown here: the answer is CANCEL, and the
  // level is left as after a cancel whatever the answer.
  EXPECT_EQ(run_code([&] { emit_read(f, 0, kOnErrorCancel); }), kLeaveExitSubprocess);
  EXPECT_EQ(process.option_code, kOptCancel);
  EXPECT_EQ(process.file_status, kFmKeyNotFound);
}

// ---- CREATE, OPEN, CLOSE, SCRATCH, IF EXIST

TEST_P(FileStatements, CloseForgetsTheFileUntilItIsOpenedAgain) {
  TestFile& f = created("ORDERS", GetParam());
  write_records(f, {{"EAST0001", "    ", "kept"}});
  const size_t handles = oh_count();
  for (uint8_t option : {'0', '1'}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(run_code([&] { emit(inst::close_file{.file = f.control, .close_option = option}); }), kJumpNormal);
    EXPECT_EQ(control(f).main_handle(), 0u);
    EXPECT_LT(oh_count(), handles);
    set_record(f, "EAST0001");
    EXPECT_EQ(run_code([&] { emit_read(f); }), kRunError);  // not open: 300300
    EXPECT_NE(reports.texts().back().find("300300"), std::string::npos);
    // A second CLOSE of a file that is not open does nothing.
    EXPECT_EQ(run_code([&] { emit(inst::close_file{.file = f.control, .close_option = option}); }), kJumpNormal);
    ASSERT_EQ(run_code([&] {
                emit_open(f);
                emit_read(f);
              }),
              kJumpNormal);
    EXPECT_EQ(cond(), kTrue);
    EXPECT_EQ(record_text(f), "EAST0001:kept");
  }
}

TEST_P(FileStatements, ScratchAndIfExist) {
  TestFile& f = created("ORDERS", GetParam());
  TestFile& missing = add_file("NOFILE", GetParam());
  struct Case {
    std::string what;
    std::function<void()> code;
    uint32_t condition;
    uint32_t status;
  };
  const Case cases[] = {
      {"an existing file exists",
       [&] { emit(inst::if_exist{.width = kWidth, .file = f.control}); }, kTrue, 0},
      {"a missing file does not",
       [&] { emit(inst::if_exist{.width = kWidth, .file = missing.control, .on_error = kOnErrorError}); },
       kFalse, kMsgFileMissing},
      {"a file unknown when compiled does not",
       [&] { emit(inst::if_exist{.width = kWidth, .unknown_file = 1}); }, kFalse, kFmNoApplication},
      {"scratch of a missing file is done", [&] { emit(inst::scratch_file{.width = kWidth, .file = missing.control}); },
       kTrue, 0},
      {"scratch of an open file closes and removes it",
       [&] {
         emit(inst::scratch_file{.width = kWidth, .file = f.control});
         emit(inst::if_exist{.width = kWidth, .file = f.control});
       },
       kFalse, kMsgFileMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    process.file_status = 0;
    ASSERT_EQ(run_code(c.code), kJumpNormal);
    EXPECT_EQ(cond(), c.condition);
    EXPECT_EQ(process.file_status, c.status);
  }
  EXPECT_EQ(process.error_count, 1);
  EXPECT_EQ(control(f).main_handle(), 0u);
}

TEST_P(FileStatements, OpenOfAMissingFileFailsAndTheSystemOwnersNeedNoDictionary) {
  TestFile& missing = add_file("NOFILE", GetParam());
  ASSERT_EQ(run_code([&] { emit_open(missing, kOnErrorWarning); }), kJumpNormal);
  EXPECT_EQ(cond(), kFalse);
  EXPECT_NE(process.file_status, 0u);
  EXPECT_EQ(process.warning_count, 1);
  EXPECT_EQ(control(missing).main_handle(), 0u);
  // "0LA" files are created without a directory entry or dictionary; a
  // file of an application needs its dictionary.
  TestFile& own = add_file("OWN", GetParam());
  ASSERT_EQ(run_code([&] { emit_create(own); }), kJumpNormal);
  EXPECT_EQ(cond(), kTrue) << process.file_status;
  if (GetParam() == kDiskFile) {
    TestFile& app = add_file("APPFILE", GetParam(), "TST");
    ASSERT_EQ(run_code([&] { emit_create(app); }), kJumpNormal);
    EXPECT_EQ(cond(), kFalse);
  }
}

TEST_P(FileStatements, TwoScansOfOneFileRecordItOnceAndBothOptionBlocks) {
  TestFile& f = created("ORDERS", GetParam());
  em.scan_requests = nullptr;
  ASSERT_EQ(run_code([&] {
              for (uint32_t block : {0x00100001u, 0x00200001u}) {
                const CodePosition scan = emit(inst::scan{.file = f.control, .option_block = block});
                emit_set(f, 12, "option block ran");
                encode(at(scan), inst::scan{.file = f.control, .continue_at = here(), .option_block = block});
              }
            }),
            kJumpNormal);
  ASSERT_NE(process.scan_file, nullptr);
  ASSERT_NE(em.scan_requests, nullptr);
  const auto scanned = read_all(process.scan_file);
  ASSERT_EQ(scanned.size(), 1u);
  EXPECT_EQ(get_u16(scanned[0].data(), 0), f.number);
  EXPECT_EQ(std::memcmp(scanned[0].data() + 4, area_bytes(f.control), kFileControlSize), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(scanned[0].data()) + 52, 13), "0LA00ORDERS  ");
  const auto requests = read_all(em.scan_requests);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(get_u32(requests[0].data(), 0), 0x00100001u);
  EXPECT_EQ(get_u32(requests[1].data(), 0), 0x00200001u);
  EXPECT_EQ(area_text(f.record).find("option block"), std::string::npos);
}

// ---- a record another running copy holds

using LockedRecords = FileStatements;

// In the other process: opens the file and reads the record of `key` with
// a hold, waiting at most `wait`; the status of the read (0 when held).
uint32_t hold_in_other_process(const TempDataRoot& root, fdb d, const char* key, uint32_t wait) {
  if (!start_file_manager_on_native_driver(root) || !fm_open(d, ctl.sys_level, fm_option::kTemporary, 15, 15))
    return 1;
  static uint8_t rec[kRecordSize];
  static uint8_t key_buffer[8];
  std::memcpy(key_buffer, key, 8);
  arb* a = d.arb;
  a->record = rec;
  a->buffer_size = kRecordSize;
  a->key = key_buffer;
  a->key_length = 8;
  a->key_number = 0;
  a->lock_wait = wait;
  a->mode = arb_mode::kHold | arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual;
  return fm_read(a) ? 0 : a->status;
}

// The other process takes a hold on EAST0002 and keeps it until told.
int hold_in_child(const TempDataRoot& root, fdb d, Channel& held, Channel& done) {
  if (hold_in_other_process(root, d, "EAST0002", static_cast<uint32_t>(-1)) != 0) {
    held.send('x');
    return 2;
  }
  held.send('h');
  done.receive();
  return 0;
}

TEST_F(LockedRecords, ReadsOfARecordAnotherProcessHoldsGoToTheTimeoutTarget) {
  TestFile& f = created("ORDERS", kDiskFile);
  write_records(f, {{"EAST0001", "    ", "one"}, {"EAST0002", "    ", "two"}, {"EAST0003", "    ", "three"}});
  Channel held, done;
  const int child = fork_child([&] { return hold_in_child(root, f.fd, held, done); });
  ASSERT_EQ(held.receive(), 'h');
  // TIMEOUT 0 to a target that marks the record; the statement after the
  // read marks it otherwise.
  const auto with_timeout = [&](const std::function<void()>& body) {
    return run_code([&] {
      emit(inst::cnst_1{.data = constant(std::string(4, '\0'))});
      const CodePosition set = emit(inst::timeout{.value_type = 5, .value_length = 4});
      body();
      emit(inst::end{});
      encode(at(set), inst::timeout{.target = here(), .value_type = 5, .value_length = 4});
      emit_set(f, 12, "timed out");
    });
  };
  set_record(f, "EAST0002");
  ASSERT_EQ(with_timeout([&] {
              emit_read(f, kHold);
              emit_set(f, 12, "read");
            }),
            kJumpNormal);
  EXPECT_EQ(cond(), kFalse);
  EXPECT_EQ(process.file_status, kFmLocked);
  EXPECT_EQ(record_text(f), "EAST0002:timed out");
  // A BEG READ loop marks the free record, then waits at the target with
  // the loop as it is.
  ASSERT_EQ(with_timeout([&] { emit_loop(f, kHold, [&] { emit_mark(f); }); }), kJumpNormal);
  EXPECT_EQ(record_text(f), "EAST0002:timed out");
  EXPECT_EQ(contents(f), "EAST0001:seen EAST0002:two EAST0003:three");
  EXPECT_NE(LoopArea(area_bytes(f.loop)).access(), nullptr);
  done.send('d');
  EXPECT_EQ(wait_child(child), 0);
}

// A record the filter refuses is not kept held: another process can hold it
// at once, after READ and after a READNEXT that read past it to the end;
// and it does not stay in the record area.
TEST_F(LockedRecords, ARefusedRecordReadWithAHoldIsReleased) {
  TestFile& f = created("ORDERS", kDiskFile, 8);
  write_records(f, {{"EAST0001", "   3", "shown"}, {"EAST0002", "  12", "refused"}});
  const uint8_t map[1] = {0x08};  // class 3 only
  process.security_map = map;
  process.security_map_size = sizeof map;
  const auto other_process_holds = [&] {
    return wait_child(fork_child([&] { return hold_in_other_process(root, f.fd, "EAST0002", 0) == 0 ? 0 : 1; })) == 0;
  };
  set_record(f, "EAST0002");
  ASSERT_EQ(run_code([&] { emit_read(f, kHold); }), kJumpNormal);
  EXPECT_EQ(cond(), kFalse);
  EXPECT_TRUE(other_process_holds()) << "after READ";
  ASSERT_EQ(run_code([&] {
              emit_range<inst::beg_at>(f, "EAST0001", 0);
              emit_readnext(f, 0, kHold);
              emit_readnext(f, 0, kHold);
            }),
            kJumpNormal);
  EXPECT_EQ(cond(), kFalse);
  EXPECT_EQ(process.file_status, kFmNotFound);
  EXPECT_EQ(record_text(f), "EAST0001:shown");
  EXPECT_TRUE(other_process_holds()) << "after READNEXT";
}

// ---- where a file statement's file is: the NEXT fields

struct RouteCase {
  std::string what;
  std::string owner;
  uint8_t kind;
  uint32_t options;
  std::string next_db, next_appl, next_ver;
  std::string db, targ_appl, targ_ver;  // the completed description
  std::string next_db_after, next_appl_after;
};

TEST(FileRouting, TheNextFieldsDirectOneStatementThenTheProcessesOwnValuesHold) {
  const RouteCase cases[] = {
      {"a data file in the next database", "TST", kDiskFile, 0, "DB2", "", "", "DB2", "   ", "00", "   ", "   "},
      {"a data file in the current database", "TST", kDiskFile, 0, "", "", "", "DB1", "   ", "00", "   ", "   "},
      {"a memory file has no database", "TST", kMemoryFile, 0, "DB2", "", "", "   ", "   ", "00", "DB2", "   "},
      {"a file under its owner level has none", "TST", kDiskFile, 1, "DB2", "", "", "   ", "   ", "00", "DB2",
       "   "},
      {"a design file of the next application", "0AD", kDiskFile, 0, "DB2", "ABC", "", "   ", "ABC", "01", "DB2",
       "   "},
      {"a design file of a system application", "0AD", kDiskFile, 0, "", "0SA", "07", "   ", "0SA", "00", "   ",
       "   "},
      {"a design file of the current application", "0AD", kDiskFile, 0, "", "", "", "   ", "TST", "01", "   ",
       "   "},
      {"a system owner's file stays as it is", "0LA", kDiskFile, 0, "DB2", "ABC", "", "   ", "   ", "00", "DB2",
       "ABC"},
  };
  const auto pad = [](const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.what);
    pcb p;
    std::memcpy(p.database, "DB1", 3);
    std::memcpy(p.application, "TST", 3);
    std::memcpy(p.version, "01", 2);
    std::memcpy(p.next_database, pad(c.next_db, 3).data(), 3);
    std::memcpy(p.next_application, pad(c.next_appl, 3).data(), 3);
    std::memcpy(p.next_version, pad(c.next_ver, 2).data(), 2);
    fdb fd;
    fd_init(fd, c.kind, 32, 0, nullptr, 0);
    fd_name_db(fd, "   ", c.owner, "00", "ORDERS", kDirData);
    fd.options = c.options;
    iifi_resolve_ap(&p, fd);
    EXPECT_EQ(std::string(fd.db, 3), c.db);
    EXPECT_EQ(std::string(fd.targ_appl, 3), c.targ_appl);
    EXPECT_EQ(std::string(fd.targ_ver, 2), c.targ_ver);
    EXPECT_EQ(std::string(p.next_database, 3), c.next_db_after);
    EXPECT_EQ(std::string(p.next_application, 3), c.next_appl_after);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileStatements, ::testing::Values(kDiskFile, kMemoryFile), kind_name);

}  // namespace
}  // namespace vorn::test
