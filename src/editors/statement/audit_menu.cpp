/*
 * Runs a small menu window that is built once, kept detached and attached again for each use.
 * se_audit_menu_init must succeed before se_audit_menu_show can work, and se_audit_menu_clr ends
 * the window's life. Showing it borrows the editor's view and se_show to read an option, which
 * becomes the selection mode in the editor's block before the statements are drawn again.
 */
#include "editors/statement/audit_menu.h"

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_services.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

namespace {

constexpr const char* kModule = "SE4";
constexpr int32_t kMenuRow = 10, kMenuColumn = 28, kMenuRows = 5, kMenuColumns = 24;

// The text must not be longer than the width. An odd blank goes to the right: 15 characters in 24
// columns get 4 blanks before and 5 after.
std::string centred(const std::string& text, int width) {
  const int left = (width - static_cast<int>(text.size())) / 2;
  std::string row(static_cast<size_t>(width), ' ');
  row.replace(static_cast<size_t>(left), text.size(), text);
  return row;
}

std::string menu_text() {
  std::string text = centred("VIEW AUDIT INFO", kMenuColumns);
  text += std::string(kMenuColumns, ' ');
  std::string add = " 1) Show Add Info", change = " 2) Show Change Info";
  // Each row is padded to the full 24 columns, because the region takes the five rows as one
  // string of 120 characters.
  add.resize(kMenuColumns, ' ');
  change.resize(kMenuColumns, ' ');
  text += add + change + std::string(kMenuColumns, ' ');
  return text;
}

}  // namespace

void se_audit_init(StatementEditor& e) {
  ss_now(&e.run.day, &e.run.time);
  if (statement_editor_seams.user_id) statement_editor_seams.user_id(e.caller, e.run.user);
  e.date_text = se_audit_date_writer(e.blk.appl, e.blk.ver);
}

bool se_audit_menu_init(StatementEditor& e) {
  wm_attach_block b;
  b.row = kMenuRow;
  b.column = kMenuColumn;
  b.rows = kMenuRows;
  b.columns = kMenuColumns;
  if (!wm_attach(&b, e.front, ctl.cur_level)) {
    sys_err(kModule, __LINE__, "Audit menu init failed window attach");
    return false;
  }
  e.audit_menu = b.window;
  const Chr title{1, 1, 1, kMenuColumns, 192, 0, 0, 0};
  if (!wm_write_reg(e.audit_menu, menu_text().c_str(), nullptr) || !wm_upd_chr(e.audit_menu, &title, 0xFFFFFFFF)) {
    sys_err(kModule, __LINE__, "Audit menu init failed write of window region");
    return false;
  }
  // Detached with false, the window is kept for wm_reattach; se_audit_menu_clr passes true to
  // remove it.
  if (!wm_detach(e.audit_menu, false)) {
    sys_err(kModule, __LINE__, "Audit menu init failed window detach");
    return false;
  }
  return true;
}

bool se_audit_menu_show(StatementEditor& e) {
  if (!e.audit_menu) return false;
  const StatementView kept = e.view;
  if (!wm_reattach(e.audit_menu, e.front, kMenuRow, kMenuColumn)) {
    sys_err(kModule, __LINE__, "Audit menu show failed while reattaching window");
    return false;
  }
  // Puts the cursor on the menu's bottom right corner, row 14 and column 51. Only the cursor is
  // restored afterwards; other changes se_show makes to the view stay.
  e.view.cursor_row = kMenuRow + kMenuRows - 1;
  e.view.cursor_col = kMenuColumn + kMenuColumns - 1;
  const uint32_t option = se_show(e, nullptr);
  e.blk.sel_mode = option == 1 || option == '1'   ? sel_mode::kAuditAdded
                   : option == 2 || option == '2' ? sel_mode::kAuditChanged
                                                  : sel_mode::kNone;
  const bool detached = wm_detach(e.audit_menu, false);
  e.view.cursor_row = kept.cursor_row;
  e.view.cursor_col = kept.cursor_col;
  if (!detached) sys_err(kModule, __LINE__, "Audit menu show failed while detaching window");
  // asm_scr comes first so that the statements are redrawn even when the detach failed.
  return asm_scr(e) && detached;
}

void se_audit_menu_clr(StatementEditor& e) {
  if (e.audit_menu) wm_detach(e.audit_menu, true);
  e.audit_menu = nullptr;
}

}  // namespace vorn
