// File statements compiled from statement records and run on a file of
// "TST", on disk (CUST) and in memory (MEMCUST): CREATE, WRITE, READ with
// a hold, REWRITE, READNEXT in key order, CLOSE, OPEN and DELETE, each an
// event point of its own, with the file's control area set up as the
// process runtime sets it up when the process starts.
#include <gtest/gtest.h>

#include <string>

#include "files/file_status.h"
#include "interpreter/file_run_fixture.h"

namespace vorn::test {
namespace {

class FileStatementsRun : public CustomerFileRun {
 public:
  void set_place(const std::string& area, const std::string& town) {
    set_text(name_of(" AREA"), area + std::string(2 - area.size(), ' '));
    set_text(name_of(" TOWN"), town + std::string(8 - town.size(), ' '));
  }
};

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

// READNEXT by the group key CUST PLACE (area, then town; the members lie
// apart in the record), positioned by BEG AT and limited by END AT, both
// taking the members from the record area. The order is the group's, not
// key 0's nor the order the records were written in, and a town decides
// only within an area.
TEST_P(FileStatementsRun, ReadNextInGroupKeyOrder) {
  const std::string file = GetParam().file;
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

// The same table on the disk file and on the memory file: the two must not
// differ in anything a statement sees.
INSTANTIATE_TEST_SUITE_P(Files, FileStatementsRun, kCustomerFiles, run_file_name);

}  // namespace
}  // namespace vorn::test
