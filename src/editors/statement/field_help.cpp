/*
 * Finds the help message for the cursor position and shows it in a popup line, or runs the help
 * process when there is none. se_help_message only reads the editor's state; vorn_help does the
 * showing and puts the cursor back.
 */
#include "editors/statement/field_help.h"

#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/line_entry.h"
#include "editors/statement/scan_popups.h"
#include "editors/statement/statement_editor.h"
#include "editors/statement_layouts.h"
#include "session/messages.h"

namespace vorn {

namespace {

constexpr uint32_t kConditionsHelp = 103270, kKeywordHelp = 103120, kFirstFieldHelp = 103030;
constexpr uint32_t kHelpLineAttribute = 64;
constexpr uint16_t kLastHelpedType = 24;

std::string trimmed_right(std::string s) {
  // An all-blank string finds no position, and adding 1 to that wraps to 0, so the whole string is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

uint32_t se_help_message(const StatementEditor& e, int detail) {
  const int col = e.view.cursor_col;
  if (detail == 1 && col >= kCondColumn && col < kCondColumn + kCondLen) return kConditionsHelp;
  if (detail == 0)
    return col >= kKeywordColumn && col < kKeywordColumn + static_cast<int>(kVerbKeywordLen) ? kKeywordHelp : 0;
  const int32_t entry = e.view.under_cursor();
  if (entry < 0 || static_cast<size_t>(entry) >= e.list.size()) return 0;
  // The type is judged from the row as typed, not only from the list entry. Statement rows start
  // at screen row 2, hence the subtraction.
  const FieldUnderCursor f =
      get_xme_type(e.list[static_cast<size_t>(entry)].shown, se_row_text(e, e.view.cursor_row - 2), col);
  if (f.type < 1 || f.type > kLastHelpedType) return 0;
  // Messages lie 10 apart by type: type 3 gives 103050 and type 24 gives 103260.
  return kFirstFieldHelp + 10u * (f.type - 1u);
}

uint32_t vorn_help(StatementEditor& e, int detail) {
  const StatementView kept = e.view;
  const uint32_t number = se_help_message(e, detail);
  if (number == 0) {
    se_run_editor_process(e, "ILF EDITOR (HELP)");
    // Only the cursor is restored here, not the scroll position.
    e.view.cursor_row = kept.cursor_row;
    e.view.cursor_col = kept.cursor_col;
    return 1;
  }
  txt_desc text{};
  if (la_xlate(number, &text) == 0 || !text.text) {
    sys_err("SE4", __LINE__, "vorn_help - la_xlate failed");
    return 1;
  }
  // The text with its hint, cut to the line's width where it is longer.
  const std::string line = trimmed_right(std::string(text.text, text.len)) + "  ( RETURN to continue )";
  se_show_popup(e, line, kHelpLineAttribute);
  // The cursor waits in the top corner during the show, whose option is dropped, so the key that
  // ends the help does nothing else.
  e.view.cursor_row = 1;
  e.view.cursor_col = 1;
  se_show(e, nullptr);
  se_hide_popup(e);
  e.view.cursor_row = kept.cursor_row;
  e.view.cursor_col = kept.cursor_col;
  return 1;
}

}  // namespace vorn
