// The statement editor run on the headless terminal against a seeded data
// root: the statements of an event point of DEM 01 written into its STMT
// file, keys queued, and the screen and the file looked at afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/editor_state.h"
#include "editors/statement/scan_popups.h"
#include "editors/statement/statement_audit.h"
#include "core/system_services.h"
#include "editors/statement/statement_editor.h"
#include "editors/statement/title_line.h"
#include "editors/statement_record.h"
#include "support/design_builders.h"
#include "support/seam_guard.h"
#include "support/window_manager_fixture.h"
#include "statement_session.h"

namespace vorn::test {
namespace {

// The rows the screen showed at the last show, captured by a key that
// looks before it is read: the test queues its keys and reads the screen
// the editor left when it returned.
TEST_F(StatementEditorSession, EmptyEventPointShowsEndAndEndWritesNothing) {
  current_keys = keys;
  write_statements(3, 0);
  auto p = parm(1);
  keys->push_key(kEndKey);
  EXPECT_EQ(run(p), 1u);
  EXPECT_EQ(p[53], 0);
  EXPECT_EQ(p[55], 0);
  EXPECT_EQ(row(1).substr(0, 5), "[END]");
  EXPECT_EQ(row(0).substr(0, 11), "ORDER ENTRY");
  EXPECT_NE(row(0).find("(Start of Process)"), std::string::npos) << row(0);
  EXPECT_NE(row(20).find("1) Toolbox"), std::string::npos);
  EXPECT_TRUE(stored().empty());
}

// A message the caller names shows with the first screen only.
TEST_F(StatementEditorSession, ShowsTheCallersMessageWithTheFirstScreen) {
  current_keys = keys;
  write_statements(2, 1);
  auto p = parm(2);
  put_uint(p.data(), kSeParm.field("message_no"), 300070);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_NE(row(22).find("A value is required"), std::string::npos) << row(22);
  keys->push_key(kEnterKey);  // a beep, and the second screen
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(row(22).find("A value is required"), std::string::npos) << row(22);
}

TEST_F(StatementEditorSession, PlacesStatementFifteenOfFortyAndScrolls) {
  current_keys = keys;
  write_statements(2, 40);
  auto p = parm(2, 1500);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  // Statements 6-23 on rows 2-19 of the screen (0-based 1-18).
  EXPECT_EQ(row(1).substr(6, 8), "LABEL   ");
  EXPECT_EQ(row(1).substr(15, 3), "L06");
  EXPECT_EQ(row(18).substr(15, 3), "L23");
  EXPECT_EQ(keys->caret_row(), 10);  // statement 15 under the cursor (screen row 11)

  // Last, then a page back: statements 24-40 and [END], then 7-23.
  p = parm(2, 1500);
  keys->push_key(kPageDown);
  keys->push_key(kPageDown);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(row(1).substr(15, 3), "L24");
  EXPECT_EQ(row(17).substr(15, 3), "L40");
  EXPECT_EQ(row(18).substr(0, 5), "[END]");
}

TEST_F(StatementEditorSession, EndWithoutChangeWritesNothingAndCancelWritesNothing) {
  current_keys = keys;
  write_statements(2, 3);
  const auto before = stored();
  auto p = parm(2);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(p[53], 0);
  EXPECT_EQ(stored(), before);  // numbers 1, 2, 3 stay as another writer wrote them

  option(10);  // clear
  keys->push_key(kCancelKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(p[53], 1);  // changed, but nothing written
  EXPECT_EQ(stored(), before);
}

TEST_F(StatementEditorSession, ClearAndEndDeletesTheEventPoint) {
  current_keys = keys;
  write_statements(2, 3);
  auto p = parm(2);
  option(10);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(p[53], 1);
  EXPECT_TRUE(stored().empty());
}

// Clear, reload and END: the list is as loaded and unchanged, so nothing
// is written; a save after a reload would renumber.
TEST_F(StatementEditorSession, ReloadAfterClearIsUnchanged) {
  current_keys = keys;
  write_statements(2, 3);
  const auto before = stored();
  auto p = parm(2);
  option(10);
  option(11);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(p[53], 0);
  EXPECT_EQ(stored(), before);
}

// Every command that would change the statements beeps in inquire mode,
// and a refused DELETE arms no range: the ENTER after it deletes nothing.
TEST_F(StatementEditorSession, InquireModeRefusesEveryChange) {
  current_keys = keys;
  runtime.mode = 3;
  write_statements(2, 3);
  const auto before = stored();
  auto p = parm(2);
  keys->push_key(kDeleteMode);
  keys->push_key(kEnterKey);
  keys->push_key(kEnterKey);
  keys->push_key(kAddMode);
  keys->push_key(kChangeMode);
  option(1);   // toolbox
  option(2);   // move
  option(3);   // copy
  option(5);   // replace
  option(6);   // xcopy
  option(10);  // clear
  option(11);  // reload
  keys->push_key(kEndKey);
  const int beeps = keys->beeps();
  ASSERT_EQ(run(p), 1u);
  EXPECT_GE(keys->beeps() - beeps, 11);
  EXPECT_EQ(p[53], 0);
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(runtime.calls.empty());  // not even the toolbox ran
}

// While the range commands are not there, DELETE beeps and arms nothing:
// END still leaves the editor. With them, CANCEL leaves an armed range and
// END then leaves too.
bool arm_range(StatementEditor&) { return false; }

TEST_F(StatementEditorSession, ARangeKeyNeverTrapsTheEditor) {
  current_keys = keys;
  write_statements(2, 3);
  auto p = parm(2);
  keys->push_key(kDeleteMode);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  statement_edit_commands.range_start = arm_range;
  keys->push_key(kDeleteMode);
  keys->push_key(kEndKey);     // refused in the range step
  keys->push_key(kCancelKey);  // leaves the step
  keys->push_key(kEndKey);
  const int beeps = keys->beeps();
  ASSERT_EQ(run(p), 1u);
  EXPECT_GT(keys->beeps(), beeps);
  EXPECT_EQ(p[53], 0);
}

TEST_F(StatementEditorSession, HelpAndToolboxRunTheirProcesses) {
  current_keys = keys;
  write_statements(2, 1);
  auto p = parm(2);
  keys->push_key(kHelpKey);
  option(1);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  ASSERT_EQ(runtime.calls.size(), 2u);
  EXPECT_EQ(runtime.calls[0].name, "ILF EDITOR (HELP)");
  EXPECT_EQ(runtime.calls[1].name, "ILF EDITOR (TOOLBOX)");
  EXPECT_EQ(runtime.calls[0].appl, "0AD");
  EXPECT_EQ(runtime.calls[0].proc_type, 2);
  EXPECT_EQ(runtime.calls[0].invoc_type, 2);  // detached: on surfaces of its own
}

// The editing layer's commands reach it, and what it marks changed is
// saved: renumbered by hundreds, with the stamp line first for an event
// point that had no statements, and untouched statements byte for byte.
bool append_statement(StatementEditor& e) {
  StatementNode n;
  n.shown = e.key;
  n.shown.set_verb(kVerbLabel);
  std::memcpy(n.shown.operands(), "NEW", 3);
  n.stored = n.shown;
  n.touched = true;
  e.list.push_back(n);
  return true;
}

TEST_F(StatementEditorSession, SaveRenumbersAndStampsAnEmptyEventPoint) {
  current_keys = keys;
  write_statements(2, 2);
  statement_edit_commands.insert = append_statement;
  auto empty = parm(5);
  keys->push_key(kAddMode);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(empty), 1u);
  EXPECT_EQ(empty[53], 1);
  auto records = stored();
  ASSERT_EQ(records.size(), 4u);  // two of event point 2, the stamp line and the new one of 5
  dstmt stamp, added;
  std::copy(records[2].begin(), records[2].end(), stamp.bytes.begin());
  std::copy(records[3].begin(), records[3].end(), added.bytes.begin());
  EXPECT_TRUE(is_stamp_line(stamp));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp.operands()), 50), std::string(50, 'S'));
  EXPECT_EQ(added.number(), 100u);

  // Saved again after another addition: no stamp line this time, the old
  // statements renumbered with their bytes otherwise as stored.
  auto again = parm(2);
  keys->push_key(kAddMode);
  keys->push_key(kEndKey);
  const auto before = stored();
  ASSERT_EQ(run(again), 1u);
  records = stored();
  ASSERT_EQ(records.size(), 5u);
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> expect = before[static_cast<size_t>(i)];
    put_u32(expect.data(), kStmtNumberOffset, static_cast<uint32_t>((i + 1) * 100));
    EXPECT_EQ(records[static_cast<size_t>(i)], expect) << i;
  }
  dstmt third;
  std::copy(records[2].begin(), records[2].end(), third.bytes.begin());
  EXPECT_EQ(third.number(), 300u);
  EXPECT_FALSE(is_stamp_line(third));
}

TEST_F(StatementEditorSession, AuditViewShowsTheAdditionStamps) {
  current_keys = keys;
  write_statements(2, 2);
  auto p = parm(2);
  option(98);
  option(1);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  // The fixture's statements carry no addition stamp.
  EXPECT_NE(row(1).find("Added prior to version 2.0"), std::string::npos) << row(1);
  EXPECT_EQ(row(1).substr(53, 26), "Added prior to version 2.0");
}

// An application with design files but no dictionary, then one with
// an ELEMENT file but no TOKEN file, which the editor does without.
// A statement stamped when added shows its date as DEM 01 writes dates,
// its time and its user; one never changed shows no change stamp.
TEST_F(StatementEditorSession, AuditViewsOfAStampedStatement) {
  current_keys = keys;
  LayoutRecord r = design_stmt(StmtKey{{2, kProcName}}.at_event_point(2), 1, kVerbLabel);
  r.set("added", 0, ss_day_number(2026, 12, 16)).set("added", 1, 1234500).text("added_by", "ANN");
  r.set("changed", 0, 0xFFFFFFFF).set("changed", 1, 0xFFFFFFFF);
  ASSERT_TRUE(write_design_file("DEM", "01", fd_stmt, {r}));
  std::string date;
  ASSERT_TRUE(se_audit_date_writer("DEM", "01")(ss_day_number(2026, 12, 16), 1234500, date));
  EXPECT_NE(date.find("16"), std::string::npos) << date;
  EXPECT_NE(date.find("12"), std::string::npos) << date;
  auto p = parm(2);
  option(98);
  option(1);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  const std::string added = "Added " + date + " by ANN";
  EXPECT_EQ(row(1).substr(79 - added.size(), added.size()), added) << row(1);
  option(98);
  option(2);
  keys->push_key(kEndKey);
  ASSERT_EQ(run(p), 1u);
  EXPECT_EQ(row(1).find("Changed"), std::string::npos) << row(1);
}

TEST_F(StatementEditorSession, SetUpStatusesOfTheDictionaryFiles) {
  current_keys = keys;
  auto p = parm(2);
  put_text(p.data(), kSeParm.field("appl"), "ZZZ");
  ASSERT_TRUE(write_design_file("ZZZ", "01", fd_stmt, {}));
  EXPECT_EQ(run(p), 0u);
  EXPECT_EQ(p[55], 6);

  ASSERT_TRUE(write_design_file("ZZZ", "01", fd_element, {}));
  keys->push_key(kEndKey);
  EXPECT_EQ(run(p), 1u);
  EXPECT_EQ(p[55], 0);
}

TEST_F(StatementEditorSession, SetUpStatusWithoutTheSystemDictionary) {
  current_keys = keys;
  for (const char* ext : {".dat", ".key", ".jnl", ".lck"}) {
    const std::string path = root.path() + "/00/0LA/Data/ELEMENT" + ext;
    std::rename(path.c_str(), (path + ".gone").c_str());
  }
  auto p = parm(2);
  keys->push_key(kEndKey);  // should the editor start after all
  EXPECT_EQ(run(p), 0u);
  EXPECT_EQ(p[55], 7);
}

TEST_F(StatementEditorSession, TitleLinesOfEachKindOfEventPoint) {
  struct Case {
    uint8_t type, ep, part1;
    uint32_t part2, owner4;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {2, 1, 0, 0, 0, "ORDER ENTRY ", "Input  (Start of Process)"},
      {6, 1, 0, 0, 0, "ORDER ENTRY ", "(Subroutine)"},
      {2, 23, 1, 4, 0, "ORDER ENTRY(1)4 ", "(Display)"},
      {2, 42, 1, 4, 0, "ORDER ENTRY(1)4.7 ", "(Before Show)"},
      {1, 61, 0, 1, 9, "ORDER ENTRY(0)1.7.9 ", "(Before Invoking)"},
      {2, 30, 0, 0, 0, "ORDER ENTRY(0)0.7 ", "(\?\?\?)"},
  };
  for (const Case& c : cases) {
    auto p = parm(c.ep);
    put_uint(p.data(), kSeParm.field("proc_type"), c.type);
    put_uint(p.data(), kSeParm.field("frame_part1"), c.part1);
    put_uint(p.data(), kSeParm.field("frame_part2"), c.part2);
    put_uint(p.data(), kSeParm.field("owner_part1"), 7);
    put_uint(p.data(), kSeParm.field("owner_part4"), c.owner4);
    const std::string title = se_fmt_title(p.data(), 80);
    ASSERT_EQ(title.size(), 80u);
    EXPECT_EQ(title.substr(0, std::strlen(c.left)), c.left) << title;
    EXPECT_EQ(title.substr(80 - std::strlen(c.right)), c.right) << title;
  }
}

// ---- SCAN

// An editor with its screen but no files: what the popups need.
class ScanPopups : public StatementEditorSession {
 protected:
  void SetUp() override {
    StatementEditorSession::SetUp();
    current_keys = keys;
    std::memcpy(kept_context.data(), se_scan_context, kScanContextLen);
    std::memcpy(se_scan_context + 1, "DEM01", 5);
    p = parm(2);
    e.parm = p.data();
    ASSERT_EQ(se_open_screen(e), 0);
  }
  void TearDown() override {
    se_close_screen(e);
    std::memcpy(se_scan_context, kept_context.data(), kScanContextLen);
    StatementEditorSession::TearDown();
  }
  void add_statement(const char* cond, uint16_t verb, const std::string& operand_line) {
    StatementNode n;
    n.shown = blank_statement();
    n.shown.set_verb(verb);
    std::memcpy(n.shown.cond(), cond, 5);
    n.stored = n.shown;
    e.list.push_back(n);
    lines.push_back(std::string(15, ' ') + operand_line);
    e.view.count = static_cast<int32_t>(e.list.size());
  }

  std::array<uint8_t, kScanContextLen> kept_context{};
  std::array<uint8_t, 64> p{};
  StatementEditor e;
  std::vector<std::string> lines;
};

// 86 keywords (0-89 less CNV FLT, CNV ZONE, NO TRACE, TRACE) down six
// columns of 16 on a 24-row screen; ENTER on a name picks it, CANCEL
// picks nothing.
TEST_F(ScanPopups, KeywordPopupListsEightySixKeywords) {
  keys->push_key(kEnterKey);
  EXPECT_EQ(scan_for_opc(e), 0);  // the cursor starts on "*"
  EXPECT_EQ(row(0).find("SCAN"), 38u);
  EXPECT_NE(row(2).find("Statement Keywords"), std::string::npos);
  EXPECT_EQ(row(3).substr(0, 14), "*             ");
  EXPECT_EQ(row(3).substr(14, 8), "CNV BIN ");   // the 17th keyword heads the second column
  EXPECT_EQ(row(4).substr(14, 8), "CNV TEXT");   // CNV FLT is not offered
  EXPECT_EQ(row(8).substr(70, 8), "INQUIRY ");   // the 86th, last in the sixth column
  EXPECT_EQ(row(9).substr(70, 8), std::string(8, ' '));
  EXPECT_NE(row(20).find("Tab To Desired Command Then Press RETURN"), std::string::npos);
  keys->push_key(kCancelKey);
  EXPECT_EQ(scan_for_opc(e), -1);
}

TEST_F(ScanPopups, AreaPopupsOfStoringAndPassing) {
  keys->push_key(kEnterKey);
  EXPECT_EQ(scan_for_area(e, true), 0);
  EXPECT_EQ(row(2).substr(0, 37), "Interprocess Communication Area Types");
  EXPECT_EQ(row(9).substr(0, 14), "FILE          ");  // seven types
  keys->push_key(kEndKey);
  EXPECT_EQ(scan_for_area(e, false), -1);
  EXPECT_EQ(row(2).substr(0, 16), "Store Area Types");
  EXPECT_EQ(row(6).substr(0, 14), "DEFAULT RECORD");  // four types
  EXPECT_EQ(row(7).substr(0, 14), std::string(14, ' '));
}

// The SCAN request the run time receives, and the scan context it sees
// while the process runs; the picked name comes back through the context.
struct SeenScan {
  EditorProcessCall call;
  std::string context;
};
std::vector<SeenScan>* seen_scans = nullptr;
const char* scan_answer = "CUSTOMER NAME";

uint32_t fake_scan(pcb*, const EditorProcessCall& call) {
  seen_scans->push_back({call, std::string(reinterpret_cast<const char*>(se_scan_context), 37)});
  std::memset(se_scan_context + kScanName, ' ', kScanNameLen);
  std::memcpy(se_scan_context + kScanName, scan_answer, std::strlen(scan_answer));
  return 1;
}

TEST_F(ScanPopups, FieldScanRunsTheScanProcess) {
  std::vector<SeenScan> seen;
  seen_scans = &seen;
  statement_editor_seams.run_process = fake_scan;
  //                        16  20
  add_statement("     ", kVerbSet, "DEM CUSTOMER NAME");
  add_statement("     ", kVerbSet, "--- DEFINE ROW");
  add_statement("     ", kVerbSet, "    BLANK APPL");
  e.view.cursor_row = 2;
  e.view.cursor_col = 22;  // on the field name
  ScanPick pick = se_scan(e, 1, lines[0]);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].call.appl, "0LA");
  EXPECT_EQ(seen[0].call.name, "SCAN");
  EXPECT_EQ(seen[0].call.proc_type, 6);
  EXPECT_TRUE(seen[0].call.first_frame_exit);
  EXPECT_EQ(seen[0].call.front, e.front);
  EXPECT_EQ(seen[0].context[kScanFlag], 1);
  EXPECT_EQ(seen[0].context.substr(kScanAppl, 5), "DEM01");
  EXPECT_EQ(seen[0].context[kScanKind], scan_kind::kFields);
  EXPECT_EQ(pick.at, 5);  // the name's column offset + 1
  EXPECT_EQ(pick.name, "CUSTOMER NAME         ");
  EXPECT_EQ(se_scan_context[kScanFlag], 0);

  // "---" scans the fields of 0LA at version 00; the edited application
  // and version come back afterwards.
  e.view.cursor_row = 3;
  se_scan(e, 1, lines[1]);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].context.substr(kScanAppl, 5), "0LA00");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(se_scan_context) + kScanAppl, 5), "DEM01");

  // The application id field itself lists applications.
  e.view.cursor_col = 17;
  se_scan(e, 1, lines[1]);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].context[kScanKind], scan_kind::kApplications);
  EXPECT_EQ(seen[2].context.substr(kScanAppl, 3), "   ");

  // A blank application id: no scan.
  e.view.cursor_row = 4;
  e.view.cursor_col = 22;
  EXPECT_EQ(se_scan(e, 1, lines[2]).at, 0);
  EXPECT_EQ(seen.size(), 3u);

  // Nothing picked: nothing returned.
  scan_answer = "";
  e.view.cursor_row = 2;
  EXPECT_EQ(se_scan(e, 1, lines[0]).at, 0);
  scan_answer = "CUSTOMER NAME";
  seen_scans = nullptr;
}

// The area field of a STORE offers the four store types; a PASS, all seven.
TEST_F(ScanPopups, AreaFieldsOpenTheirPopup) {
  add_statement("     ", kVerbStore, "DEM CUSTOMER               RECORD");
  e.view.cursor_row = 2;
  e.view.cursor_col = 47;
  keys->push_key(kEnterKey);
  const ScanPick pick = se_scan(e, 1, lines[0]);
  EXPECT_EQ(pick.at, 32);
  EXPECT_EQ(pick.name, "FIELD         ");
  EXPECT_EQ(row(2).substr(0, 16), "Store Area Types");
}

}  // namespace
}  // namespace vorn::test
