// The statement editor's editing commands in scripted sessions on the
// headless terminal: CHANGE and insert, the range commands and the copy
// buffer, search and replace, and the external copy, each checked on the
// STMT records the session leaves and their audit stamps.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/record_layout.h"
#include "editors/display_line.h"
#include "editors/statement/edit_commands.h"
#include "editors/statement/external_copy.h"
#include "editors/statement/field_help.h"
#include "editors/statement/search_replace.h"
#include "editors/statement/statement_audit.h"
#include "editors/statement_parser.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "statement_session.h"

namespace vorn::test {
namespace {

constexpr uint16_t kTab = 0x109, kDown = 0x128, kUp = 0x126, kRight = 0x127, kLeft = 0x125, kBackspace = 0x108,
                   kScrollUp = 0x126;

class StatementEditing : public StatementEditorSession {
 protected:
  void SetUp() override {
    StatementEditorSession::SetUp();
    current_keys = keys;
    install_statement_edit_commands();
  }

  // Statements of an event point of ORDER ENTRY from their display lines.
  void write_lines(uint8_t ep, const std::vector<std::string>& lines) {
    std::vector<LayoutRecord> records;
    auto p = parm(ep);
    uint32_t n = 0;
    for (const std::string& text : lines) {
      se_blk blk;
      std::memset(blk.line, ' ', sizeof blk.line);
      std::memcpy(blk.line, text.data(), text.size());
      dstmt s = stmt_key_template(p.data());
      ASSERT_TRUE(se_degen_stmt(blk, s, nullptr, nullptr)) << text;
      s.set_number(++n * 100);
      records.emplace_back(kStmt, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()));
    }
    ASSERT_TRUE(write_design_file("DEM", "01", fd_stmt, records));
  }

  // The statements of an event point as stored, in order.
  std::vector<dstmt> statements(uint8_t ep) {
    std::vector<dstmt> out;
    for (const auto& r : stored()) {
      dstmt s;
      std::copy(r.begin(), r.end(), s.bytes.begin());
      if (get_uint(s.bytes.data(), kStmt.field("event_point")) == ep && !is_stamp_line(s)) out.push_back(s);
    }
    return out;
  }
  static std::string text(const dstmt& s) { return trimmed(se_stmt_text(s, false)); }
  static std::string trimmed(std::string t) {
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
  std::vector<std::string> texts(uint8_t ep) {
    std::vector<std::string> out;
    for (const dstmt& s : statements(ep)) out.push_back(text(s));
    return out;
  }
  static uint32_t added_date(const dstmt& s) { return get_u32(s.bytes.data(), kStmt.field("added").offset); }
  static uint32_t changed_date(const dstmt& s) { return get_u32(s.bytes.data(), kStmt.field("changed").offset); }
  static std::string added_by(const dstmt& s) {
    return std::string(reinterpret_cast<const char*>(s.bytes.data()) + kStmt.field("added_by").offset, 3);
  }
  static std::string changed_by(const dstmt& s) {
    return std::string(reinterpret_cast<const char*>(s.bytes.data()) + kStmt.field("changed_by").offset, 3);
  }

  void type(const std::string& s) {
    for (char c : s) keys->push_key(static_cast<uint16_t>(static_cast<uint8_t>(c)));
  }
  void press(uint16_t key, int times = 1) {
    for (int i = 0; i < times; ++i) keys->push_key(key);
  }

  // The whole session: keys queued, the editor run, END at the end.
  uint32_t edit(uint8_t ep) {
    auto p = parm(ep);
    keys->push_key(kEndKey);
    const uint32_t result = run(p);
    changed = p[53];
    return result;
  }

  int changed = 0;

};

const std::vector<std::string> kSets = {
    "      SET      --- DEFINE ROW                 =      11",
    "      SET      --- DEFINE COLUMN              =      12",
    "      SET      --- DEFINE ROWS                =      1",
};

// ---- CHANGE

// One constant changed: that statement alone differs, stamped as changed
// by this run's user; the others keep their bytes.
TEST_F(StatementEditing, ChangeAltersOnlyTheChangedStatement) {
  write_lines(2, kSets);
  const std::vector<dstmt> before = statements(2);
  press(kChangeMode);
  press(kTab, 7 + 5);  // the second line's constant
  type("30");
  press(kEnterKey);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(changed, 1);
  const std::vector<dstmt> after = statements(2);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(text(after[1]), "      SET      --- DEFINE COLUMN              =      30");
  EXPECT_EQ(changed_by(after[1]), "TST");
  EXPECT_NE(changed_date(after[1]), kNoAuditDate);
  EXPECT_EQ(after[0].bytes, before[0].bytes);
  EXPECT_EQ(after[2].bytes, before[2].bytes);
}

// CANCEL after edits on two lines puts both back, audit stamps and all.
TEST_F(StatementEditing, ChangeCancelPutsTheShownStatementsBack) {
  write_lines(2, kSets);
  const std::vector<dstmt> before = statements(2);
  press(kChangeMode);
  press(kTab, 5);
  type("99");
  press(kTab, 7);
  type("98");
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  const std::vector<dstmt> after = statements(2);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].bytes, before[i].bytes) << i;
}

// An application that does not hold the field: the field is found in
// "0LA" instead, with a warning. The first ENTER shows the warning and
// keeps the line; a second ENTER on the same statement, or option 88 at
// once, accepts it (shown as "---"); CANCEL after the warning keeps the
// statement as it was.
TEST_F(StatementEditing, WarningsAreConfirmedBySecondEnterOrForced) {
  struct Case {
    const char* name;
    std::vector<int> finish;  // keys after the typing; negative: an option
    const char* first_line;
  };
  const char* kTaken = "      SET      --- DEFINE COLUMN              =      11";
  const Case cases[] = {
      {"two ENTERs", {kEnterKey, kEnterKey}, kTaken},
      {"one ENTER, then CANCEL", {kEnterKey, kCancelKey}, kSets[0].c_str()},
      {"forced", {-88}, kTaken},
  };
  for (const Case& c : cases) {
    write_lines(2, kSets);
    const int beeps = keys->beeps();
    press(kChangeMode);
    press(kTab);
    type("ZZZ");  // a full field goes on to the next
    type("DEFINE COLUMN");
    for (int k : c.finish) k < 0 ? option(-k) : press(static_cast<uint16_t>(k));
    ASSERT_EQ(edit(2), 1u) << c.name;
    EXPECT_EQ(texts(2)[0], c.first_line) << c.name;
    if (c.finish[0] == kEnterKey) EXPECT_GT(keys->beeps(), beeps) << c.name;
  }
  // A bad appearance is never taken: CANCEL is the only way out.
  write_lines(2, kSets);
  press(kChangeMode);
  press(kTab, 3);
  type("-X9");
  press(kEnterKey);
  press(kEnterKey);
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(texts(2)[0], "      SET      --- DEFINE ROW                 =      11");
}

// The one-line help of the part under the cursor: the condition columns,
// the keyword in a keyword entry, a field by its type (an application id
// is type 2: 103040); nothing elsewhere, where the help process runs.
TEST(StatementFieldHelp, MessageOfThePartUnderTheCursor) {
  StatementEditor e;
  StatementNode n;
  se_blk blk;
  const std::string line = kSets[0];
  std::memset(blk.line, ' ', sizeof blk.line);
  std::memcpy(blk.line, line.data(), line.size());
  n.shown = blank_statement();
  ASSERT_TRUE(se_degen_stmt(blk, n.shown, nullptr, nullptr));
  e.list.push_back(n);
  e.view.count = 1;
  struct Case {
    int detail, row, col;
    uint32_t message;
  };
  const Case cases[] = {
      {1, 2, 3, 103270},   // conditions
      {0, 2, 9, 103120},   // keyword, in a keyword entry
      {1, 2, 9, 0},        // keyword, elsewhere: the help process
      {1, 2, 17, 103040},  // the application id (type 2)
      {1, 2, 25, 103050},  // the field name (type 3)
      {1, 3, 17, 0},       // no statement on the row
      {0, 2, 17, 0},       // a field, in a keyword entry
  };
  for (const Case& c : cases) {
    e.view.cursor_row = c.row;
    e.view.cursor_col = c.col;
    EXPECT_EQ(se_help_message(e, c.detail), c.message) << c.detail << " " << c.row << " " << c.col;
  }
}

// ---- insert

// ADD on the first statement: the new one becomes the first and the rest
// move down; it carries this run's addition stamps and no change stamp.
// The next line opens below it; CANCEL there ends the insert mode.
TEST_F(StatementEditing, InsertBeforeTheFirstStatement) {
  write_lines(2, kSets);
  press(kAddMode);
  type("SET");
  press(kEnterKey);
  press(kTab);
  type("---");  // a full field goes on to the next
  type("DEFINE FLAGS");
  press(kTab, 2);
  type("   ");  // the second operand is a constant, not a field of DEM
  type("4");
  press(kEnterKey);
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  const std::vector<dstmt> after = statements(2);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(text(after[0]), "      SET      --- DEFINE FLAGS               =      4");
  EXPECT_EQ(text(after[1]), "      SET      --- DEFINE ROW                 =      11");
  EXPECT_EQ(added_by(after[0]), "TST");
  EXPECT_NE(added_date(after[0]), kNoAuditDate);
  EXPECT_EQ(changed_date(after[0]), kNoAuditDate);
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].number(), (i + 1) * 100);
}

// ADD on the end marker's row appends; a comment keeps its lower case;
// ENTER on a blank keyword ends the insert mode like CANCEL; BOLD is no
// keyword of an INPUT process and is refused with the bell.
TEST_F(StatementEditing, InsertAppendsCommentsAndRefusesUnknownKeywords) {
  write_lines(2, kSets);
  press(kDown, 3);  // the end marker's row
  press(kAddMode);
  type("*");
  press(kEnterKey);
  type("keep me as typed");
  press(kEnterKey);
  type("BOLD");
  press(kEnterKey);
  press(kCancelKey);
  press(kAddMode);
  press(kEnterKey);  // a blank keyword: the insert mode ends
  const int beeps = keys->beeps();
  ASSERT_EQ(edit(2), 1u);
  EXPECT_GT(keys->beeps(), beeps);
  const std::vector<std::string> after = texts(2);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3], "      *        keep me as typed");
}

// ---- ranges

// The six statements "LABEL L01" .. "LABEL L06"; each case moves the
// cursor, presses its keys, and names the labels left, in order.
struct RangeCase {
  const char* name;
  std::vector<int> keys;  // negative: an option
  std::vector<const char*> labels;
};

TEST_F(StatementEditing, RangeCommands) {
  const RangeCase cases[] = {
      {"delete 3-5, started on 5, confirmed",
       {kDown, kDown, kDown, kDown, kDeleteMode, kUp, kUp, kEnterKey, kEnterKey},
       {"L01", "L02", "L06"}},
      {"delete 3-5, CANCEL at the confirmation",
       {kDown, kDown, kDown, kDown, kDeleteMode, kUp, kUp, kEnterKey, kCancelKey},
       {"L01", "L02", "L03", "L04", "L05", "L06"}},
      {"delete one, no confirmation", {kDown, kDeleteMode, kEnterKey}, {"L01", "L03", "L04", "L05", "L06"}},
      {"move 2-4 before 6", {kDown, -2, kDown, kDown, kEnterKey, kDown, kDown, kEnterKey},
       {"L01", "L05", "L02", "L03", "L04", "L06"}},
      {"move into its own range: the bell, then CANCEL",
       {kDown, -2, kDown, kDown, kEnterKey, kUp, kEnterKey, kCancelKey},
       {"L01", "L02", "L03", "L04", "L05", "L06"}},
      {"move below the last lands before the last", {-2, kEnterKey, kDown, kDown, kDown, kDown, kDown, kDown, kEnterKey},
       {"L02", "L03", "L04", "L05", "L01", "L06"}},
      {"copy 1-2 below the last appends", {-3, kDown, kEnterKey, kDown, kDown, kDown, kDown, kDown, kEnterKey},
       {"L01", "L02", "L03", "L04", "L05", "L06", "L01", "L02"}},
      {"copy into the middle of its own range", {-3, kDown, kDown, kEnterKey, kUp, kEnterKey},
       {"L01", "L01", "L02", "L03", "L02", "L03", "L04", "L05", "L06"}},
      {"respecify: back to the start, the range ended again",
       {kDown, -3, kDown, kDown, kEnterKey, -7, kEnterKey, kDown, kDown, kDown, kDown, kEnterKey},
       {"L01", "L02", "L03", "L04", "L05", "L02", "L06"}},
  };
  for (const RangeCase& c : cases) {
    write_statements(2, 6);
    for (int k : c.keys) k < 0 ? option(-k) : press(static_cast<uint16_t>(k));
    ASSERT_EQ(edit(2), 1u) << c.name;
    const std::vector<dstmt> after = statements(2);
    std::vector<std::string> labels;
    for (const dstmt& s : after) labels.push_back(text(s).substr(15, 3));
    EXPECT_EQ(labels, std::vector<std::string>(c.labels.begin(), c.labels.end())) << c.name;
  }
}

// Pasted statements carry this run's addition stamps, the rest none.
TEST_F(StatementEditing, PastedStatementsAreStampedAsAdded) {
  write_statements(2, 3);
  option(3);
  press(kEnterKey);
  press(kDown, 3);
  press(kEnterKey);
  ASSERT_EQ(edit(2), 1u);
  const std::vector<dstmt> after = statements(2);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(added_by(after[3]), "TST");
  EXPECT_NE(added_date(after[3]), kNoAuditDate);
  EXPECT_EQ(added_date(after[0]), get_u32(after[1].bytes.data(), kStmt.field("added").offset));
}

// ---- search and replace

TEST(StatementSearchTexts, EffectiveTextAndFind) {
  EXPECT_EQ(se_effective_text("A _" + std::string(27, ' ')), "A ");
  EXPECT_EQ(se_effective_text("AB" + std::string(28, ' ')), "AB");
  EXPECT_EQ(se_effective_text(std::string(30, ' ')), " ");
  EXPECT_EQ(se_effective_text("_" + std::string(29, ' ')), "_");
  EXPECT_EQ(se_find_str("XXAB", 4, "AB"), 3);
  EXPECT_EQ(se_find_str("XXAB", 3, "AB"), -1);  // not wholly within the positions looked at
  EXPECT_EQ(se_find_str("AB", 2, "A "), -1);
  EXPECT_EQ(se_find_str("A B", 3, "A "), 1);
}

TEST_F(StatementEditing, SearchLandsOnTheOccurrence) {
  write_lines(2, {"      LABEL    START", "      IF       --- MODE                       EQ     7",
                  "      LABEL    IF NOT"});
  option(4);
  type("IF");
  press(kEnterKey);
  keys->push_key(kEndKey);  // leaves the search where it found
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(keys->caret_row(), 2);  // the second statement's row (screen row 3)
  EXPECT_EQ(keys->caret_col(), 6);  // column 7, the keyword
}

// Replace inside one operand, one by one (ENTER performs, 8 skips), then
// all at once with option 9; what the replaced line reads is stored.
TEST_F(StatementEditing, ReplaceOneByOneAndAll) {
  const std::vector<std::string> lines = {"      SET      --- DEFINE ROW                 =      11",
                                          "      SET      --- DEFINE ROWS                =      11",
                                          "      SET      --- DEFINE COLUMN              =      12"};
  write_lines(2, lines);
  option(5);
  type("11");
  press(kTab);
  type("40");
  press(kEnterKey);
  press(kEnterKey);  // performs the first
  option(8);         // skips the second
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  std::vector<std::string> after = texts(2);
  EXPECT_EQ(after[0], "      SET      --- DEFINE ROW                 =      40");
  EXPECT_EQ(after[1], lines[1]);
  EXPECT_EQ(changed_by(statements(2)[0]), "TST");
  EXPECT_EQ(changed_by(statements(2)[1]), "   ");

  write_lines(2, lines);
  option(5);
  type("1");
  press(kTab);
  type("5");
  press(kEnterKey);
  option(9);
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  after = texts(2);
  EXPECT_EQ(after[0], "      SET      --- DEFINE ROW                 =      55");
  EXPECT_EQ(after[1], "      SET      --- DEFINE ROWS                =      55");
  EXPECT_EQ(after[2], "      SET      --- DEFINE COLUMN              =      52");
}

// A replacement after which the statement does not read goes to the
// mending prompts; option 8 there puts the text from before back.
TEST_F(StatementEditing, UnreadableReplacementIsMendedOrPutBack) {
  const std::vector<std::string> lines = {"      SET      --- DEFINE FLAGS           002 =      0"};
  write_lines(2, lines);
  option(5);
  type("002");
  press(kTab);
  type("0X2");
  press(kEnterKey);
  press(kEnterKey);  // perform: the appearance does not read
  option(8);         // give it up
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(texts(2)[0], lines[0]);

  // Mended: the designer types a number over it and ENTER reads it.
  option(5);
  type("002");
  press(kTab);
  type("0X2");
  press(kEnterKey);
  press(kEnterKey);
  type("003");
  press(kEnterKey);
  press(kCancelKey);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(texts(2)[0], "      SET      --- DEFINE FLAGS           003 =      0");
}

// ---- external copy

// What the fake XCOPY process leaves in "ILFEPASS".
struct XcopyAnswer {
  uint8_t event_point = 3;
  bool nothing = false;  // "E"
  uint32_t result = 1;
};
XcopyAnswer* xcopy_answer = nullptr;

uint32_t fake_xcopy(pcb*, const EditorProcessCall& call) {
  fake->calls.push_back(call);
  fdb fd;
  fd_ilfepass(fd, "DEM", "01");
  if (!fm_open(fd, ctl.cur_level, 0, 15, 15)) return 0;
  std::array<uint8_t, 64> block{};
  uint8_t* const record = fd.arb->record;
  fd.arb->record = block.data();
  fd.arb->record_address = 1;
  fd.arb->mode = arb_mode::kKeyEqual | arb_mode::kHold;
  const bool read = fm_read(fd.arb);
  fd.arb->record = record;
  if (read) {
    put_uint(block.data(), kSeParm.field("event_point"), xcopy_answer->event_point);
    if (xcopy_answer->nothing) block[kSeParm.field("status").offset] = 'E';
    EXPECT_TRUE(rewrite_from(fd.arb, block.data(), block.size()));
  }
  fm_close_or_report(fd.arb, 0, "TEST", __LINE__);
  return xcopy_answer->result;
}

class ExternalCopy : public StatementEditing {
 protected:
  void SetUp() override {
    StatementEditing::SetUp();
    xcopy_answer = &answer;
    statement_editor_seams.run_process = fake_xcopy;
    std::vector<LayoutRecord> records;
    for (uint8_t ep : {2, 3}) {
      for (int i = 1; i <= (ep == 2 ? 3 : 6); ++i) {
        LayoutRecord r = design_stmt(StmtKey{{2, kProcName}}.at_event_point(ep), static_cast<uint32_t>(i), kVerbLabel);
        char label[31];
        std::snprintf(label, sizeof label, "%c%02d%-27s", ep == 2 ? 'L' : 'S', i, "");
        r.place("operands", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(label), 30));
        records.push_back(r);
      }
    }
    ASSERT_TRUE(write_design_file("DEM", "01", fd_stmt, records));
  }
  void TearDown() override {
    xcopy_answer = nullptr;
    StatementEditing::TearDown();
  }
  std::vector<std::string> labels(uint8_t ep) {
    std::vector<std::string> out;
    for (const dstmt& s : statements(ep)) out.push_back(text(s).substr(15, 3));
    return out;
  }
  XcopyAnswer answer;
};

// Statements 3 to 5 of event point 3 picked (the last first) and put
// before statement 2: they take event point 2's key and this run's
// addition stamps; the source stays as it was.
TEST_F(ExternalCopy, PickedStatementsGoBeforeTheTarget) {
  option(6);
  press(kDown, 4);   // the source's statement 5
  press(kEnterKey);
  press(kUp, 2);     // statement 3
  press(kEnterKey);
  press(kDown);      // the outer editor's statement 2
  press(kEnterKey);
  ASSERT_EQ(edit(2), 1u);
  ASSERT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(fake->calls[0].name, "ILF EDITOR (XCOPY)");
  EXPECT_EQ(labels(2), (std::vector<std::string>{"L01", "S03", "S04", "S05", "L02", "L03"}));
  const std::vector<dstmt> after = statements(2);
  EXPECT_EQ(added_by(after[1]), "TST");
  EXPECT_NE(added_date(after[1]), kNoAuditDate);
  EXPECT_EQ(labels(3).size(), 6u);
}

// Nothing is copied when the process answers "E", cannot run, or the
// designer cancels in the nested editor or at the target; below the last
// statement the picked ones are appended, and a second XCOPY works as the
// first.
TEST_F(ExternalCopy, NothingChosenOrAppended) {
  answer.nothing = true;
  option(6);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(labels(2).size(), 3u);

  answer.nothing = false;
  answer.result = 3;  // cancelled: the block it left does not count
  option(6);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(labels(2).size(), 3u);

  answer.result = 1;
  option(6);
  press(kCancelKey);  // in the nested editor
  option(6);
  press(kEnterKey);
  press(kEnterKey);
  press(kCancelKey);  // at the target
  option(6);
  press(kEnterKey);
  press(kDown);
  press(kEnterKey);
  press(kDown, 3);    // below the last statement
  press(kEnterKey);
  ASSERT_EQ(edit(2), 1u);
  EXPECT_EQ(labels(2), (std::vector<std::string>{"L01", "L02", "L03", "S01", "S02"}));
}


}  // namespace
}  // namespace vorn::test
