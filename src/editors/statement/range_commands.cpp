/*
 * Carries a marked run of statements from its first key to a delete, a move or a copy.
 * e.blk.sel_mode says which step is open, e.range holds the marked numbers and the starting view,
 * and e.copy_buffer carries the statements between steps. se_range_start opens the range,
 * se_range_exec closes it and deletes or fills the buffer, and se_use_buf pastes. Numbers in
 * e.range count from 1 with both ends included, while list indexes count from 0 and leave the end
 * out.
 */
#include "editors/statement/range_commands.h"

#include <algorithm>
#include <string>

#include "core/option_codes.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/line_entry.h"
#include "editors/statement/statement_editor.h"

namespace vorn {

namespace {

struct RangePrompts {
  uint16_t mode;
  const char* first;
  const char* second;
};

const RangePrompts kRangePrompts[] = {
    {sel_mode::kDelete, " Delete Through What?     RETURN (Current Line)               4)Search          ",
     "                          Cancel (Cancel Delete)                                "},
    {sel_mode::kMoveThrough, " Move Through What?       RETURN (Current Line)               4)Search          ",
     "                          Cancel (Cancel Move)                                  "},
    {sel_mode::kMoveTo, " Move To Where?           RETURN (Current Line)               4)Search          ",
     "                          Cancel (Cancel Move)                7)Respecify Range "},
    {sel_mode::kCopyThrough, " Copy Through What?       RETURN (Current Line)               4)Search          ",
     "                          Cancel (Cancel Copy)                                  "},
    {sel_mode::kCopyTo, " Copy To Where?           RETURN (Current Line)               4)Search          ",
     "                          Cancel (Cancel Copy)                7)Respecify Range "},
};
constexpr const char* kConfirmPrompts[2] = {
    "                          RETURN To Execute Delete                              ",
    "                          Cancel (Cancel Delete)              7)Respecify Range "};

void mode_prompts(StatementEditor& e, uint16_t mode) {
  for (const RangePrompts& p : kRangePrompts)
    if (p.mode == mode) se_set_prompts(e, p.first, p.second, 128);
}

// The number of the statement on the cursor row (it may lie past the
// last statement).
uint32_t cursor_number(const StatementEditor& e) {
  // Cursor row 2 holds entry view.first: with first 10 and row 5 the number is 14, which is entry
  // 13 counted from 0. Row 1 at the top of the list would give 0 and is raised to 1.
  return static_cast<uint32_t>(std::max(1, e.view.first + e.view.cursor_row - 1));
}

// Wipes e.range, so a caller that still needs the starting view must restore it before coming
// here.
void back_to_browse(StatementEditor& e) {
  e.blk.sel_mode = sel_mode::kNone;
  e.range = MarkedRange{};
  se_normal_prompts(e);
  asm_scr(e);
}

void go_back_to_start(StatementEditor& e) {
  e.view.first = e.range.start_first_shown;
  e.view.cursor_row = e.range.start_row;
  e.range.first = e.range.last = e.range.start_number;
}

// The entries [from, to) of the marked range, held to the list.
std::pair<size_t, size_t> range_entries(const StatementEditor& e) {
  // Numbers 2 to 4 become entries [1, 4). In an empty list the range starts at number 0, whose
  // decrement wraps to a huge value; the cut to the list size makes that an empty range.
  const size_t from = std::min<size_t>(e.range.first - 1, e.list.size());
  const size_t to = std::min<size_t>(e.range.last, e.list.size());
  return {from, std::max(from, to)};
}

// Takes entries [from, to) out of the list; the window keeps its place
// as far as the list allows.
void remove_entries(StatementEditor& e, size_t from, size_t to) {
  e.list.erase(e.list.begin() + static_cast<ptrdiff_t>(from), e.list.begin() + static_cast<ptrdiff_t>(to));
  if (static_cast<size_t>(e.view.first) > from)
    e.view.first = static_cast<int32_t>(std::max(from, static_cast<size_t>(e.view.first) - (to - from)));
  se_renumber(e);
}

// The delete confirmation: ENTER deletes, CANCEL keeps everything, option
// 7 goes back to the range's start. The option that decided.
uint32_t confirm_delete(StatementEditor& e) {
  se_set_prompts(e, kConfirmPrompts[0], kConfirmPrompts[1], 128);
  for (;;) {
    const uint32_t option = se_show(e, nullptr);
    if (option == kOptHelpOnOption || option == kOptHelpOnItem) {
      se_run_editor_process(e, "ILF EDITOR (HELP)");
      continue;
    }
    if (option == kOptEnter || option == kOptCancel || option == se_opt::kRespecify) return option;
    e.beep = true;
  }
}

}  // namespace

bool se_range_start(StatementEditor& e) {
  mode_prompts(e, e.blk.sel_mode);
  const int32_t under = e.view.under_cursor();
  // With no statement under the cursor the range starts on the last one.
  const uint32_t number = under >= 0 ? static_cast<uint32_t>(under + 1) : static_cast<uint32_t>(e.list.size());
  e.range = MarkedRange{number, number, e.view.first, number, e.view.cursor_row};
  asm_scr(e);
  return true;
}

bool se_range_exec(StatementEditor& e) {
  const uint32_t n = cursor_number(e);
  // The start stays one end and the cursor becomes the other: started on 5, ENTER on 8 gives 5 to
  // 8 and ENTER on 3 gives 3 to 5.
  if (e.range.first <= n)
    e.range.last = n;
  else
    e.range.first = n;
  asm_scr(e);
  const uint16_t mode = e.blk.sel_mode;
  if (mode == sel_mode::kDelete && e.range.first != e.range.last) {
    const uint32_t decided = confirm_delete(e);
    if (decided == se_opt::kRespecify) {
      // The mode stays kDelete, so the next ENTER comes through here again with the range back to
      // one statement.
      go_back_to_start(e);
      mode_prompts(e, mode);
      asm_scr(e);
      return false;
    }
    if (decided == kOptCancel) {
      e.view.first = e.range.start_first_shown;
      e.view.cursor_row = e.range.start_row;
      back_to_browse(e);
      return false;
    }
  }
  const auto [from, to] = range_entries(e);
  // The copying must come before remove_entries, which makes these indexes stale. A delete fills
  // the buffer too and leaves it filled.
  e.copy_buffer.clear();
  for (size_t i = from; i < to; ++i) e.copy_buffer.push_back(e.list[i]);
  if (mode == sel_mode::kDelete) {
    remove_entries(e, from, to);
    se_refill_window(e);
    back_to_browse(e);
    return true;
  }
  // A move has taken nothing out of the list yet; se_use_buf removes the range once the target is
  // accepted.
  e.blk.sel_mode = mode == sel_mode::kMoveThrough ? sel_mode::kMoveTo : sel_mode::kCopyTo;
  mode_prompts(e, e.blk.sel_mode);
  asm_scr(e);
  return false;
}

void se_paste_statements(StatementEditor& e, const std::vector<StatementNode>& nodes, int32_t entry) {
  // Works on a copy, because the stamps and the touched flag must not reach the caller's nodes.
  std::vector<StatementNode> pasted = nodes;
  for (StatementNode& n : pasted) {
    se_audit_add(e.run, n.shown);
    n.touched = true;
  }
  const auto at = entry < 0 ? e.list.end() : e.list.begin() + entry;
  e.list.insert(at, pasted.begin(), pasted.end());
  se_renumber(e);
}

bool se_use_buf(StatementEditor& e) {
  const bool move = e.blk.sel_mode == sel_mode::kMoveTo;
  int32_t target = e.view.under_cursor();
  if (target < 0 && move) target = static_cast<int32_t>(e.list.size()) - 1;
  if (move) {
    const uint32_t number = static_cast<uint32_t>(target + 1);
    // Such a target would vanish with the range. For range 3 to 5, entry 4 is number 5 and is
    // refused before anything changes.
    if (number >= e.range.first && number <= e.range.last) {
      e.beep = true;
      return false;
    }
    const auto [from, to] = range_entries(e);
    remove_entries(e, from, to);
    // Statements after the range move up when it goes: range 3 to 5 is [2, 5), so target entry 7
    // becomes 4 and still names the same statement.
    if (static_cast<size_t>(target) >= to) target -= static_cast<int32_t>(to - from);
  }
  se_paste_statements(e, e.copy_buffer, target);
  se_refill_window(e);
  e.copy_buffer.clear();
  back_to_browse(e);
  return true;
}

bool se_range_step(StatementEditor& e) {
  if (e.blk.sel_mode == sel_mode::kMoveTo || e.blk.sel_mode == sel_mode::kCopyTo) return se_use_buf(e);
  return se_range_exec(e);
}

bool se_respecify(StatementEditor& e) {
  // The copy buffer may stay filled, since se_range_exec empties it before collecting the new
  // range.
  go_back_to_start(e);
  e.blk.sel_mode = e.blk.sel_mode == sel_mode::kMoveTo ? sel_mode::kMoveThrough : sel_mode::kCopyThrough;
  mode_prompts(e, e.blk.sel_mode);
  asm_scr(e);
  return false;
}

}  // namespace vorn
