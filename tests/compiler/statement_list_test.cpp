// SC_STMT_LIST: one event point's statements of a STMT design file as
// display lines in an output file, through the internal-function table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/statements/statement_list.h"
#include "core/control_block.h"
#include "editors/display_line.h"
#include "editors/statement_record.h"
#include "files/front/record_access.h"
#include "interpreter/internal_functions.h"
#include "interpreter/interpreter_seams.h"
#include "support/design_builders.h"
#include "support/seam_guard.h"

namespace vorn::test {
namespace {

// Describes the output work file: records of 80 bytes in a memory file, the same 80 that lines()
// reads back and statement() cuts its text to.
bool fd_lines(fdb& fd, KeyArray, SegArray) {
  fd_init(fd, kMemoryFile, 80, 0, nullptr, 0);
  fd_name_work(fd, "TS", "LS", kDirData);
  return true;
}

// SetUp writes a small statement file and fills a parameter record that asks for event point 5 of
// ORDERS. Each test then calls the lister and compares what lines() reads from output_ with texts
// built here.
class StatementList : public DesignRootTest {
 protected:
  void SetUp() override {
    DesignRootTest::SetUp();
    const StmtKey ep5{{2, "ORDERS"}, 0, 0, "", 0, 5};
    // Statement number 0 is the stamp. It goes into the file but not into expected_, so a listing
    // that includes it fails.
    LayoutRecord stamp = design_stmt(ep5, 0, kVerbDebug);
    LayoutRecord message = design_stmt(ep5, 200, kVerbMessage, "T");
    std::memcpy(message.data() + kStmtOperandOffset, "ORDER SAVED", 11);
    // The last two records are near misses: one has the same name but event point 6, the other has
    // event point 5 but the name OTHER. Neither may appear in the listing.
    ASSERT_TRUE(write_design_file("TST", "01", fd_stmt,
                                  {stamp, design_stmt(ep5, 100, kVerbComment), message,
                                   design_stmt(ep5.at_event_point(6), 100, 29 /* END */),
                                   design_stmt({{2, "OTHER"}, 0, 0, "", 0, 5}, 100, 29 /* END */)}));
    expected_ = {statement(ep5, 100, kVerbComment), statement(ep5, 200, kVerbMessage, "T", "ORDER SAVED")};
    ASSERT_TRUE(fill_work_file(output_, fd_lines, ctl.sys_level, {}));
    // Blanks go in first because the name is blank-padded; the binary fields are set afterwards,
    // or the fill would overwrite them.
    std::memset(parm_, ' ', sizeof parm_);
    std::memcpy(parm_, "TST01", 5);
    std::memcpy(parm_ + 5, "ORDERS                        ", 30);
    parm_[35] = 2;
    parm_[36] = 0;
    std::memset(parm_ + 40, 0, 4);
    parm_[44] = parm_[45] = 0;
    std::memset(parm_ + 48, 0, 4);
    // The event point wanted. It must match the key the statements were written with; the token
    // test changes it to 7 for its own statements.
    parm_[52] = 5;
    // The result byte starts at 9, neither of the values the tests expect, so a 0 or 1 found later
    // was put there by the call.
    parm_[55] = 9;
  }

  // Builds an expected line with the same formatter as plain() below, so comparisons check which
  // statements are listed and in what order, more than the column layout. substr cuts to 80 but
  // does not pad, and `text` must fit in the record behind the operand offset.
  static std::string statement(const StmtKey& k, uint32_t n, uint16_t verb, std::string_view cond = "",
                               std::string_view text = "") {
    LayoutRecord r = design_stmt(k, n, verb, cond);
    std::memcpy(r.data() + kStmtOperandOffset, text.data(), text.size());
    dstmt s;
    std::memcpy(s.bytes.data(), r.data(), kStmtLen);
    return se_stmt_text(s, false).substr(0, 80);
  }

  // Reads from the first record until a read fails. Every line keeps its full 80 characters,
  // trailing blanks included. A file that cannot be positioned also gives an empty list.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    if (!start_at(output_.access, 0, nullptr, 0)) return out;
    char line[80];
    uint16_t length = 0;
    while (read_next_into(output_.access, reinterpret_cast<uint8_t*>(line), 80, &length)) out.emplace_back(line, 80);
    return out;
  }

  uint8_t parm_[64];
  OpenWorkFile output_;
  std::vector<std::string> expected_;
};

TEST_F(StatementList, ListsTheEventPointsStatementsWithoutTheStampLine) {
  EXPECT_EQ(sc_stmt_list(parm_, output_.access), 1);
  EXPECT_EQ(parm_[55], 1);
  EXPECT_EQ(lines(), expected_);
  // Pins the layout itself: the condition takes the first six columns and the verb starts in the
  // seventh.
  EXPECT_EQ(lines()[1].substr(0, 14), "T     MESSAGE ");
}

// SC_STMT_LIST in the internal-function table, as the engine's start-up
// installs it, taken out again when the test ends.
struct InstalledStatementList {
  InstalledStatementList() {
    sc_init();
    ii_set_internal_function("SC_STMT_LIST", SC_STMT_LIST);
  }
  // Runs even when an ASSERT leaves the test early, so the entry does not stay behind for later
  // tests.
  ~InstalledStatementList() { ii_set_internal_function("SC_STMT_LIST", nullptr); }
};

TEST_F(StatementList, ThroughTheInternalFunctionTable) {
  const InstalledStatementList installed;
  // The test replaces the output_file seam further down; the guard covers that change.
  const SavedGlobal saved_seams(statement_list_seams);
  ii_create_function_file();
  char key[kFunctionNameLength];
  // The key is a fixed-length field padded with blanks, without a terminating zero.
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, "SC_STMT_LIST", 12);
  InternalFunction routine = nullptr;
  uint32_t status = 0;
  ASSERT_TRUE(ii_find_internal_function(key, &routine, &status));
  ASSERT_EQ(routine, &SC_STMT_LIST);
  uint8_t file_area[44] = {};
  const CallArg args[] = {{parm_, 64, 1, 1, true}, {file_area, 44, 1, 2, false}};
  // Without the run-time's files the output file is not found.
  EXPECT_EQ(routine(nullptr, std::span<const CallArg>(args)), 0u);
  // The 9 from SetUp has become 0: a failed call still reports in the parameter record.
  EXPECT_EQ(parm_[55], 0);
  // Static, so that the lambda can use it without a capture.
  static arb* output = output_.access;
  statement_list_seams.output_file = [](pcb*, const CallArg&) { return output; };
  EXPECT_EQ(routine(nullptr, std::span<const CallArg>(args)), 1u);
  EXPECT_EQ(parm_[55], 1);
  EXPECT_EQ(lines(), expected_);
  // A parameter record shorter than its layout is refused.
  const CallArg short_args[] = {{parm_, 40, 1, 1, true}, {file_area, 44, 1, 2, false}};
  // Forty bytes end before the event point at 52 and the result at 55.
  EXPECT_EQ(routine(nullptr, std::span<const CallArg>(short_args)), 0u);
}

// A statement of event point 7 on the token field ORDER STATE with the
// constant `constant` as its second operand.
LayoutRecord token_statement(uint32_t n, uint16_t verb, std::string_view constant) {
  // Offsets count from the start of the operand area: the field name is at 7 and the constant at
  // 37. The constant is stored as characters, so "2" is the digit '2', not a binary 2.
  LayoutRecord r = design_stmt({{2, "ORDERS"}, 0, 0, "", 0, 7}, n, verb);
  uint8_t* op = r.data() + kStmtOperandOffset;
  put_u16(op, 2, 2);
  std::memcpy(op + 4, "TST", 3);
  std::memcpy(op + 7, "ORDER STATE", 11);
  put_u16(op, 32, 2);
  std::memcpy(op + 37, constant.data(), constant.size());
  if (verb == kVerbIf) op[60] = 1;
  return r;
}

TEST_F(StatementList, TokenConstantsOfTestsAndSetShowAsTheirTexts) {
  LayoutRecord state = design_element("ORDER STATE", 5, 9);
  state.text("ref_name", "ORDER STATE").set("token_len", 2);
  ASSERT_TRUE(write_design_file("TST", "01", fd_element, {state}));
  // With these tokens "2" should list as SHIPPED and "1" as OPEN, while "77" matches neither.
  ASSERT_TRUE(write_design_file("TST", "01", fd_token,
                                {design_token("ORDER STATE", 1, "OPEN"), design_token("ORDER STATE", 2, "SHIPPED")}));
  const std::vector<LayoutRecord> stmts = {token_statement(100, kVerbIf, "2"), token_statement(200, kVerbSet, "1"),
                                           token_statement(300, kVerbCompute, "2"),
                                           token_statement(400, kVerbIf, "77")};
  // Takes the place of the statements SetUp wrote; the count of four read back at the end confirms
  // it.
  ASSERT_TRUE(write_design_file("TST", "01", fd_stmt, stmts));
  parm_[52] = 7;
  EXPECT_EQ(sc_stmt_list(parm_, output_.access), 1);
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 4u);
  // The statement's text straight from the formatter, with its number untranslated, as the
  // yardstick for the listed lines.
  auto plain = [&](size_t i) {
    dstmt s;
    std::memcpy(s.bytes.data(), stmts[i].data(), kStmtLen);
    return se_stmt_text(s, false).substr(0, 80);
  };
  // Without this check, SHIPPED in the listed line would not prove that the lister translated
  // anything.
  EXPECT_EQ(plain(0).find("SHIPPED"), std::string::npos);
  EXPECT_NE(got[0].find("SHIPPED"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("OPEN"), std::string::npos) << got[1];
  EXPECT_EQ(got[2], plain(2)) << "COMPUTE keeps its number";
  EXPECT_EQ(got[3], plain(3)) << "a number that is no token stays";
  // The translation is for the listing only: the statements keep numbers.
  std::vector<std::vector<uint8_t>> stored;
  ASSERT_TRUE(read_design_file("TST", "01", fd_stmt, stored));
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0][kStmtOperandOffset + 37], '2');
}

TEST_F(StatementList, WithoutTheStatementFileTheResultIsZero) {
  // Turns TST01 into NOP01, for which no statement file was written.
  std::memcpy(parm_, "NOP", 3);
  EXPECT_EQ(sc_stmt_list(parm_, output_.access), 0);
  EXPECT_EQ(parm_[55], 0);
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace vorn::test
