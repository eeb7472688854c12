// File statements compiled from statement records and run: the
// record-security filter of the reads, and where CREATE, OPEN, CLOSE,
// SCRATCH and IF EXIST find their file when the process's one-shot NEXT
// DATABASE, NEXT APPLICATION and NEXT VERSION are set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/status/file_status.h"
#include "interpreter/file_statements.h"
#include "interpreter/file_run_fixture.h"

namespace vorn::test {
namespace {

std::string padded(std::string_view s, size_t n) {
  std::string out(s);
  out.resize(n, ' ');
  return out;
}

// The records of a design file, changed or added to by `edit`, written back.
template <typename Edit>
void edit_design_file(std::string_view appl, std::string_view ver, DesignFileFn describe, const RecordLayout& layout,
                      Edit edit) {
  std::vector<std::vector<uint8_t>> stored;
  ASSERT_TRUE(read_design_file(appl, ver, describe, stored));
  std::vector<LayoutRecord> records;
  for (auto& bytes : stored) records.emplace_back(layout, std::move(bytes));
  edit(records);
  ASSERT_TRUE(write_design_file(appl, ver, describe, records));
}

// A key field of a file: key 0, unique, ascending.
LayoutRecord key_field(LayoutRecord r) {
  return r.set("key_kind", 0).set("key_no", 0).byte("dups", '0').byte("order", '+').set("fld_no", 1);
}

// ---- the record-security filter

// The customer files get a security class: a 4-character field at 90 that
// the file's security stamp role names.
class SecurityFilterRun : public CustomerFilesRun {
 public:
  void SetUp() override {
    CustomerFilesRun::SetUp();
    edit_design_file("TST", "01", fd_file, kFile, [](std::vector<LayoutRecord>& files) {
      for (LayoutRecord& f : files) {
        const std::string_view name = f.text_of("name");
        if (name.starts_with("CUST ")) f.set("stamp_roles", kSecurityRole, kCustClass);
        if (name.starts_with("MEMCUST ")) f.set("stamp_roles", kSecurityRole, kMemClass);
      }
    });
    edit_design_file("TST", "01", fd_element, kElement, [](std::vector<LayoutRecord>& elements) {
      elements.push_back(data_field("CUST CLASS", "CUST", kCust, 1, 90, 4, kCustClass));
      elements.push_back(data_field("MEM CLASS", "MEMCUST", kMemCust, 1, 90, 4, kMemClass));
    });
  }

  // A customer of a class; no note.
  void set_customer(int32_t no, const std::string& name, std::string_view cls) {
    CustomerFileRun::set_customer(no, name);
    set_text(name_of(" NOTE"), padded("", 10));
    set_text(name_of(" CLASS"), cls);
  }
  std::string note() {
    std::string n = text(name_of(" NOTE"), 10);
    return n.erase(n.find_last_not_of(' ') + 1);
  }
  // The names READNEXT reads from the first record on, one run each.
  std::vector<std::string> names_in_key_order(uint8_t first_ep, uint8_t next_ep) {
    std::vector<std::string> out;
    set_binary(name_of(" NO"), 0);
    EXPECT_EQ(run(first_ep), kJumpNormal);
    for (int guard = 0; cond() == 1 && guard < 20; ++guard) {
      out.push_back(name());
      EXPECT_EQ(run(next_ep), kJumpNormal);
    }
    return out;
  }

  static constexpr uint32_t kSecurityRole = 8;
  static constexpr uint32_t kCustClass = 621, kMemClass = 671;
};

TEST_P(SecurityFilterRun, ReadsSkipTheRecordsOfClassesTheProfileLacks) {
  const std::string file = GetParam().file;
  const std::string key = padded(name_of(" NO"), 22);
  const auto keyed = [&](Stmt s) { return s.text(101, key); };
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}),
       keyed(file_stmt(3, 1, kVerbRead, file, {0, 0})), keyed(file_stmt(4, 1, kVerbRead, file, {1, 0})),
       file_stmt(5, 100, kVerbBegAt, file, {7}).field(100, "TST", name_of(" NO")),
       file_stmt(5, 200, kVerbReadNext, file, {0, 0}), file_stmt(6, 1, kVerbReadNext, file, {0, 0}),
       file_stmt(7, 100, kVerbBegAt, file, {7}).field(100, "TST", name_of(" NO")),
       file_stmt(7, 200, kVerbReadNext, file, {1, 0}), file_stmt(8, 1, kVerbReadNext, file, {1, 0}),
       // A BEG READ loop with a hold that marks every record it reads.
       file_stmt(9, 100, kVerbBegRead, file, {1}),
       Stmt(9, 200, kVerbSet).field(88, "TST", name_of(" NOTE")).constant(118, "SEEN"),
       file_stmt(9, 300, kVerbRewrite, file, {0}), file_stmt(9, 400, kVerbEndRead, file),
       file_stmt(10, 100, kVerbBegAt, file, {7}).field(100, "TST", name_of(" NO")),
       file_stmt(10, 200, kVerbEndAt, file, {7}).constant(100, "4"), file_stmt(10, 300, kVerbReadNext, file, {0, 0})});
  ASSERT_TRUE(compile()) << code();
  start_process();

  struct Customer {
    int32_t no;
    const char* name;
    const char* cls;
    bool shown;
  };
  // The profile grants classes 3 and 12: bits 3 of byte 0 and 4 of byte 1.
  const uint8_t map[2] = {0x08, 0x10};
  const Customer customers[] = {
      {1, "THREE", "   3", true},         {2, "ELEVEN", "  11", false},  // the bit beside a granted one
      {3, "UNCLASSED", "    ", true},     {4, "TWELVE", "0012", true},
      {5, "SIXTEEN", "  16", false},      // the first class past the map
      {6, "BEYOND", "9999", false},       {7, "ZERO", "   0", false},
  };
  ASSERT_EQ(run(1), kJumpNormal);
  ASSERT_EQ(cond(), 1u) << process.file_status;
  for (const Customer& c : customers) {
    set_customer(c.no, c.name, c.cls);
    ASSERT_EQ(run(2), kJumpNormal);
    ASSERT_EQ(cond(), 1u) << c.name;  // writing is not filtered
  }
  process.security_map = map;
  process.security_map_size = sizeof map;

  std::vector<std::string> shown;
  for (const Customer& c : customers)
    if (c.shown) shown.emplace_back(c.name);
  EXPECT_EQ(names_in_key_order(5, 6), shown);
  EXPECT_EQ(process.file_status, kFmNotFound);
  // The records refused on the way to the end do not stay in the area.
  EXPECT_EQ(name(), shown.back());
  EXPECT_EQ(names_in_key_order(7, 8), shown) << "with a hold";
  EXPECT_EQ(name(), shown.back());
  // Up to TWELVE (number 4): the refused record that ends the range is not
  // kept either.
  EXPECT_EQ(names_in_key_order(10, 6), shown) << "up to the END AT key";
  EXPECT_EQ(name(), shown.back());

  for (uint8_t read : {3, 4}) {
    for (const Customer& c : customers) {
      SCOPED_TRACE(std::string(c.name) + (read == 4 ? " with a hold" : ""));
      set_customer(c.no, "", "");
      process.file_status = 0;
      ASSERT_EQ(run(read), kJumpNormal);
      EXPECT_EQ(cond(), c.shown ? 1u : 2u);
      EXPECT_EQ(process.file_status, c.shown ? 0u : kFmKeyNotFound);
      // A refused record is not found: none of it reaches the record area.
      EXPECT_EQ(name(), c.shown ? c.name : "");
    }
  }

  ASSERT_EQ(run(9), kJumpNormal);
  EXPECT_EQ(name(), shown.back()) << "the loop leaves its last shown record";
  process.security_map = nullptr;  // no profile: every record shows
  std::vector<std::string> all, marked;
  for (const Customer& c : customers) {
    all.emplace_back(c.name);
    set_customer(c.no, "", "");
    ASSERT_EQ(run(3), kJumpNormal);
    if (note() == "SEEN") marked.emplace_back(c.name);
  }
  EXPECT_EQ(marked, shown) << "the loop marks the records it shows";
  EXPECT_EQ(names_in_key_order(5, 6), all);
}

INSTANTIATE_TEST_SUITE_P(Files, SecurityFilterRun, kCustomerFiles, run_file_name);

// ---- where the file statements find their file: the NEXT fields

// The process works in database DB1 on version 01 of "TST". Its statements
// name the design file NOTES of "0AD", which every application has one
// of (directory entries exist for the NOTES of "TST" 01 only), and data
// files of "TST": CUST on disk in DB1 and DB2, MEMCUST in memory, and
// OWNED, whose name belongs to its owner's level.
class FileRoutingRun : public FileRun {
 public:
  void SetUp() override {
    FileRun::SetUp();
    LayoutRecord notes = data_file("NOTES", kNotes, 3).set("key_count", 1);
    notes.set("key_elements", 0, kNoteKey).set("key_segs", 0, 1);
    edit_design_file("0AD", "00", fd_file, kFile, [&](std::vector<LayoutRecord>& files) { files.push_back(notes); });
    // OWNED: a data file whose name belongs to its owner's level.
    edit_design_file("TST", "01", fd_file, kFile, [](std::vector<LayoutRecord>& files) {
      files.push_back(data_file("OWNED", kOwned, 3).text("own_control_class", "1").set("key_count", 1)
                          .set("key_elements", 0, kOwnedNo).set("key_segs", 0, 1));
    });
    edit_design_file("TST", "01", fd_element, kElement, [](std::vector<LayoutRecord>& elements) {
      elements.push_back(key_field(data_field("OWNED NO", "OWNED", kOwned, 5, 0, 4, kOwnedNo)));
    });
    ASSERT_TRUE(write_design_file("0AD", "00", fd_initial, {}));
    ASSERT_TRUE(write_design_file("0AD", "00", fd_element,
                                  {key_field(data_field("NOTE KEY", "NOTES", kNotes, 1, 0, 8, kNoteKey)),
                                   data_field("NOTE TEXT", "NOTES", kNotes, 1, 8, 20, kNoteKey + 1)}));
    // CUST has a directory entry in DB2 as well (the fixture's is in DB1).
    ASSERT_TRUE(add_system_records(fd_sysdir, {design_sysdir("   ", "TST", "01", "NOTES"),
                                               design_sysdir("DB2", "TST", "  ", "CUST"),
                                               design_sysdir("   ", "TST", "  ", "OWNED")}));
    // DB2, and the blank database of the files that belong to a level.
    ASSERT_TRUE(add_system_records(fd_database, {LayoutRecord(kDatabase).text("db", "DB2"), LayoutRecord(kDatabase)}));
    std::memcpy(process.database, "DB1", 3);
    std::memcpy(process.application, "TST", 3);
    std::memcpy(process.version, "01", 2);
  }

  struct Next {
    std::string db, appl, ver;
    bool operator==(const Next&) const = default;
  };
  void set_next(const Next& n) {
    std::memcpy(process.next_database, padded(n.db, 3).data(), 3);
    std::memcpy(process.next_application, padded(n.appl, 3).data(), 3);
    std::memcpy(process.next_version, padded(n.ver, 2).data(), 2);
  }
  Next next() const {
    const auto trimmed = [](const char* p, size_t n) {
      std::string s(p, n);
      return s.erase(s.find_last_not_of(' ') + 1);
    };
    return {trimmed(process.next_database, 3), trimmed(process.next_application, 3),
            trimmed(process.next_version, 2)};
  }
  // The record area of NOTES: key K1 and the note.
  void set_note(std::string_view note) {
    std::memcpy(field("NOTE KEY", "0AD"), "K1      ", 8);
    std::memcpy(field("NOTE TEXT", "0AD"), padded(note, 20).data(), 20);
  }
  std::string note() {
    std::string n(reinterpret_cast<const char*>(field("NOTE TEXT", "0AD")), 20);
    return n.erase(n.find_last_not_of(' ') + 1);
  }

  static constexpr uint32_t kNotes = 51, kNoteKey = 901, kOwned = 52, kOwnedNo = 911;
};

std::ostream& operator<<(std::ostream& out, const FileRoutingRun::Next& n) {
  return out << "{" << n.db << "," << n.appl << "," << n.ver << "}";
}

TEST_F(FileRoutingRun, TheNextFieldsDirectOneStatementToAnotherDatabaseApplicationOrVersion) {
  const auto notes = [](uint8_t ep, uint16_t verb, std::initializer_list<uint8_t> options = {}) {
    return file_stmt(ep, 1, verb, "NOTES", options, "0AD");
  };
  enum : uint8_t { kCreate = 1, kWrite, kClose, kOpen, kRead, kScratch, kIfExist, kCreateMemory, kCloseMine };
  add({notes(kCreate, kVerbCreate, {'1', 0}), notes(kWrite, kVerbWrite, {0}), notes(kClose, kVerbClose, {'1'}),
       notes(kOpen, kVerbOpen, {'1', 0}), notes(kRead, kVerbRead, {0, 0}).text(101, padded("NOTE KEY", 22)),
       notes(kScratch, kVerbScratch, {0}), notes(kIfExist, kVerbIfExist, {0}),
       file_stmt(kCreateMemory, 1, kVerbCreate, "MEMCUST", {'1', 0}), notes(kCloseMine, kVerbClose, {'0'})});
  ASSERT_TRUE(compile()) << code();
  start_process();

  struct Step {
    std::string what;
    uint8_t event_point;
    Next next;                  // the NEXT fields set before the statement
    std::string text;           // the note written, or read ("" for none)
    uint32_t code = kJumpNormal;
    uint32_t condition = 1;     // 0: none to look at
    uint32_t status = 0;        // the file-status word afterwards
    Next next_after;
  };
  const Next none{};
  const Step steps[] = {
      {"create: the process's application and version; a design file takes no database", kCreate, {"DB2", "", ""},
       "", kJumpNormal, 1, 0, {"DB2", "", ""}},
      {"write into TST 01", kWrite, none, "TST 01", kJumpNormal, 1, 0, none},
      {"close leaves the NEXT fields to the next statement", kClose, {"", "0LA", ""}, "", kJumpNormal, 0, 0,
       {"", "0LA", ""}},
      {"create: the next application, a system one, at version 00", kCreate, {"", "0LA", "07"}, "", kJumpNormal, 1,
       0, none},
      {"write into 0LA 00", kWrite, none, "0LA 00", kJumpNormal, 1, 0, none},
      {"close", kClose, none, "", kJumpNormal, 0, 0, none},
      {"open: the process's own application again", kOpen, none, "", kJumpNormal, 1, 0, none},
      {"read from TST 01", kRead, none, "TST 01", kJumpNormal, 1, 0, none},
      {"close this use of it", kCloseMine, none, "", kJumpNormal, 0, 0, none},
      {"open: the next application", kOpen, {"", "0LA", ""}, "", kJumpNormal, 1, 0, none},
      {"read from 0LA 00", kRead, none, "0LA 00", kJumpNormal, 1, 0, none},
      {"close again", kClose, none, "", kJumpNormal, 0, 0, none},
      {"open: a next version without a directory entry", kOpen, {"", "", "02"}, "", kJumpNormal, 2,
       kFmNoDirectoryEntry, none},
      {"read: the file is not open", kRead, none, "", kRunError, 0, 0, none},
      {"if exist: the next application's copy", kIfExist, {"", "0LA", ""}, "", kJumpNormal, 1, 0, none},
      {"scratch: the next application's copy", kScratch, {"", "0LA", ""}, "", kJumpNormal, 1, 0, none},
      {"if exist: it is gone", kIfExist, {"", "0LA", ""}, "", kJumpNormal, 2, kMsgFileMissing, none},
      {"if exist: the process's own copy stays", kIfExist, none, "", kJumpNormal, 1, 0, none},
      {"a memory file takes none of the NEXT fields", kCreateMemory, {"DB2", "ABC", "07"}, "", kJumpNormal, 1, 0,
       {"DB2", "ABC", "07"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    set_next(s.next);
    process.file_status = 0;
    set_note(s.event_point == kWrite ? s.text : "");
    EXPECT_EQ(run(s.event_point), s.code);
    if (s.condition) {
      EXPECT_EQ(cond(), s.condition);
    }
    EXPECT_EQ(process.file_status, s.status);
    EXPECT_EQ(next(), s.next_after);
    if (s.event_point == kRead && s.code == kJumpNormal) {
      EXPECT_EQ(note(), s.text);
    }
  }
}

TEST_F(FileRoutingRun, NextDatabaseDirectsOneStatementOnADataFile) {
  const auto cust = [](uint8_t ep, uint16_t verb, std::initializer_list<uint8_t> options = {}) {
    return file_stmt(ep, 1, verb, "CUST", options);
  };
  enum : uint8_t { kCreate = 1, kWrite, kClose, kOpen, kRead, kScratch, kIfExist, kCreateOwned, kIfExistOwned };
  add({cust(kCreate, kVerbCreate, {'1', 0}), cust(kWrite, kVerbWrite, {0}), cust(kClose, kVerbClose, {'1'}),
       cust(kOpen, kVerbOpen, {'1', 0}), cust(kRead, kVerbRead, {0, 0}).text(101, padded("CUST NO", 22)),
       cust(kScratch, kVerbScratch, {0}), cust(kIfExist, kVerbIfExist, {0}),
       file_stmt(kCreateOwned, 1, kVerbCreate, "OWNED", {'1', 0}),
       file_stmt(kIfExistOwned, 1, kVerbIfExist, "OWNED", {0})});
  ASSERT_TRUE(compile()) << code();
  start_process();

  struct Step {
    std::string what;
    uint8_t event_point;
    std::string next_db;   // NEXT DATABASE before the statement
    std::string name;      // customer 1's name written, or read
    uint32_t code;
    uint32_t condition;    // 0: none to look at
    uint32_t status;       // the file-status word afterwards
    std::string next_db_after;
  };
  const Step steps[] = {
      {"create in the next database", kCreate, "DB2", "", kJumpNormal, 1, 0, ""},
      {"write into DB2", kWrite, "", "IN DB2", kJumpNormal, 1, 0, ""},
      {"close leaves NEXT DATABASE to the next statement", kClose, "DB9", "", kJumpNormal, 0, 0, "DB9"},
      {"create in the process's database", kCreate, "", "", kJumpNormal, 1, 0, ""},
      {"write into DB1", kWrite, "", "IN DB1", kJumpNormal, 1, 0, ""},
      {"close", kClose, "", "", kJumpNormal, 0, 0, ""},
      {"open in the next database", kOpen, "DB2", "", kJumpNormal, 1, 0, ""},
      {"read from DB2", kRead, "", "IN DB2", kJumpNormal, 1, 0, ""},
      {"close again", kClose, "", "", kJumpNormal, 0, 0, ""},
      {"open in the process's database", kOpen, "", "", kJumpNormal, 1, 0, ""},
      {"read from DB1", kRead, "", "IN DB1", kJumpNormal, 1, 0, ""},
      {"close once more", kClose, "", "", kJumpNormal, 0, 0, ""},
      {"open in a database without a directory entry", kOpen, "DB9", "", kJumpNormal, 2, kFmNoDirectoryEntry, ""},
      {"if exist in the next database", kIfExist, "DB2", "", kJumpNormal, 1, 0, ""},
      {"scratch in the next database", kScratch, "DB2", "", kJumpNormal, 1, 0, ""},
      {"if exist: gone from DB2", kIfExist, "DB2", "", kJumpNormal, 2, kMsgFileMissing, ""},
      {"if exist: DB1's stays", kIfExist, "", "", kJumpNormal, 1, 0, ""},
      {"a file of its owner's level takes no database", kCreateOwned, "DB2", "", kJumpNormal, 1, 0, "DB2"},
      {"if exist: the same file whatever NEXT DATABASE says", kIfExistOwned, "DB2", "", kJumpNormal, 1, 0, "DB2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    set_next({s.next_db, "", ""});
    process.file_status = 0;
    set_binary("CUST NO", 1);
    set_text("CUST NAME", padded(s.event_point == kWrite ? s.name : "", 20));
    EXPECT_EQ(run(s.event_point), s.code);
    if (s.condition) {
      EXPECT_EQ(cond(), s.condition);
    }
    EXPECT_EQ(process.file_status, s.status);
    EXPECT_EQ(next(), (Next{s.next_db_after, "", ""}));
    if (s.event_point == kRead) {
      EXPECT_EQ(text("CUST NAME", 20), padded(s.name, 20));
    }
  }
}

}  // namespace
}  // namespace vorn::test
