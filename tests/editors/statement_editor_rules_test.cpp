// The statement editor's rules apart from its screen: the key mapping by
// selection mode, the positioning and scroll arithmetic of the region, and
// the audit stamps and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/option_codes.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/key_mapping.h"
#include "editors/statement/statement_audit.h"
#include "editors/statement/statement_view.h"
#include "editors/statement_record.h"

namespace vorn::test {
namespace {

using namespace se_opt;
using namespace se_cmd;

struct MapCase {
  uint16_t mode;
  uint32_t code;
  uint32_t command;
  uint16_t mode_after;
  bool nested = false;
  bool inquire = false;
  uint32_t statements = 40;
  int32_t cursor_row = 5;
};

// One row per mode x code that the mapping treats apart.
TEST(StatementEditorKeys, MapsEachModeAndCode) {
  const MapCase cases[] = {
      // No mode: the range keys arm a range, ADD inserts, CHANGE edits.
      {0, kOptDeleteMode, kRangeStart, sel_mode::kDelete},
      {0, kMove, kRangeStart, sel_mode::kMoveThrough},
      {0, kCopy, kRangeStart, sel_mode::kCopyThrough},
      {0, kOptChangeMode, kChange, 0},
      {0, kOptAddMode, kInsert, 0},
      {0, kOptEnter, kOptEnter, 0},
      {0, kOptHelpOnItem, kOptHelpOnOption, 0},
      {0, 104, kRefused, 0},  // an editor command coming from a keymap
      {0, se_opt::kRespecify, se_opt::kRespecify, 0},
      {0, kOptEnd, kOptEnd, 0},
      // An empty list arms no range and edits nothing.
      {0, kOptDeleteMode, kOptDeleteMode, 0, false, false, 0},
      {0, kOptChangeMode, kOptChangeMode, 0, false, false, 0},
      // ADD only on a statement row.
      {0, kOptAddMode, kOptAddMode, 0, false, false, 40, 20},
      // In delete mode ADD is refused and ENTER executes the step.
      {sel_mode::kDelete, kOptAddMode, kRefused, sel_mode::kDelete},
      {sel_mode::kDelete, kOptEnter, kRangeStep, sel_mode::kDelete},
      {sel_mode::kDelete, kOptScrollNext, kOptScrollNext, sel_mode::kDelete},
      {sel_mode::kDelete, kSearch, kSearch, sel_mode::kDelete},
      {sel_mode::kDelete, kOptCancel, kOptCancel, sel_mode::kDelete},
      {sel_mode::kMoveThrough, kOptEnter, kRangeStep, sel_mode::kMoveThrough},
      {sel_mode::kCopyThrough, kOptEnter, kRangeStep, sel_mode::kCopyThrough},
      // The to-where steps complete on ENTER; respecify goes back.
      {sel_mode::kMoveTo, kOptEnter, kMoveHere, sel_mode::kMoveTo},
      {sel_mode::kCopyTo, kOptEnter, kCopyHere, sel_mode::kCopyTo},
      {sel_mode::kMoveTo, se_opt::kRespecify, se_cmd::kRespecify, sel_mode::kMoveTo},
      {sel_mode::kCopyTo, kOptChangeMode, kRefused, sel_mode::kCopyTo},
      // A nested editor picks with ENTER and CANCEL and changes nothing.
      {0, kOptEnter, kPick, 0, true},
      {0, kOptCancel, kPick, 0, true},
      {0, kOptAddMode, kRefused, 0, true},
      {0, kMove, kRefused, 0, true},
      {0, kXcopy, kRefused, 0, true},
      // Inquire mode: the range key maps, but no range is armed.
      {0, kOptDeleteMode, kRangeStart, 0, false, true},
      {0, kCopy, kRangeStart, 0, false, true},
  };
  for (const MapCase& c : cases) {
    KeyMapState k{c.code, c.mode, c.nested, c.inquire, c.statements, c.cursor_row, 18};
    se_map_key(k);
    EXPECT_EQ(k.code, c.command) << "mode " << c.mode << " code " << c.code;
    EXPECT_EQ(k.sel_mode, c.mode_after) << "mode " << c.mode << " code " << c.code;
  }
}

struct ViewCase {
  const char* what;
  int32_t first_before, cursor_before;
  uint32_t command;
  int32_t first_after, cursor_after;
};

// 40 statements on 18 rows (statements counted from 0 here).
TEST(StatementEditorView, ScrollsFortyStatementsOnEighteenRows) {
  const ViewCase cases[] = {
      {"last shows 24-40 and [END] below", 0, 2, kOptScrollLast, 23, 18},
      {"first puts the statement back on its row", 10, 3, kOptScrollFirst, 0, 13},
      {"first keeps the row past the region", 30, 5, kOptScrollFirst, 0, 5},
      {"next page: 17 steps", 0, 10, kOptScrollNext, 17, 2},
      {"next page stops where [END] shows", 20, 10, kOptScrollNext, 23, 7},
      {"previous page from near the top", 5, 2, kOptScrollPrevious, 0, 7},
      {"up: one forward", 3, 6, kOptScrollUp, 4, 5},
      {"up while [END] shows does nothing", 23, 6, kOptScrollUp, 23, 6},
      {"down at the top does nothing", 0, 6, kOptScrollDown, 0, 6},
      {"down: one back, cursor with its statement", 4, 19, kOptScrollDown, 3, 19},
  };
  for (const ViewCase& c : cases) {
    StatementView v{40, c.first_before, 18, c.cursor_before, 1};
    ASSERT_TRUE(se_scroll(v, c.command)) << c.what;
    EXPECT_EQ(v.first, c.first_after) << c.what;
    EXPECT_EQ(v.cursor_row, c.cursor_after) << c.what;
  }
  StatementView last{40, 23, 18, 2, 1};
  EXPECT_TRUE(last.end_shown());
  EXPECT_EQ(last.shown(), 17);
  StatementView v{40, 0, 18, 2, 1};
  EXPECT_FALSE(se_scroll(v, kOptEnter));
}

TEST(StatementEditorView, PlacesTheTargetUnderTheCursor) {
  struct Case {
    int32_t count;
    uint32_t target;
    int32_t first, cursor_row;
  };
  const Case cases[] = {
      {40, 15, 5, 11},   // 1500 of 40: statements 6-23 shown, 15 on row 11
      {40, 0, 0, 2},     // none asked: the first
      {40, 41, 0, 2},    // past the end: the first
      {40, 3, 0, 4},     // near the top: as far back as the list goes
      {40, 38, 22, 17},  // near the end: the region stays full
      {5, 5, 0, 6},      // a short list shows whole
      {0, 1, 0, 2},      // an empty list
  };
  for (const Case& c : cases) {
    StatementView v{c.count, 0, 18, 2, 1};
    se_place_target(v, c.target);
    EXPECT_EQ(v.first, c.first) << c.count << " " << c.target;
    EXPECT_EQ(v.cursor_row, c.cursor_row) << c.count << " " << c.target;
  }
  StatementView v{40, 0, 18, 2, 1};
  se_place_target(v, 15);
  EXPECT_EQ(v.under_cursor(), 14);
}

TEST(StatementEditorView, KeepsTheCursorOnTheEditorsRows) {
  StatementView v{40, 0, 18, 2, 1};
  se_clamp_cursor(v, 0, 0, 80);
  EXPECT_EQ(v.cursor_row, 2);
  EXPECT_EQ(v.cursor_col, 1);
  se_clamp_cursor(v, 25, 90, 80);
  EXPECT_EQ(v.cursor_row, 19);
  EXPECT_EQ(v.cursor_col, 79);
}

// ---- audit

dstmt loaded_statement() {
  dstmt s = blank_statement();
  s.set_verb(kVerbLabel);
  return s;
}

AuditDateText fixed_date(std::string text) {
  return [text](uint32_t, uint32_t, std::string& out) {
    out = text;
    return true;
  };
}

TEST(StatementAudit, StampsAdditionsAndChangesOfOneRun) {
  const AuditStamp run{800000, 4500, {'J', 'O', 'E'}};
  dstmt added = loaded_statement();
  se_audit_add(run, added);
  se_audit_chg(run, added);  // added in this run: never changed
  std::string text;
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditChanged, added, fixed_date("01/02/2026"), 64, text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditAdded, added, fixed_date("01/02/2026"), 64, text));
  EXPECT_EQ(text, "Added 01/02/2026 by JOE");

  dstmt old = loaded_statement();
  put_u32(old.bytes.data(), 56, 700000);
  put_u32(old.bytes.data(), 60, 100);
  put_u32(old.bytes.data(), 64, 0xFFFFFFFF);
  std::memcpy(old.bytes.data() + 72, "ANN", 3);
  se_audit_chg(run, old);
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditChanged, old, fixed_date("01/02/2026"), 64, text));
  EXPECT_EQ(text, "Changed 01/02/2026 by JOE");
  EXPECT_EQ(get_u32(old.bytes.data(), 56), 700000u);  // the addition stays
}

TEST(StatementAudit, TextsOfStatementsWithoutStamps) {
  const dstmt s = blank_statement();  // a statement from before stamps were kept
  std::string text;
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditAdded, s, fixed_date("x"), 64, text));
  EXPECT_EQ(text, "Added prior to version 2.0");
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditChanged, s, fixed_date("x"), 64, text));
  EXPECT_EQ(text, "");
}

TEST(StatementAudit, ADateThatLeavesNoRoomForTheUser) {
  dstmt s = blank_statement();
  se_audit_add(AuditStamp{800000, 0, {'J', 'O', 'E'}}, s);
  std::string text;
  // "Added " and 50 characters leave 8: room enough.
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditAdded, s, fixed_date(std::string(50, 'D')), 64, text));
  EXPECT_EQ(text, "Added " + std::string(50, 'D') + " by JOE");
  ASSERT_TRUE(se_audit_str(sel_mode::kAuditAdded, s, fixed_date(std::string(51, 'D')), 64, text));
  EXPECT_EQ(text, "Date format is too long");
  const AuditDateText failing = [](uint32_t, uint32_t, std::string&) { return false; };
  EXPECT_FALSE(se_audit_str(sel_mode::kAuditAdded, s, failing, 64, text));
}

}  // namespace
}  // namespace vorn::test
