// File statements compiled from statement records and run on a file of
// "TST" on each back end a file can live on: in memory (MEMCUST), a native
// keyed file of the data root (CUST) and an SQLite table through unixODBC
// (CUST of another database): CREATE, WRITE, READ with a hold, REWRITE,
// READNEXT in key order, CLOSE, OPEN, DELETE, SCRATCH and IF EXIST, each an
// event point of its own, with the file's control area set up as the
// process runtime sets it up when the process starts; READNEXT in the order
// of a group key; and READ and BEG READ meeting a record that a second
// process holds, which go to the TIMEOUT target.
#include <gtest/gtest.h>

#include <string>

#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "interpreter/file_run_fixture.h"
#include "support/fork_child.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

using RunOnFile = CustomerFileRun;
using FileStatementsRun = CustomerFilesRun;

TEST_P(FileStatementsRun, EveryVerbCompiledAndRun) {
  const std::string file = run_file.file;
  Stmt read = file_stmt(3, 1, kVerbRead, file, {1, 0});
  std::string key = name_of(" NO");
  key.resize(22, ' ');
  read.text(101, key);
  Stmt next = file_stmt(5, 1, kVerbReadNext, file, {0, 0});
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}), read,
       file_stmt(4, 1, kVerbRewrite, file, {0}), next, file_stmt(6, 1, kVerbClose, file, {'1'}),
       file_stmt(7, 1, kVerbOpen, file, {'1', 0}), file_stmt(8, 1, kVerbDelete, file),
       file_stmt(9, 1, kVerbScratch, file, {0}), file_stmt(10, 1, kVerbIfExist, file, {0})});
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
      {"the file exists", 10, 0, "", kJumpNormal, 1, ""},
      {"scratch", 9, 0, "", kJumpNormal, 1, ""},
      {"it exists no more", 10, 0, "", kJumpNormal, 2, ""},
      {"read a scratched file", 3, 1, "", kRunError, 0, ""},
      {"create it anew", 1, 0, "", kJumpNormal, 1, ""},
      {"read 1 of the new file", 3, 1, "", kJumpNormal, 2, ""},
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
      EXPECT_EQ(cond(), s.condition) << "file status " << process.file_status << ": " << last_system_error_text();
    }
    if (!s.name_after.empty()) {
      EXPECT_EQ(name(), s.name_after);
    }
  }
  EXPECT_EQ(process.file_status, kFmKeyNotFound);
}

// READNEXT by the group key CUST PLACE (area, then town; the members lie
// apart in the record), positioned by BEG AT and limited by END AT, both
// taking the members from the record area. The order is the group's, not
// key 0's nor the order the records were written in, and a town decides
// only within an area.
TEST_P(FileStatementsRun, ReadNextInGroupKeyOrder) {
  const std::string file = run_file.file;
  std::string place = name_of(" PLACE");
  place.resize(22, ' ');
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}),
       file_stmt(3, 1, kVerbBegAt, file, {7}).field(100, "TST", place),
       file_stmt(4, 1, kVerbBegAt, file, {8}).field(100, "TST", place),
       file_stmt(5, 1, kVerbEndAt, file, {8}).field(100, "TST", place),
       file_stmt(6, 1, kVerbReadNext, file, {0, 0}).text(101, place)});
  ASSERT_TRUE(compile()) << code();
  start_process();
  ASSERT_EQ(run(1), kJumpNormal);
  ASSERT_EQ(cond(), 1u) << "file status " << process.file_status;
  struct Customer {
    int32_t no;
    const char* area;
    const char* town;
  };
  // In the group's order: 4, 3, 2, then 1 and 5 (equal keys, as written).
  for (const Customer& c : {Customer{1, "S", "AAA"}, Customer{2, "N", "ZZZ"}, Customer{3, "N", "BBB"},
                            Customer{4, "M", "QQQ"}, Customer{5, "S", "AAA"}}) {
    set_customer(c.no, "C" + std::to_string(c.no));
    set_place(c.area, c.town);
    ASSERT_EQ(run(2), kJumpNormal);
    ASSERT_EQ(cond(), 1u) << c.no << ": file status " << process.file_status;
  }

  struct Step {
    std::string what;
    uint8_t event_point;
    const char* area;      // the members put into the record first (null: none)
    const char* town;
    uint32_t condition;
    int32_t no_after;      // 0: not looked at
  };
  const Step steps[] = {
      {"from N BBB on", 3, "N", "BBB", 0, 0},
      {"N BBB", 6, nullptr, nullptr, 1, 3},
      {"N ZZZ", 6, nullptr, nullptr, 1, 2},
      {"S AAA first written", 6, nullptr, nullptr, 1, 1},
      {"S AAA then", 6, nullptr, nullptr, 1, 5},
      {"past the end", 6, nullptr, nullptr, 2, 0},
      {"after N BBB", 4, "N", "BBB", 0, 0},
      {"N ZZZ next", 6, nullptr, nullptr, 1, 2},
      {"from the start", 3, "", "", 0, 0},
      {"up to N ZZZ", 5, "N", "ZZZ", 0, 0},
      {"M QQQ", 6, nullptr, nullptr, 1, 4},
      {"N BBB in the range", 6, nullptr, nullptr, 1, 3},
      {"N ZZZ is the limit", 6, nullptr, nullptr, 2, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.area) set_place(s.area, s.town);
    EXPECT_EQ(run(s.event_point), kJumpNormal);
    if (s.condition) {
      EXPECT_EQ(cond(), s.condition) << "file status " << process.file_status;
    }
    if (s.no_after) {
      EXPECT_EQ(number(), s.no_after);
    }
  }
}

// BEG AT and END AT with values longer than the key they start or end:
// the 24-character field RECNAME on the 20-character name key, and the
// constant 5, which compiles into a 4-byte number, on the 2-byte rank key;
// both keys allow duplicates. A value counts over the key's length only,
// so what lies past it (RECNAME's blanks, the constant's high bytes)
// decides nothing: the two customers of equal key, numbered on either side
// of what those bytes would make of a number, are both in or both out. The
// 6-character RECTEXT is a leading part of the name key and stays one:
// a start after it passes every name that begins with it.
// READNEXT and a BEG READ loop see the same records, on the disk file as in
// memory; the customers lie in the same order along both keys.
TEST_P(FileStatementsRun, KeyValueLongerThanTheKey) {
  const std::string file = run_file.file;
  const auto key_name = [&](const char* suffix) {
    std::string k = name_of(suffix);
    k.resize(22, ' ');
    return k;
  };
  // Per key value: the event points that read along its key (READNEXT, a
  // BEG READ loop adding up the numbers it sees in RECNO, a BEG AT from the
  // lowest key), then BEG AT inclusive and exclusive, END AT inclusive and
  // exclusive of the value.
  struct Value {
    std::string what;
    const char* key;
    const char* field;     // null: the constant
    const char* constant;
    uint8_t read, loop, lowest, first;
  };
  const Value values[] = {
      {"a longer field", " NAME", "RECNAME", nullptr, 3, 4, 5, 6},
      {"a shorter field", " NAME", "RECTEXT", nullptr, 3, 4, 5, 10},
      {"a longer constant", " RANK", nullptr, "5", 14, 15, 16, 17},
  };
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}),
       file_stmt(5, 1, kVerbBegAt, file, {7}).field(100, "TST", "RECFIRST"),
       file_stmt(16, 1, kVerbBegAt, file, {7}).constant(100, "0")});
  for (const Value& v : values) {
    if (&v != values && v.read == (&v - 1)->read) continue;  // its key's reading statements are there
    add({file_stmt(v.read, 1, kVerbReadNext, file, {0, 0}).text(101, key_name(v.key)),
         file_stmt(v.loop, 100, kVerbBegRead, file, {0}).text(100, key_name(v.key)),
         Stmt(v.loop, 200, kVerbCompute).field(88, "TST", "RECNO").field(118, "TST", name_of(" NO")).byte(148, '+'),
         file_stmt(v.loop, 300, kVerbEndRead, file)});
  }
  for (const Value& v : values) {
    uint8_t ep = v.first;
    for (uint16_t verb : {kVerbBegAt, kVerbEndAt})
      for (uint8_t option : {uint8_t{7}, uint8_t{8}}) {
        Stmt s = file_stmt(ep++, 1, verb, file, {option});
        add(v.field ? s.field(100, "TST", v.field) : s.constant(100, v.constant));
      }
  }
  ASSERT_TRUE(compile()) << code() << ::testing::PrintToString(errors());
  start_process();
  ASSERT_EQ(run(1), kJumpNormal);
  ASSERT_EQ(cond(), 1u) << "file status " << process.file_status;
  struct Customer {
    int32_t no;
    const char* name;
    int16_t rank;
  };
  // Along either key: 1000, 10, 600000000, 100.
  for (const Customer& c : {Customer{10, "SMITH", 5}, Customer{100, "TAYLOR", 7}, Customer{1000, "ADAMS", 1},
                            Customer{600000000, "SMITH", 5}}) {
    set_customer(c.no, c.name);
    put_u16(field(name_of(" RANK")), 0, static_cast<uint16_t>(c.rank));
    ASSERT_EQ(run(2), kJumpNormal);
    ASSERT_EQ(cond(), 1u) << c.no << ": file status " << process.file_status;
  }
  std::string smith = "SMITH";
  smith.resize(24, ' ');
  set_text("RECNAME", smith);
  set_text("RECTEXT", "SMITH ");
  set_text("RECFIRST", " ");  // below every name

  enum Start : uint8_t { kLowest, kFrom, kAfter };
  enum End : uint8_t { kNoEnd, kUpTo, kBefore };
  struct Case {
    std::string what;
    Start start;
    End end;
    std::vector<int32_t> read;  // the customers READNEXT reads, in order
    int32_t loop_sum;           // the sum of the numbers the BEG READ loop sees
  };
  const Case cases[] = {
      {"from the value on", kFrom, kNoEnd, {10, 600000000, 100}, 600000110},
      {"after the value", kAfter, kNoEnd, {100}, 100},
      {"up to the value", kLowest, kUpTo, {1000, 10, 600000000}, 600001010},
      {"before the value", kLowest, kBefore, {1000}, 1000},
      {"the value alone", kFrom, kUpTo, {10, 600000000}, 600000010},
  };
  for (const Value& v : values)
    for (const Case& c : cases) {
      SCOPED_TRACE(v.what + ", " + c.what);
      const auto set_range = [&] {
        EXPECT_EQ(run(c.start == kLowest ? v.lowest : static_cast<uint8_t>(v.first + c.start - kFrom)), kJumpNormal);
        if (c.end != kNoEnd) {
          EXPECT_EQ(run(static_cast<uint8_t>(v.first + 2 + c.end - kUpTo)), kJumpNormal);
        }
      };
      set_range();
      std::vector<int32_t> read;
      while (read.size() <= c.read.size() && run(v.read) == kJumpNormal && cond() == 1) read.push_back(number());
      EXPECT_EQ(read, c.read);
      EXPECT_EQ(process.file_status, kFmNotFound) << "the range ends as the file does";
      set_range();
      set_binary("RECNO", 0);
      EXPECT_EQ(run(v.loop), kJumpNormal);
      EXPECT_EQ(binary("RECNO"), c.loop_sum);
    }
}

// A start value holding a NUL byte (RECFIRST as the process starts it,
// zeroed): in memory and in a native file it lies below every name, so
// READNEXT after BEG AT reads the first. An SQL text column cannot hold the
// byte, so the SQL driver refuses the start with a system error (its text
// names the column); as on every back end, a start that failed shows in the
// READNEXT after it, which finds the file not positioned.
TEST_P(FileStatementsRun, AStartValueHoldingANulByte) {
  const std::string file = run_file.file;
  std::string name_key = name_of(" NAME");
  name_key.resize(22, ' ');
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}),
       file_stmt(3, 1, kVerbBegAt, file, {7}).field(100, "TST", "RECFIRST"),
       file_stmt(4, 1, kVerbReadNext, file, {0, 0}).text(101, name_key)});
  ASSERT_TRUE(compile()) << code() << ::testing::PrintToString(errors());
  start_process();
  ASSERT_EQ(run(1), kJumpNormal);
  for (const auto& [no, name] : {std::pair{1, "SMITH"}, std::pair{2, "ADAMS"}}) {
    set_customer(no, name);
    ASSERT_EQ(run(2), kJumpNormal);
    ASSERT_EQ(cond(), 1u) << "file status " << process.file_status;
  }
  ASSERT_EQ(text("RECFIRST", 1), std::string(1, '\0'));
  set_customer(0, "");
  process.file_status = 0;
  EXPECT_EQ(run(3), kJumpNormal);
  EXPECT_EQ(run(4), kJumpNormal);
  if (run_file.sql) {
    EXPECT_EQ(cond(), 2u);
    EXPECT_EQ(process.file_status, kFmNotPositioned);
    EXPECT_NE(last_system_error_text().find(" holds a NUL byte"), std::string::npos) << last_system_error_text();
  } else {
    EXPECT_EQ(cond(), 1u) << "file status " << process.file_status;
    EXPECT_EQ(number(), 2);
    EXPECT_EQ(name(), "ADAMS");
  }
}

// ---- a record another process holds (disk files only: a memory file
// belongs to one process)

// The other process opens CUST itself and holds customer `no` until told.
int hold_in_child(const TempDataRoot& root, fdb d, int32_t no, Channel& held, Channel& done) {
  if (!start_file_manager_on_native_driver(root) || !fm_open(d, ctl.sys_level, fm_option::kTemporary, 15, 15)) {
    held.send('x');
    return 1;
  }
  uint8_t key[4];
  put_u32(key, 0, static_cast<uint32_t>(no));
  std::array<uint8_t, 100> record{};
  if (!read_by_key(d.arb, 0, key, sizeof key, record.data(), record.size(), arb_mode::kHold)) {
    held.send('x');
    return 2;
  }
  held.send('h');
  done.receive();
  return 0;
}

using HeldElsewhere = RunOnFile;

// READ with a hold and a BEG READ loop with holds, each after a TIMEOUT of
// 0 to a label: the record the other process holds sends the code to the
// label at once, with 200530 and the statement's condition false for the
// READ, and with the loop as it was for BEG READ (its body saw the records
// before). Once the other process lets go, the same READ gets the record.
TEST_F(HeldElsewhere, AHoldTimesOutToTheTimeoutTarget) {
  const std::string file = run_file.file;
  std::string key = name_of(" NO");
  key.resize(22, ' ');
  const auto mark = [](uint8_t ep, uint32_t n, const char* field, const char* text) {
    return Stmt(ep, n, kVerbSet).field(88, "TST", field).constant(118, text);
  };
  const auto labelled = [](uint8_t ep, uint32_t n, uint16_t verb, const char* label) {
    return Stmt(ep, n, verb).label(label);
  };
  add({file_stmt(1, 1, kVerbCreate, file, {'1', 0}), file_stmt(2, 1, kVerbWrite, file, {0}),
       // READ
       mark(3, 100, "RECTEXT", "START"), labelled(3, 200, kVerbTimeout, "RLATE").constant(118, "0"),
       file_stmt(3, 300, kVerbRead, file, {1, 0}).text(101, key), mark(3, 400, "RECTEXT", "READ"),
       labelled(3, 500, kVerbLabel, "RLATE"), mark(3, 600, "RECNO", "1"),
       // BEG READ
       mark(4, 100, "RECTEXT", "START"), labelled(4, 200, kVerbTimeout, "LLATE").constant(118, "0"),
       file_stmt(4, 300, kVerbBegRead, file, {1}),
       Stmt(4, 400, kVerbSet).field(88, "TST", "RECTEXT").field(118, "TST", name_of(" NAME")),
       file_stmt(4, 500, kVerbEndRead, file), mark(4, 600, "RECTEXT", "ENDED"), labelled(4, 700, kVerbLabel, "LLATE"),
       mark(4, 800, "RECNO", "1")});
  ASSERT_TRUE(compile()) << code() << ::testing::PrintToString(errors());
  start_process();
  ASSERT_EQ(run(1), kJumpNormal);
  ASSERT_EQ(cond(), 1u) << "file status " << process.file_status;
  for (const auto& [no, name] : {std::pair{1, "FIRST"}, std::pair{2, "SECOND"}, std::pair{3, "THIRD"}}) {
    set_customer(no, name);
    ASSERT_EQ(run(2), kJumpNormal);
  }

  Channel held, done;
  const int child = fork_child([&] { return hold_in_child(root, description(), 2, held, done); });
  ASSERT_EQ(held.receive(), 'h');

  // The record the other process holds comes with 200530, as the driver
  // delivers it, into the record area; the code goes on at the label.
  struct Step {
    std::string what;
    uint8_t event_point;
    int32_t no;            // the key put into the record first (0: none)
    uint32_t file_status;  // after the run
    uint32_t condition;    // 1 true, 2 false, 3 left undefined (a loop head sets none)
    std::string text;      // RECTEXT after the run
    std::string name;      // the customer in the record area after the run
  };
  const auto run_step = [&](const Step& s) {
    SCOPED_TRACE(s.what);
    set_binary("RECNO", 0);
    if (s.no) set_binary(name_of(" NO"), s.no);
    process.file_status = 0;
    result = 0;
    EXPECT_EQ(run(s.event_point), kJumpNormal);
    EXPECT_EQ(process.file_status, s.file_status);
    EXPECT_EQ(cond(), s.condition);
    EXPECT_EQ(text("RECTEXT", 6), s.text);
    EXPECT_EQ(name(), s.name);
    EXPECT_EQ(binary("RECNO"), 1) << "the code after the label ran";
  };
  for (const Step& s : {Step{"read the held record", 3, 2, kFmLocked, 2, "START ", "SECOND"},
                        Step{"read another", 3, 3, 0, 1, "READ  ", "THIRD"},
                        Step{"read loop up to the held record", 4, 0, 0, 3, "FIRST ", "SECOND"}})
    run_step(s);
  done.send('d');
  ASSERT_EQ(wait_child(child), 0);
  run_step({"read it once the other process let go", 3, 2, 0, 1, "READ  ", "SECOND"});
}

// The same tables on each back end: they must not differ in anything a
// statement sees, but where a test says so.
INSTANTIATE_TEST_SUITE_P(Files, FileStatementsRun, kCustomerFiles, run_file_name);

}  // namespace
}  // namespace vorn::test
