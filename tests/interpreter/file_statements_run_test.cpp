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

using FileStatementsRun = CustomerFileRun;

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
INSTANTIATE_TEST_SUITE_P(Files, FileStatementsRun, kCustomerFiles, run_file_name);

}  // namespace
}  // namespace vorn::test
