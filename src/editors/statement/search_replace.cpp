/*
 * Searches the statements' display lines for a text and, for a replace, rewrites each match and
 * reads the line back into its statement. se_search owns the key loop and the input line; ENTER
 * runs search_pass, which moves the position in Search forward to the next match or the end of the
 * list. For a replace, se_replace_in_fld builds the new line, perform has it parsed, and mend lets
 * the user repair a line that was not accepted. The texts live in the editor, while position,
 * flags and the place to return to live in Search.
 */
#include "editors/statement/search_replace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/characteristic_bits.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "editors/display_line.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/line_entry.h"
#include "editors/statement/statement_editor.h"
#include "editors/statement_layouts.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/region.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "SE4";
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr uint32_t kInputLineAttribute = 13327;
constexpr uint32_t kUpperCaseBit = 0x400;
constexpr uint32_t kSkipOption = 8, kReplaceAllOption = 9;
constexpr int kTextLen = 30;
constexpr int kSearchColumn = 31, kOldColumn = 8, kNewColumn = 48;

constexpr const char* kSearchLine = "                   Search For                                                   ";
constexpr const char* kOldNewLine = " OLD =                                   NEW =                                  ";
constexpr const char* kNotFound = "                  Search String Not Found - Cancel to Continue                  ";
constexpr const char* kLastOccurrence = "                   Last Occurrence of String Already on Screen                  ";

constexpr std::array<const char*, 2> kSearchPrompts = {
    " RETURN To Begin / Continue Search      Cancel (Cancel Search)    6)Upper/Lower ",
    " To Indicate Trailing Spaces, Place a Single Underline After the Last Space     "};
constexpr std::array<const char*, 2> kReplacePrompts = {
    " RETURN To Begin / Continue Replace     Cancel (Cancel Search)    6)Upper/Lower ",
    " To Indicate Trailing Spaces, Place a Single Underline After the Last Space     "};
constexpr std::array<const char*, 2> kConfirmPrompts = {
    " RETURN To Perform Replacement               8)Skip Replacement                 ",
    " CANCEL (Cancel Replace)                     9)Replace All Without Verification "};
constexpr std::array<const char*, 2> kMendPrompts = {
    " Make Changes to Statement Then Press RETURN                 6)Upper/Lower      ",
    " Cancel (Cancel Replace)                                     8)Skip Replacement "};
constexpr std::array<const char*, 2> kSearchEndPrompts = {
    "", " RETURN To Begin New Search            Cancel (Cancel Search)                   "};
constexpr std::array<const char*, 2> kReplaceEndPrompts = {
    "", "                             Cancel To End Replace                              "};

bool is_help(uint32_t option) { return option == kOptHelpOnOption || option == kOptHelpOnItem; }
bool leaves(uint32_t option) { return option == kOptCancel || option == kOptEnd; }

// One search or replace: where it stands and what it found.
struct Search {
  bool replace = false;
  int32_t entry = 0;        // the statement being searched
  int col = 1;              // the column to search from
  // When set, col is the start of the last match, and the next look begins one column after it.
  bool found_on_line = false;
  bool any_found = false;
  bool replace_all = false;
  bool in_line = true;      // the cursor stands in the search line
  bool message = false;     // a message stands in place of the search line
  uint32_t upper = kUpperCaseBit;
  // Where the cursor goes when the command ends: the last match shown, or the starting place if
  // there was none.
  int32_t return_row = 2, return_col = 1;
  bool changed = false;
};

void set_prompts(StatementEditor& e, const std::array<const char*, 2>& p) { se_set_prompts(e, p[0], p[1], 128); }

// The search line, or the old/new line, with its input fields over the
// texts the editor keeps.
bool write_input_line(StatementEditor& e, const Search& s) {
  const int width = e.blk.width();
  std::string line(s.replace ? kOldNewLine : kSearchLine);
  line.resize(static_cast<size_t>(width), ' ');
  // The text must be kTextLen long, as read_input_line stores it; a shorter one would shrink the
  // line and shift all that follows.
  line.replace(size_t((s.replace ? kOldColumn : kSearchColumn) - 1), kTextLen, e.search_text);
  if (s.replace) line.replace(size_t(kNewColumn - 1), kTextLen, e.new_text);
  if (!se_show_popup(e, line, 0)) return false;
  bool ok = true;
  // The input items get pointers into this buffer, so it belongs to the editor; the local line is
  // gone when this method returns.
  e.popup_values.assign(line.begin(), line.end());
  for (int column : s.replace ? std::vector<int>{kOldColumn, kNewColumn} : std::vector<int>{kSearchColumn}) {
    char* value = e.popup_values.data() + column - 1;
    ItemImage item = wm_alpha_item(column, value, kTextLen);
    item.conversion.alpha.justification = kJustAsIs;
    // The constant carries the upper-case bit itself, so it is cleared before the current setting
    // goes in: 0x340F stays 0x340F with the bit on and becomes 0x300F with it off.
    ok = ok && wm_insert_itm(e.popup_line, &item, (kInputLineAttribute & ~kUpperCaseBit) | s.upper, kAllBits, 0);
  }
  if (!ok) sys_err(kModule, __LINE__, "search() - wm_write_reg");
  return ok;
}

// The texts as typed into the line.
void read_input_line(StatementEditor& e, const Search& s) {
  const reg* region = e.popup_line ? e.popup_line->current_region : nullptr;
  // Without a region the texts keep their former values.
  if (!region) return;
  const char* text = region->text.data();
  e.search_text.assign(text + (s.replace ? kOldColumn : kSearchColumn) - 1, kTextLen);
  if (s.replace) e.new_text.assign(text + kNewColumn - 1, kTextLen);
}

uint32_t show(StatementEditor& e, Search& s) {
  // The cursor is forced into the first input field only while in_line is set; code that places
  // the cursor itself must clear the flag before showing.
  if (s.in_line) {
    e.view.cursor_row = 2;
    e.view.cursor_col = s.replace ? kOldColumn : kSearchColumn;
  }
  return se_show(e, nullptr);
}

// The line a statement is searched in: for replace without its keyword and
// fixed labels, so that only the conditions and fields can match.
std::string searched_line(StatementEditor& e, dstmt& stmt, bool replace) {
  // The line is copied out because e.blk.line is a shared buffer that the next generated statement
  // overwrites.
  se_gen_stmt(e.blk, stmt, 0, replace);
  return std::string(e.blk.line, kLineLen);
}

// Brings a statement into the window (on its middle row when it lay
// below) and highlights its line.
void show_found(StatementEditor& e, int32_t entry) {
  StatementView& v = e.view;
  // Scrolls only when the entry lies below the window. With 17 rows, count 100 and first 0, entry
  // 40 gives min(40 - 8, 84) = 32, so it stands in the ninth row; entry 99 is held to first 84.
  if (entry - v.first >= v.region_rows) {
    v.first = std::max(0, std::min(entry - v.region_rows / 2, v.count - v.region_rows + 1));
  }
  asm_scr(e);
  // Rows in the statement window count from 1, one less than the cursor row of the same statement,
  // which starts at 2.
  const Chr bright{entry - v.first + 1, 1, 1, e.blk.width(), chr::kBright, 0, 0, 0};
  if (!wm_upd_chr(e.statements, &bright, chr::kBright)) sys_err(kModule, __LINE__, "search() - wm_upd_chr");
}

// Shows until one of the wanted keys; HELP runs the help process.
uint32_t wait_for(StatementEditor& e, Search& s, std::initializer_list<uint32_t> wanted) {
  for (;;) {
    const uint32_t option = show(e, s);
    if (is_help(option)) {
      se_run_editor_process(e, "ILF EDITOR (HELP)");
      continue;
    }
    if (std::find(wanted.begin(), wanted.end(), option) != wanted.end()) return option;
    e.beep = true;
  }
}

// found hands control back to the key loop with the position kept, end means the list is used up,
// and leave ends the whole command.
enum class Pass { found, end, leave };

// Mends a replaced statement that does not read: the designer edits the
// line until it reads, or CANCEL, END or 8 put the text from before back.
// The key that ended it.
uint32_t mend(StatementEditor& e, Search& s, int32_t entry, const std::string& replaced, const LineResult& first) {
  StatementNode& node = e.list[static_cast<size_t>(entry)];
  const int index = entry - e.view.first;
  e.input_entry = entry;
  const uint16_t mode = e.blk.sel_mode;
  e.blk.sel_mode = sel_mode::kChange;
  asm_scr(e);
  // The statement may still hold its old text, since a refused line is not stored; the row on
  // screen is then the only place where the replaced text can be edited.
  se_put_row_text(e, index, 1, replaced);
  set_prompts(e, kMendPrompts);
  LineResult r = first;
  ColumnMarks marks;
  uint32_t option = 0;
  for (;;) {
    s.in_line = false;
    e.view.cursor_row = index + 2;
    // With no error column the cursor stays where it was, and the mark goes there.
    if (r.error_col > 0) e.view.cursor_col = r.error_col;
    se_mark_column(e, index, node.shown, e.view.cursor_col, kErrorColumnBits, marks);
    e.beep = true;
    // The marks last until the first key. HELP, the errors key and the case toggle stay in this
    // inner loop, so the row is read again only on ENTER.
    do {
      option = show(e, s);
      se_unmark(e, marks);
      if (is_help(option)) se_run_editor_process(e, "ILF EDITOR (HELP)");
      if (option == kErrorsOption) e.beep = true;
      if (option == kUpperLowerOption) {
        e.blk.upper_lower = !e.blk.upper_lower;
        se_redraw_row_chr(e, index, node.shown);
      }
    } while (option != kOptEnter && option != kSkipOption && !leaves(option));
    if (option != kOptEnter) break;
    r = se_take_line(e, node.shown, se_row_text(e, index));
    if (r.accepted) break;
  }
  // Input entry and mode are put back without redrawing; perform redraws on both of its ways out.
  e.input_entry = -1;
  e.blk.sel_mode = mode;
  set_prompts(e, kConfirmPrompts);
  return option;
}

// Performs one replacement; false when the designer gave it up.
bool perform(StatementEditor& e, Search& s, int32_t entry, const std::string& replaced, uint32_t& key) {
  StatementNode& node = e.list[static_cast<size_t>(entry)];
  // The whole node is kept because se_take_line can already have changed the statement when only a
  // warning is left to confirm.
  const StatementNode before = node;
  const LineResult r = se_take_line(e, node.shown, replaced);
  bool done = r.accepted;
  if (!done) {
    key = mend(e, s, entry, replaced, r);
    done = key == kOptEnter;
  }
  if (!done) {
    node = before;
    asm_scr(e);
    return false;
  }
  // The change stamp is set only once the line counts, so a replacement given up leaves no trace
  // in the node.
  se_audit_chg(e.run, node.shown);
  node.touched = true;
  s.changed = true;
  show_found(e, entry);
  return true;
}

// One pass from where the search stands to the next occurrence (replacing
// it when asked) or the end of the list.
Pass search_pass(StatementEditor& e, Search& s) {
  const std::string text = se_effective_text(e.search_text);
  const std::string new_text = se_effective_text(e.new_text);
  while (static_cast<size_t>(s.entry) < e.list.size()) {
    StatementNode& node = e.list[static_cast<size_t>(s.entry)];
    const std::string line = searched_line(e, node.shown, s.replace);
    // Turns the column into an offset from 0. A fresh line with col 1 starts at 0; after a match
    // in column 5 the look starts at offset 5, which is column 6, so overlapping matches are found
    // too.
    const size_t from = static_cast<size_t>(s.col - 1 + (s.found_on_line ? 1 : 0));
    const int at = from < line.size() ? se_find_str(line.substr(from), line.size() - from, text) : -1;
    if (at < 0) {
      ++s.entry, s.col = 1, s.found_on_line = false;
      continue;
    }
    // se_find_str counts from 1 within the remaining text: from 5 and at 3 give column 8.
    const int k = static_cast<int>(from) + at;
    s.col = k;
    s.found_on_line = true;
    std::optional<std::string> replaced;
    // A match that does not fit inside one visible field is passed over and does not count as
    // found.
    if (s.replace && !(replaced = se_replace_in_fld(e, node.shown, k, text.size(), new_text))) continue;
    s.any_found = true;
    s.in_line = false;
    show_found(e, s.entry);
    e.view.cursor_row = s.entry - e.view.first + 2;
    e.view.cursor_col = k;
    s.return_row = e.view.cursor_row, s.return_col = k;
    if (!s.replace) return Pass::found;
    uint32_t key = kOptEnter;
    if (!s.replace_all) {
      set_prompts(e, kConfirmPrompts);
      key = wait_for(e, s, {kOptEnter, kOptCancel, kOptEnd, kSkipOption, kReplaceAllOption});
      // The flag holds for the rest of the pass, so later matches skip the question; end_of_list
      // clears it.
      if (key == kReplaceAllOption) s.replace_all = true, key = kOptEnter;
      set_prompts(e, kReplacePrompts);
    }
    if (leaves(key)) return Pass::leave;
    if (key == kSkipOption) continue;
    if (!perform(e, s, s.entry, *replaced, key)) {
      if (leaves(key)) return Pass::leave;
      // A skip during mending stops the pass with the bell when matches are confirmed singly, but
      // lets a replace of all carry on.
      if (!s.replace_all) {
        e.beep = true;
        return Pass::found;
      }
    }
  }
  return Pass::end;
}

// The end of the list: a message in place of the input line. False when
// the designer leaves.
bool end_of_list(StatementEditor& e, Search& s) {
  s.in_line = true;
  e.beep = true;
  s.replace_all = false;
  // Keeps se_search from reading the message back as if it were typed search text.
  s.message = true;
  if (!s.any_found) {
    se_show_popup(e, kNotFound, 0);
    return true;
  }
  se_show_popup(e, kLastOccurrence, 0);
  asm_scr(e);
  s.in_line = false;
  e.view.cursor_row = s.return_row;
  e.view.cursor_col = s.return_col;
  set_prompts(e, s.replace ? kReplaceEndPrompts : kSearchEndPrompts);
  if (leaves(wait_for(e, s, {kOptEnter, kOptCancel, kOptEnd}))) return false;
  // A new pass from the cursor's statement with the same texts.
  s.entry = e.view.first + e.view.cursor_row - 2;
  s.col = 1;
  s.found_on_line = false;
  set_prompts(e, s.replace ? kReplacePrompts : kSearchPrompts);
  return true;
}

}  // namespace

// Blanks at the end are dropped and one closing underline protects them: "ABC  " gives "ABC" and
// "ABC _" gives "ABC ". A lone "_" stays a search for the underline, and an empty field searches
// for one blank.
std::string se_effective_text(const std::string& field) {
  const size_t last = field.find_last_not_of(' ');
  if (last == std::string::npos) return " ";
  std::string text = field.substr(0, last + 1);
  if (text.size() > 1 && text.back() == '_') text.pop_back();
  return text;
}

// The match must lie wholly within the first n characters. The result counts from 1, and -1 stands
// for no match, an empty text or one longer than n.
int se_find_str(const std::string& buffer, size_t n, const std::string& text) {
  n = std::min(n, buffer.size());
  if (text.empty() || text.size() > n) return -1;
  const size_t at = buffer.substr(0, n).find(text);
  return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
}

std::optional<std::string> se_replace_in_fld(StatementEditor& e, dstmt& stmt, int k, size_t old_len,
                                             const std::string& new_text) {
  se_gen_stmt(e.blk, stmt, 0, false);
  std::string line(e.blk.line, kLineLen);
  const int offset = k - kOperandColumn;  // in the operand area
  if (offset < 0) return std::nullopt;
  const uint16_t verb = stmt.verb() >= kVerbCount ? uint16_t{kVerbLabel} : stmt.verb();
  for (const layout_entry& f : se_layout_group(verb)) {
    // The old text must lie entirely in one visible field. For a field at offset 10 showing 8
    // characters, a 3-character match at offset 15 ends at 18 and fits; at 16 it does not.
    if (f.type == field_type::kHidden || offset < f.column || offset + static_cast<int>(old_len) > f.column + f.shown)
      continue;
    const size_t start = static_cast<size_t>(kOperandColumn - 1 + f.column);
    const size_t rel = static_cast<size_t>(offset - f.column);
    std::string field = line.substr(start, f.shown);
    // The rest of the field moves with the length difference, then the field is cut or padded to
    // its width so that its neighbours keep their columns. "ABC" in 8 characters with B replaced
    // by "XYZ" becomes "AXYZC" and three blanks; in a full field the tail is lost.
    field = field.substr(0, rel) + new_text + field.substr(rel + old_len);
    field.resize(f.shown, ' ');
    line.replace(start, f.shown, field);
    return line;
  }
  return std::nullopt;
}

bool se_search(StatementEditor& e, bool replace) {
  Search s;
  s.replace = replace;
  const std::string kept_prompts[2] = {e.prompts[0], e.prompts[1]};
  const uint32_t kept_attribute = e.prompt_attribute;
  e.warning_shown = false;
  // Row 2 is the first statement row; a smaller value would make the entry computed below fall
  // before the window.
  if (e.view.cursor_row < 2) e.view.cursor_row = 2;
  s.return_row = e.view.cursor_row, s.return_col = e.view.cursor_col;
  s.entry = e.view.first + e.view.cursor_row - 2;
  s.col = e.view.cursor_col;
  set_prompts(e, replace ? kReplacePrompts : kSearchPrompts);
  write_input_line(e, s);
  uint32_t option = 0;
  for (;;) {
    if (s.replace_all) {
      option = kOptEnter;
    } else {
      option = show(e, s);
      if (is_help(option)) {
        se_run_editor_process(e, "ILF EDITOR (HELP)");
        continue;
      }
      // Reading must come before the rewrite, which fills the line from the stored texts and would
      // wipe out what was just typed.
      if (!s.message) read_input_line(e, s);
      s.message = false;
      write_input_line(e, s);
    }
    if (leaves(option)) break;
    if (option == kUpperLowerOption) {
      // Flips the bit and rewrites the line, because the input items take their case attribute
      // when they are inserted.
      s.upper ^= kUpperCaseBit;
      write_input_line(e, s);
      continue;
    }
    if (option != kOptEnter) {
      e.beep = true;
      continue;
    }
    const Pass p = search_pass(e, s);
    if (p == Pass::leave) break;
    if (p == Pass::end && !end_of_list(e, s)) break;
  }
  e.view.cursor_row = s.return_row;
  e.view.cursor_col = s.return_col;
  se_hide_popup(e);
  se_set_prompts(e, kept_prompts[0], kept_prompts[1], kept_attribute);
  asm_scr(e);
  return s.changed;
}

bool se_search_command(StatementEditor& e) { return se_search(e, false); }
bool se_replace_command(StatementEditor& e) { return se_search(e, true); }

}  // namespace vorn
