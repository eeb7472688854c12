#include "editors/statement/typing_modes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/option_codes.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/field_help.h"
#include "editors/statement/line_entry.h"
#include "editors/statement/scan_popups.h"
#include "editors/statement_layouts.h"

namespace vorn {

namespace {

constexpr const char* kChangePrompt =
    " Return To Save Edited Statements      Cancel (Cancel Changes)    6)Upper/Lower ";
constexpr const char* kInsertPrompt =
    " RETURN To Execute Insert           Cancel (Cancel Insert)        6)Upper/Lower ";
constexpr int kInsertScroll = 5;

bool is_help(uint32_t option) { return option == kOptHelpOnOption || option == kOptHelpOnItem; }

// The verb a typed keyword names; kVerbNone for none. An OUTPUT process
// writes BRIGHT and DIM as BOLD and NO BOLD.
uint16_t keyword_verb(const StatementEditor& e, const std::string& keyword) {
  if (e.blk.bold && keyword == "BOLD    ") return kVerbBright;
  if (e.blk.bold && keyword == "NO BOLD ") return kVerbDim;
  return verb_code_of(keyword);
}

bool is_comment_verb(uint16_t verb) { return verb == kVerbComment || verb == kVerbComment2; }

// ---- CHANGE

// Reads every shown line back. With stamp (ENTER) a statement that now
// differs from its copy from before CHANGE is stamped as changed, and the
// first line not accepted ends the pass with the cursor on it. False then.
bool take_shown_lines(StatementEditor& e, const std::vector<StatementNode>& backup, bool stamp, ColumnMarks& marks) {
  for (size_t i = 0; i < backup.size(); ++i) {
    const int index = static_cast<int>(i);
    StatementNode& node = e.list[static_cast<size_t>(e.view.first) + i];
    const LineResult r = se_take_line(e, node.shown, se_row_text(e, index));
    if (stamp && node.shown.bytes != backup[i].shown.bytes) {
      se_audit_chg(e.run, node.shown);
      node.touched = true;
    }
    if (!stamp || r.accepted) continue;
    e.view.cursor_row = index + 2;
    if (r.error_col > 0) e.view.cursor_col = r.error_col;
    se_mark_column(e, index, node.shown, e.view.cursor_col, kErrorColumnBits, marks);
    e.beep = true;
    return false;
  }
  return true;
}

void flip_upper_lower(StatementEditor& e) {
  e.blk.upper_lower = !e.blk.upper_lower;
  for (int i = 0; i < e.view.shown(); ++i) {
    const size_t entry = static_cast<size_t>(e.view.first + i);
    if (e.input_entry >= 0 && static_cast<int32_t>(entry) != e.input_entry) continue;
    se_redraw_row_chr(e, i, e.list[entry].shown);
  }
}

// A name picked by SCAN goes into the cursor row's field it was asked for.
bool take_scan_pick(StatementEditor& e, int detail) {
  const int index = e.view.cursor_row - 2;
  const ScanPick pick = se_scan(e, detail, se_row_text(e, index));
  if (pick.at == 0) return false;
  const int column = detail == 0 ? kKeywordColumn : kOperandColumn + pick.at - 1;
  se_put_row_text(e, index, column, pick.name);
  return true;
}

// One show of a typing mode over the operands: the key, after the marks
// of the last try are written back; option 88 comes back as ENTER with the
// force flag set, HELP is answered here and comes back as 0, and a SCAN
// pick is copied into the line (kOptScan comes back when none was).
uint32_t operand_key(StatementEditor& e, ColumnMarks& marks) {
  uint32_t option = se_show(e, nullptr);
  se_unmark(e, marks);
  if (option == kForceOption) {
    e.force = true;
    option = kOptEnter;
  }
  if (is_help(option)) {
    vorn_help(e, 1);
    return 0;
  }
  if (option == kOptScan && take_scan_pick(e, 1)) return 0;
  return option;
}

void leave_typing(StatementEditor& e) {
  e.force = false;
  e.blk.sel_mode = sel_mode::kNone;
  e.input_entry = -1;
  e.blk.upper_lower = true;
  se_hide_popup(e);
  se_normal_prompts(e);
  asm_scr(e);
}

// ---- insert

// The new statement goes before the one on the cursor row, or after the
// last when the cursor is on the end marker's row: its entry.
int32_t open_new_line(StatementEditor& e) {
  StatementView& v = e.view;
  const int32_t entry = std::min<int32_t>(v.first + std::max(0, v.cursor_row - 2), static_cast<int32_t>(e.list.size()));
  StatementNode node;
  node.shown = e.key;
  node.shown.set_verb(kVerbNone);
  node.stored = node.shown;
  node.touched = true;
  e.list.insert(e.list.begin() + entry, node);
  se_renumber(e);
  e.key.set_number(static_cast<uint32_t>(entry + 1));
  v.cursor_row = entry - v.first + 2;
  e.input_entry = entry;
  return entry;
}

// Takes the new statement out again: the insert mode ends.
bool close_new_line(StatementEditor& e, int32_t entry, int insert_row) {
  e.list.erase(e.list.begin() + entry);
  se_renumber(e);
  e.view.cursor_row = insert_row;
  leave_typing(e);
  return false;
}

// Keyword entry: the verb typed, or kVerbNone when the insert mode ends.
uint16_t read_keyword(StatementEditor& e, int32_t entry) {
  const int index = entry - e.view.first;
  ColumnMarks marks;
  e.view.cursor_col = kKeywordColumn;
  for (;;) {
    uint32_t option = se_show(e, nullptr);
    se_unmark(e, marks);
    e.view.cursor_row = index + 2;
    if (is_help(option)) {
      vorn_help(e, 0);
      continue;
    }
    if (option == kOptScan) {
      if (!take_scan_pick(e, 0)) continue;
      option = kOptEnter;
    }
    if (option == kErrorsOption) e.beep = true;
    if (option == kUpperLowerOption) flip_upper_lower(e);
    if (option == kOptCancel) return kVerbNone;
    if (option != kOptEnter) continue;
    const std::string keyword = se_row_text(e, index).substr(kKeywordColumn - 1, kVerbKeywordLen);
    if (keyword.find_first_not_of(' ') == std::string::npos) return kVerbNone;
    const uint16_t verb = keyword_verb(e, keyword);
    if (verb != kVerbNone) return verb;
    se_mark_column(e, index, e.list[static_cast<size_t>(entry)].shown, kKeywordColumn, kErrorColumnBits, marks);
    e.beep = true;
  }
}

// Operand entry: true when the statement was accepted, false on CANCEL.
bool read_operands(StatementEditor& e, int32_t entry, uint16_t verb) {
  const int index = entry - e.view.first;
  dstmt& stmt = e.list[static_cast<size_t>(entry)].shown;
  stmt.set_verb(verb);
  e.blk.sel_mode = sel_mode::kInsertOperands;
  asm_scr(e);
  // The toggle stays on: the line's characteristics count it inverted for
  // the verbs of free text, so a comment keeps its letters as typed while
  // every other statement is upper case.
  e.view.cursor_col = is_comment_verb(verb) || verb == kVerbLabel ? kOperandColumn : kCondColumn;
  ColumnMarks marks;
  for (;;) {
    const uint32_t option = operand_key(e, marks);
    e.view.cursor_row = index + 2;
    if (option == kErrorsOption) e.beep = true;
    if (option == kUpperLowerOption) flip_upper_lower(e);
    if (option != kOptEnter && option != kOptCancel) continue;
    e.blk.upper_lower = true;
    if (option == kOptCancel) return false;
    const LineResult r = se_take_line(e, stmt, se_row_text(e, index));
    se_audit_add(e.run, stmt);
    if (r.accepted) return true;
    if (r.error_col > 0) e.view.cursor_col = r.error_col;
    se_mark_column(e, index, stmt, r.appl_col, kApplColumnBits, marks);
    se_mark_column(e, index, stmt, e.view.cursor_col, kErrorColumnBits, marks);
    e.beep = true;
  }
}

}  // namespace

bool se_edit_loop(StatementEditor& e) {
  e.blk.sel_mode = sel_mode::kChange;
  e.warning_shown = false;
  se_set_prompts(e, "", kChangePrompt, 128);
  asm_scr(e);
  const auto from = e.list.begin() + e.view.first;
  const std::vector<StatementNode> backup(from, from + e.view.shown());
  ColumnMarks marks;
  for (;;) {
    const uint32_t option = operand_key(e, marks);
    if (option == 0) continue;
    if (option == kOptScan) {
      e.beep = true;  // nothing picked
      continue;
    }
    if (option == kOptCancel) {
      std::copy(backup.begin(), backup.end(), e.list.begin() + e.view.first);
      break;
    }
    if (option == kOptEnter) {
      const int32_t row = e.view.cursor_row, col = e.view.cursor_col;
      if (!take_shown_lines(e, backup, true, marks)) continue;
      e.view.cursor_row = row;
      e.view.cursor_col = col;
      break;
    }
    if (option == kUpperLowerOption) {
      flip_upper_lower(e);
      continue;
    }
    e.beep = true;
  }
  leave_typing(e);
  return true;
}

bool se_insert_one(StatementEditor& e) {
  const int insert_row = e.view.cursor_row;
  se_set_prompts(e, "", kInsertPrompt, 128);
  e.key.set_verb(kVerbNone);
  e.warning_shown = false;
  const int32_t entry = open_new_line(e);
  // A full window lets its last statement go below it.
  if (e.view.shown() < e.view.count - e.view.first && entry - e.view.first >= e.view.region_rows) ++e.view.first;
  e.blk.sel_mode = sel_mode::kInsertKeyword;
  asm_scr(e);
  const uint16_t verb = read_keyword(e, entry);
  if (verb == kVerbNone || !read_operands(e, entry, verb)) return close_new_line(e, entry, insert_row);
  e.view.cursor_row = entry - e.view.first + 2;
  e.force = false;
  e.blk.sel_mode = sel_mode::kNone;
  e.input_entry = -1;
  e.blk.upper_lower = true;
  asm_scr(e);
  return true;
}

bool se_insert_loop(StatementEditor& e) {
  for (;;) {
    if (e.view.cursor_row >= e.view.region_rows + 1) {
      for (int i = 0; i < kInsertScroll; ++i) se_scroll_fwd(e.view);
      asm_scr(e);
    }
    if (!se_insert_one(e)) break;
    ++e.view.cursor_row;
  }
  e.view.cursor_row = std::max(2, e.view.cursor_row);
  return true;
}

}  // namespace vorn
