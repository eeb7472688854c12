/*
 * Builds the editor's surfaces and windows, turns the shown part of the statement list into region
 * text and attributes, and runs one show at a time. se_open_screen has to come first, since it
 * sets the line width and region height the drawing works with. asm_scr collects the text through
 * asm_stmt, writes it, then lays attributes and input fields over it. The view carries the scroll
 * position and cursor between redraws and shows. The selection mode in the shared block is changed
 * while drawing and put back afterwards.
 */
#include "editors/statement/editor_screen.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "editors/display_line.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/title_line.h"
#include "terminal/editing/edit_block.h"
#include "core/characteristic_bits.h"
#include "terminal/window_manager/call_wrappers.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/region.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

const char* const kSePromptLines[2] = {
    "",
    "  1) Toolbox     2) Move     3) Copy     4) Search     5) Replace     6) XCopy  ",
};

namespace {

constexpr const char* kModule = "SE2";
constexpr uint32_t kTitleAttribute = 128;
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr int kAuditEndColumn = 79;

int width_of(const StatementEditor& e) { return e.blk.width(); }

wnd* attach(srf* surface, int32_t row, int32_t rows, int32_t columns) {
  wm_attach_block b;
  b.row = row;
  b.column = 1;
  b.rows = rows;
  b.columns = columns;
  return wm_attach_p(&b, surface, ctl.cur_level);
}

// Cuts text longer than the width as well as filling up shorter text, so lines joined into one
// string keep their row boundaries.
std::string padded(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// Writes a window's one region from rows of text, then lays one attribute
// over whole rows.
bool write_rows(wnd* window, const std::string& text, int rows, int width, uint32_t attribute) {
  if (!wm_write_reg(window, text.c_str(), nullptr)) return false;
  // An attribute of 0 skips the loop and leaves the text as it was written.
  for (int r = 1; r <= rows && attribute != 0; ++r) {
    const Chr chr{r, 1, 1, width, attribute, 0, 0, 0};
    if (!wm_upd_chr(window, &chr, kAllBits)) return false;
  }
  return true;
}

}  // namespace

uint8_t se_open_screen(StatementEditor& e) {
  const int32_t rows = std::max<int32_t>(ctl.screen_rows, 24);
  const int32_t cols = std::max<int32_t>(ctl.screen_cols, 80);
  // A 24-row screen gives a front surface of 21 rows: the title on row 1, statements on rows 2 to
  // 19 (18 rows) and prompts on rows 20 and 21. The back surface has lower minimums, so on a small
  // terminal it can be smaller than the front.
  e.front = wm_create_srf(rows - 3, cols, ctl.cur_level);
  e.back = wm_create_srf(std::max<int32_t>(ctl.screen_rows, 4) - 3, std::max<int32_t>(ctl.screen_cols, 1),
                         ctl.cur_level);
  // On a failure here or below, whatever was already made stays in the editor block for
  // se_close_screen to release.
  if (!e.front || !e.back) return 1;
  e.blk.line_width = static_cast<uint16_t>(cols);
  e.view.region_rows = rows - 3 - 3;
  const int width = width_of(e);
  e.title = attach(e.front, 1, 1, width);
  e.statements = attach(e.front, 2, e.view.region_rows, width);
  e.prompt_window = attach(e.front, rows - 3 - 1, 2, width);
  if (!e.title || !e.statements || !e.prompt_window) return 2;
  e.show = ShowBlock{};
  e.show.flags = kEditRepaint | kEditInput;
  e.show.front = e.front;
  e.show.back = e.back;
  e.show.cursor_mode = kCursorFront;
  return 0;
}

void se_close_screen(StatementEditor& e) {
  // Windows go before the surfaces they are attached to. Each pointer is cleared, so a second call
  // finds nothing to release.
  for (wnd** w : {&e.audit_menu, &e.prompt_window, &e.statements, &e.title}) {
    if (*w) wm_detach(*w, true);
    *w = nullptr;
  }
  for (srf** s : {&e.back, &e.front}) {
    if (*s) wm_destroy_srf(*s);
    *s = nullptr;
  }
}

bool se_draw_title(StatementEditor& e) {
  const int width = width_of(e);
  if (write_rows(e.title, se_fmt_title(e.parm, width), 1, width, kTitleAttribute)) return true;
  sys_err(kModule, __LINE__, "se_draw_title() - wm_write_reg");
  return false;
}

bool se_set_prompts(StatementEditor& e, const std::string& first, const std::string& second, uint32_t attribute) {
  const int width = width_of(e);
  // The padded lines are kept in the block even when the write below fails. Full-width padding
  // makes the second line start exactly at the window's second row.
  e.prompts[0] = padded(first, width);
  e.prompts[1] = padded(second, width);
  e.prompt_attribute = attribute;
  if (write_rows(e.prompt_window, e.prompts[0] + e.prompts[1], 2, width, attribute)) return true;
  sys_err(kModule, __LINE__, "cancel() - wm_upd_reg");
  return false;
}

bool se_normal_prompts(StatementEditor& e) { return se_set_prompts(e, kSePromptLines[0], kSePromptLines[1], 256); }

std::string asm_stmt(StatementEditor& e, dstmt& stmt, int row) {
  // The line is generated into the buffer in the shared block, so it is copied out before the next
  // statement overwrites it.
  se_gen_stmt(e.blk, stmt, row, false);
  std::string line(e.blk.line, static_cast<size_t>(width_of(e)));
  if (!sel_mode::is_audit(e.blk.sel_mode) || !e.date_text) return line;
  std::string audit;
  // A failed conversion is reported but does not end the work: any text left in the audit string
  // still goes on the line.
  if (!se_audit_str(e.blk.sel_mode, stmt, e.date_text, 64, audit))
    sys_err("SE4", __LINE__, "Audit get string failed date conversion");
  if (audit.empty()) return line;
  // Two blanks separate the audit text from the statement while it is shorter than 63 characters.
  // A text of 20 takes 22 places from offset 57, so its characters fill columns 60 to 79 and cover
  // what the statement had there.
  const size_t room = audit.size() < 63 ? audit.size() + 2 : audit.size();
  const size_t start = kAuditEndColumn - room;
  line.replace(start, room, std::string(room - audit.size(), ' ') + audit);
  return line;
}

bool se_range_drawn(const StatementEditor& e) {
  return e.range.first != 0 && (sel_mode::is_range_step(e.blk.sel_mode) || e.nested >= 2);
}

namespace {

// The mode a shown statement is drawn in: while a new line is typed only
// that line is in the insert mode; the statements of a marked range are
// drawn bright in a range step and while a pick ends.
uint16_t drawn_mode(const StatementEditor& e, int32_t entry) {
  const uint16_t mode = e.blk.sel_mode;
  const bool typing = mode == sel_mode::kChange || mode == sel_mode::kInsertKeyword || mode == sel_mode::kInsertOperands;
  // Tested before the range, so a line being typed keeps its own mode and its neighbours are drawn
  // plain. With no single input entry, CHANGE falls through and applies to each shown line.
  if (typing && e.input_entry >= 0) return entry == e.input_entry ? mode : sel_mode::kNone;
  // List entries count from 0 and range numbers from 1: a range of 3 to 5 brightens entries 2, 3
  // and 4.
  const uint32_t number = static_cast<uint32_t>(entry + 1);
  if (se_range_drawn(e) && number >= e.range.first && number <= e.range.last) return sel_mode::kRangeDraw;
  return mode;
}

bool is_input(uint32_t attribute) { return (attribute & chr::kInput) == chr::kInput; }

// One shown statement's characteristics; the parts the user may type into
// become fields over the line's own text.
bool draw_row_parts(StatementEditor& e, dstmt& stmt, int index) {
  // The caller must first put this row's mode into the shared block and fill field_values with the
  // region's text.
  const int width = width_of(e);
  for (const line_chr& c : asm_stmt_chr(e.blk, stmt)) {
    bool ok;
    if (is_input(c.attribute)) {
      // The field's value lies at the same offset as its text in the region: at width 80, index 2
      // and column 5 give offset 164.
      char* value = e.field_values.data() + static_cast<size_t>(index * width + c.column - 1);
      ItemImage item = wm_alpha_item(c.column, value, static_cast<uint16_t>(c.length));
      item.row = index + 1;
      item.conversion.alpha.justification = kJustAsIs;
      ok = wm_insert_itm(e.statements, &item, c.attribute, kAllBits, 0);
    } else {
      const Chr chr{index + 1, c.column, 1, c.length, c.attribute, 0, 0, 0};
      ok = wm_upd_chr(e.statements, &chr, kAllBits);
    }
    if (!ok) {
      sys_err(kModule, __LINE__, "hilight_range() - wm_upd_chr");
      return false;
    }
  }
  return true;
}

}  // namespace

bool asm_scr(StatementEditor& e) {
  const int width = width_of(e);
  const int rows = e.view.region_rows;
  if (e.list.empty()) e.view.first = 0;
  // The count has to be current before the view is asked how many rows it shows.
  e.view.count = static_cast<int32_t>(e.list.size());
  std::string text(static_cast<size_t>(rows * width), ' ');
  const int shown = e.view.shown();
  const uint16_t mode = e.blk.sel_mode;
  std::vector<uint16_t> modes(static_cast<size_t>(shown));
  // The modes are worked out in a loop of their own because drawn_mode reads the block's selection
  // mode, which the next loop overwrites. They are used again when the attributes are laid.
  for (int i = 0; i < shown; ++i) modes[static_cast<size_t>(i)] = drawn_mode(e, e.view.first + i);
  for (int i = 0; i < shown; ++i) {
    const int32_t entry = e.view.first + i;
    e.blk.sel_mode = modes[static_cast<size_t>(i)];
    // asm_stmt returns exactly one width of text, so each replacement keeps the later rows in
    // place.
    text.replace(static_cast<size_t>(i * width), static_cast<size_t>(width),
                 asm_stmt(e, e.list[static_cast<size_t>(entry)].shown, entry == e.input_entry ? i + 1 : 0));
  }
  e.blk.sel_mode = mode;
  // With three statements shown at width 80 the marker goes to offset 240, the first column of the
  // fourth row.
  if (e.view.end_shown()) text.replace(static_cast<size_t>(shown * width), 5, "[END]");
  // The fields start out holding what the screen shows, so an untouched field gives back the same
  // text.
  e.field_values.assign(text.begin(), text.end());
  if (!wm_write_reg(e.statements, text.c_str(), nullptr)) {
    sys_err(kModule, __LINE__, "process_stmts() - wm_write_reg");
    return false;
  }
  bool ok = true;
  // Attributes and fields follow the text write. The first failure stops the loop, and the mode is
  // still restored below.
  for (int i = 0; i < shown && ok; ++i) {
    e.blk.sel_mode = modes[static_cast<size_t>(i)];
    ok = draw_row_parts(e, e.list[static_cast<size_t>(e.view.first + i)].shown, i);
  }
  e.blk.sel_mode = mode;
  return ok;
}

std::string se_row_text(const StatementEditor& e, int index) {
  const int width = width_of(e);
  const reg* region = e.statements ? e.statements->current_region : nullptr;
  // A missing window, a row out of range or a region narrower than the line gives a blank line, so
  // callers always get a full width.
  if (!region || index < 0 || index >= region->rows || region->columns < width) return std::string(size_t(width), ' ');
  // Rows are stepped by the region's own column count, which may be larger than the line width.
  return std::string(region->text.data() + size_t(index) * size_t(region->columns), size_t(width));
}

uint32_t se_show(StatementEditor& e, arb* message_file, bool show_only) {
  ShowBlock& s = e.show;
  s.flags = show_only ? kEditShowOnly : static_cast<uint8_t>(kEditRepaint | kEditInput | (e.beep ? kEditBeep : 0));
  s.cursor_mode = kCursorFront;
  s.cursor.front_row = e.view.cursor_row;
  s.cursor.front_col = e.view.cursor_col;
  wm_show(&s, message_file);
  // A beep request lasts for one show.
  e.beep = false;
  if (show_only) return 0;
  // The returned cursor goes through the view, and the resulting position is copied back so that
  // the show block and the view agree.
  se_clamp_cursor(e.view, s.cursor.front_row, s.cursor.front_col, width_of(e));
  s.cursor_mode = kCursorFront;
  s.cursor.front_row = e.view.cursor_row;
  s.cursor.front_col = e.view.cursor_col;
  return s.option;
}

}  // namespace vorn
