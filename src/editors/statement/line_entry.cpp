/*
 * Takes a typed line into a statement and maintains what surrounds that: error marks, row text,
 * the popup line, numbering and the scroll position. se_take_line parses a copy, so a line that
 * cannot be read leaves the caller's statement alone. A dictionary warning refuses a line once,
 * and entering the same line again accepts it. The warning state, the force flag and the popup
 * window live in the editor block and carry over from one call to the next.
 */
#include "editors/statement/line_entry.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "editors/display_line.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement_parser.h"
#include "terminal/window_manager/region.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "SE4";
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr uint32_t kWarningAttribute = 576;

std::string centred(const std::string& text, int width) {
  std::string line(static_cast<size_t>(width), ' ');
  const size_t len = std::min(text.size(), line.size());
  // An odd blank is left on the right: 11 characters in a width of 80 start at offset 34. Text
  // that is too long is cut first.
  line.replace((line.size() - len) / 2, len, text.substr(0, len));
  return line;
}

// Two statements that read the same (their stamps aside).
bool same_text(const dstmt& a, const dstmt& b) {
  return std::equal(a.bytes.begin() + kStmtCondOffset, a.bytes.end(), b.bytes.begin() + kStmtCondOffset);
}

void load_line(StatementEditor& e, const std::string& text) {
  const size_t width = static_cast<size_t>(e.blk.width());
  // Blanking the whole width first keeps the tail of an earlier, longer line out of the parse.
  std::memset(e.blk.line, ' ', width);
  std::copy_n(text.data(), std::min(text.size(), width), e.blk.line);
}

}  // namespace

LineResult se_take_line(StatementEditor& e, dstmt& stmt, const std::string& text) {
  load_line(e, text);
  dstmt parsed = stmt;
  LineResult r;
  // Cleared before the parse, so that a warning seen afterwards belongs to this line.
  e.blk.warning_pending = e.blk.file_warning = false;
  r.parsed = se_degen_stmt(e.blk, parsed, &r.error_col, &r.appl_col);
  se_hide_popup(e);
  // A warning counts as seen only for the text it was shown for; after a change the new line must
  // be warned about again.
  if (e.warning_shown && !same_text(parsed, e.warned)) e.warning_shown = false;
  r.accepted = r.parsed;
  if (r.parsed && e.blk.warning_pending && !e.warning_shown) {
    se_show_popup(e, e.blk.file_warning ? "WARNING - File not found" : "WARNING - Application not found in application file",
                  kWarningAttribute);
    e.beep = true;
    e.warned = parsed;
    e.warning_shown = true;
    // The line parsed, but it has to be entered once more. The popup stays up until the next call
    // hides it.
    r.accepted = false;
  }
  if (e.force && !r.accepted) {
    // Forced: what the dictionary refused is taken as typed, but never a
    // line whose conditions or keyword cannot be read.
    if (!r.parsed) {
      // The first parse worked on both the line buffer and the copy, so both are set up again. No
      // error columns are asked for, and those of the first parse stay in the result.
      load_line(e, text);
      parsed = stmt;
      e.blk.warning_pending = e.blk.file_warning = false;
      r.parsed = se_degen_stmt(e.blk, parsed, nullptr, nullptr);
    }
    r.accepted = r.parsed;
  }
  // Cleared on each call, so forcing covers one line even when it was not needed.
  e.force = false;
  // The caller's statement is also updated when a warning held the line back, so test accepted and
  // not the statement to see whether the entry is finished.
  if (r.parsed) stmt = parsed;
  return r;
}

void se_mark_column(StatementEditor& e, int index, const dstmt& stmt, int column, uint32_t bits, ColumnMarks& marks) {
  if (column <= 0) return;
  for (const line_chr& c : asm_stmt_chr(e.blk, stmt)) {
    // A part at column 10 with length 5 covers columns 10 to 14. Only the part holding the column
    // is marked.
    if (column < c.column || column >= c.column + c.length) continue;
    const Chr plain{index + 1, c.column, 1, c.length, c.attribute, 0, 0, 0};
    Chr marked = plain;
    marked.attribute |= bits;
    if (!wm_upd_chr(e.statements, &marked, kAllBits)) sys_err(kModule, __LINE__, "wm_upd_chr");
    // Keeps the unmarked attribute, which se_unmark writes back later.
    marks.push_back(plain);
    return;
  }
}

void se_unmark(StatementEditor& e, ColumnMarks& marks) {
  for (const Chr& c : marks)
    if (!wm_upd_chr(e.statements, &c, kAllBits)) sys_err(kModule, __LINE__, "wm_upd_chr");
  marks.clear();
}

void se_redraw_row_chr(StatementEditor& e, int index, const dstmt& stmt) {
  // Input parts get their attributes here too, but no fields are inserted, unlike in a full
  // redraw.
  for (const line_chr& c : asm_stmt_chr(e.blk, stmt)) {
    const Chr chr{index + 1, c.column, 1, c.length, c.attribute, 0, 0, 0};
    if (!wm_upd_chr(e.statements, &chr, kAllBits)) sys_err(kModule, __LINE__, "asm_stmt_chr()");
  }
}

void se_put_row_text(StatementEditor& e, int index, int column, const std::string& text) {
  reg* region = e.statements ? e.statements->current_region : nullptr;
  if (!region || index < 0 || index >= region->rows || column < 1 || column > region->columns) return;
  // Text running past the right edge is cut: from column 75 of 80 there is room for 6 characters.
  const size_t room = static_cast<size_t>(region->columns - column + 1);
  std::copy_n(text.data(), std::min(text.size(), room), region->row_text(index + 1) + column - 1);
  // The text was put straight into the region, so the row is flagged as changed by hand.
  region->row_bytes[static_cast<size_t>(index)] |= kRowTextChanged;
}

bool se_show_popup(StatementEditor& e, const std::string& text, uint32_t attribute) {
  // At most one popup exists; the earlier one is detached before its pointer is replaced.
  se_hide_popup(e);
  const int width = e.blk.width();
  wm_attach_block b;
  b.row = 2;
  b.column = 1;
  b.rows = 1;
  b.columns = width;
  if (!e.front || !wm_attach(&b, e.front, ctl.cur_level)) {
    sys_err(kModule, __LINE__, "edit() - wm_reattach failed");
    return false;
  }
  // Stored before the text is written, so se_hide_popup can still detach the window if a write
  // fails.
  e.popup_line = b.window;
  const std::string line = text.size() >= static_cast<size_t>(width) ? text.substr(0, size_t(width)) : centred(text, width);
  const Chr chr{1, 1, 1, width, attribute, 0, 0, 0};
  if (wm_write_reg(e.popup_line, line.c_str(), nullptr) && wm_upd_chr(e.popup_line, &chr, kAllBits)) return true;
  sys_err(kModule, __LINE__, "se_edit() - wm_write_reg");
  return false;
}

void se_hide_popup(StatementEditor& e) {
  if (e.popup_line) wm_detach(e.popup_line, true);
  e.popup_line = nullptr;
}

void se_renumber(StatementEditor& e) {
  // Only the shown form is numbered; the stored form keeps the number it had.
  for (size_t i = 0; i < e.list.size(); ++i) e.list[i].shown.set_number(static_cast<uint32_t>(i + 1));
  e.view.count = static_cast<int32_t>(e.list.size());
}

void se_refill_window(StatementEditor& e) {
  StatementView& v = e.view;
  v.count = static_cast<int32_t>(e.list.size());
  // Scrolls back so the window is not left part empty: 30 statements, 18 rows and first at 20
  // leave 10 shown, so first becomes 12. A list shorter than the region ends at 0.
  if (v.first > 0 && v.count - v.first < v.region_rows) v.first = std::max(0, v.count - v.region_rows);
  if (v.first >= v.count) v.first = std::max(0, v.count - 1);
}

}  // namespace vorn
