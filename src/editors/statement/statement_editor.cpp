#include "editors/statement/statement_editor.h"

#include <cstring>

#include "core/control_block.h"
#include "core/option_codes.h"
#include "core/record_layout.h"
#include "editors/statement/audit_menu.h"
#include "editors/statement/edit_commands.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/key_mapping.h"
#include "editors/statement/line_entry.h"
#include "editors/statement/statement_store.h"
#include "files/front/file_close.h"
#include "interpreter/internal_functions.h"
#include "session/messages.h"

namespace vorn {

StatementEditorSeams statement_editor_seams;
StatementEditCommands statement_edit_commands;

namespace {

constexpr uint8_t kInquireMode = 3;
constexpr uint8_t kOutputProcess = 3;
constexpr uint8_t kInputProcess = 2;
constexpr uint8_t kDetached = 2;
constexpr uint8_t kPicked = 3;
constexpr const char* kPickStartPrompts[2] = {
    " Start XCopy Where?       RETURN (Current Line)               4)Search          ",
    "                          Cancel (Cancel XCopy)                                 "};

void put_parm(uint8_t* parm, const char* field, uint64_t value) { put_uint(parm, kSeParm.field(field), value); }

std::string status_line(const char* text) {
  std::string line(80, ' ');
  const size_t len = std::strlen(text);
  line.replace((80 - len) / 2, len, text);
  return line;
}

}  // namespace

// Runs "ILF EDITOR (HELP)" or "(TOOLBOX)" of "0AD" at a level of its own.
// It starts detached, on surfaces of its own over the editor's screen,
// which comes back as it was when the level releases them.
void se_run_editor_process(StatementEditor& e, const char* name) {
  if (!statement_editor_seams.run_process) {
    e.beep = true;
    return;
  }
  EditorProcessCall call;
  call.appl = "0AD";
  call.ver = "00";
  call.proc_type = kInputProcess;
  call.name = name;
  call.invoc_type = kDetached;
  const StatementView kept = e.view;
  statement_editor_seams.run_process(e.caller, call);
  e.view.cursor_row = kept.cursor_row;
  e.view.cursor_col = kept.cursor_col;
}

namespace {

// The set-up: screen, files, the list and its first drawing. 0 or a
// set-up status.
uint8_t start(StatementEditor& e) {
  std::memcpy(e.blk.appl, field_text(e.parm, kSeParm.field("appl")).data(), 3);
  std::memcpy(e.blk.ver, field_text(e.parm, kSeParm.field("ver")).data(), 2);
  e.blk.bold = get_uint(e.parm, kSeParm.field("proc_type")) == kOutputProcess;
  e.loaded_empty = true;
  // Typed statements are upper case unless the designer asks otherwise.
  e.blk.upper_lower = true;
  if (const uint8_t status = se_open_screen(e)) return status;
  if (!se_draw_title(e)) return 4;
  std::memcpy(se_scan_context + 1, e.blk.appl, 3);
  std::memcpy(se_scan_context + 4, e.blk.ver, 2);
  se_audit_init(e);
  if (!se_audit_menu_init(e)) return 2;
  if (const uint8_t status = se_open_files(e)) return status;
  e.key = stmt_key_template(e.parm);
  if (!se_set_prompts(e, status_line("Accessing Statements"), status_line("Please Wait"), 128)) return 5;
  se_show(e, nullptr, true);
  if (!se_normal_prompts(e)) return 5;
  se_load_stmts(e);
  if (!asm_scr(e)) return 4;
  e.first_message = static_cast<uint32_t>(get_uint(e.parm, kSeParm.field("message_no")));
  return 0;
}

void cleanup(StatementEditor& e) {
  se_audit_menu_clr(e);
  se_close_files(e);
  se_close_screen(e);
}

// `cancel`: CANCEL in a range step leaves the step and its marking.
void se_cancel(StatementEditor& e) {
  e.blk.sel_mode = sel_mode::kNone;
  e.range = MarkedRange{};
  se_normal_prompts(e);
  asm_scr(e);
}

void leave_audit_view(StatementEditor& e) {
  e.blk.sel_mode = sel_mode::kNone;
  asm_scr(e);
}

// An editing command of the next layer, or a beep while it is not there.
void edit_command(StatementEditor& e, bool (*command)(StatementEditor&), bool marks_changed) {
  if (!command) {
    e.beep = true;
    return;
  }
  if (command(e) && marks_changed) e.changed = true;
}

bool ends_editor(const StatementEditor& e, uint32_t command) {
  return (command == kOptEnd || command == kOptCancel) && !sel_mode::is_range_step(e.blk.sel_mode) &&
         e.nested == 0;
}

// END saves what changed; a failed save stays in the editor. CANCEL writes
// nothing. Either puts the normal prompt lines back.
bool finish(StatementEditor& e, uint32_t command) {
  put_parm(e.parm, "changed", e.changed ? 1 : 0);
  if (command == kOptEnd && e.changed) {
    se_set_prompts(e, status_line("Saving Statements"), status_line("Please Wait"), 128);
    se_show(e, nullptr, true);
    if (!se_save_stmts(e)) {
      se_normal_prompts(e);
      e.beep = true;
      return false;
    }
  }
  se_normal_prompts(e);
  return true;
}

// Commands that would change the statements: refused in inquire mode.
bool changes_list(uint32_t command) {
  switch (command) {
    case se_opt::kToolbox:
    case se_opt::kReplace:
    case se_cmd::kChange:
    case se_cmd::kRangeStart:
    case se_cmd::kRangeStep:
    case se_cmd::kCopyHere:
    case se_cmd::kMoveHere:
    case se_cmd::kInsert:
    case se_opt::kXcopy:
    case se_opt::kClear:
    case se_opt::kReload: return true;
    default: return false;
  }
}

// One command of the loop; true when the editor ends.
bool run_command(StatementEditor& e, uint32_t command) {
  if (ends_editor(e, command)) return finish(e, command);
  if (e.inquire && changes_list(command)) {
    e.beep = true;
    return false;
  }
  const StatementEditCommands& c = statement_edit_commands;
  switch (command) {
    case kOptHelpOnOption: se_run_editor_process(e, "ILF EDITOR (HELP)"); break;
    case se_opt::kToolbox: se_run_editor_process(e, "ILF EDITOR (TOOLBOX)"); break;
    case se_opt::kAudit: se_audit_menu_show(e); break;
    case se_opt::kSearch: e.view.cursor_col = 1; edit_command(e, c.search, false); break;
    case se_opt::kReplace: e.view.cursor_col = 1; edit_command(e, c.replace, true); break;
    case se_cmd::kChange: edit_command(e, c.change, true); break;
    case se_cmd::kRangeStart:
      // Without the range commands no range may stay armed: END and CANCEL
      // would no longer leave the editor.
      if (!c.range_start) e.blk.sel_mode = sel_mode::kNone;
      edit_command(e, c.range_start, false);
      break;
    case se_cmd::kRangeStep:
    case se_cmd::kCopyHere:
    case se_cmd::kMoveHere: edit_command(e, c.range_step, true); break;
    case se_cmd::kInsert: edit_command(e, c.insert, true); break;
    case se_opt::kXcopy: edit_command(e, c.xcopy, true); break;
    case se_cmd::kRespecify: edit_command(e, c.respecify, false); break;
    case se_cmd::kPick: edit_command(e, c.pick, false); break;
    case se_opt::kClear:
      e.list.clear();
      e.view = StatementView{0, 0, e.view.region_rows, 2, 1};
      e.changed = true;
      asm_scr(e);
      break;
    case se_opt::kReload:
      se_load_stmts(e);
      e.changed = false;
      asm_scr(e);
      break;
    case kOptCancel: se_cancel(e); break;
    default: e.beep = true; break;
  }
  return false;
}

// The message the caller asked to show with the first screen, in a
// message work file of the editor's level; null for none.
arb* first_message_file(StatementEditor& e) {
  if (e.first_message == 0) return nullptr;
  arb* file = la_create_fi(static_cast<uint16_t>(e.blk.width()), ctl.cur_level);
  if (file && la_add_msg(file, e.first_message, 1)) return file;
  return nullptr;
}

void command_loop(StatementEditor& e) {
  arb* first_message = first_message_file(e);
  for (;;) {
    e.inquire = statement_editor_seams.default_mode && statement_editor_seams.default_mode(e.caller) == kInquireMode;
    const uint32_t option = se_show(e, first_message);
    if (first_message) fm_close_or_report(first_message, 0, "SE1", __LINE__);
    first_message = nullptr;
    const uint16_t mode_before = e.blk.sel_mode;
    // A pick ends with CANCEL at once; with nothing to pick nothing else
    // is taken.
    if (e.nested != 0 && option == kOptCancel && !sel_mode::is_range_step(mode_before)) return;
    if (e.nested != 0 && e.list.empty()) {
      e.beep = true;
      continue;
    }
    KeyMapState k{option, e.blk.sel_mode, e.nested != 0, e.inquire, static_cast<uint32_t>(e.list.size()),
                  e.view.cursor_row, e.view.region_rows};
    se_map_key(k);
    e.blk.sel_mode = k.sel_mode;
    const uint32_t command = k.code;
    if (is_scroll_option(command)) {
      se_scroll(e.view, command);
      asm_scr(e);
      continue;
    }
    if (sel_mode::is_audit(mode_before)) leave_audit_view(e);
    if (run_command(e, command) || e.nested == kPicked) return;
  }
}

}  // namespace

uint32_t se_edit(pcb* caller, uint8_t* parm) {
  StatementEditor e;
  e.caller = caller;
  e.parm = parm;
  put_parm(parm, "changed", 0);
  put_parm(parm, "status", 0);
  const uint8_t status = start(e);
  if (status != 0) {
    put_parm(parm, "status", status);
    cleanup(e);
    return 0;
  }
  command_loop(e);
  cleanup(e);
  return 1;
}

bool se_edit_nested(StatementEditor& outer, uint8_t* parm, std::vector<StatementNode>& picked) {
  StatementEditor e;
  e.caller = outer.caller;
  e.parm = parm;
  e.nested = 1;
  e.blk.line_width = outer.blk.line_width;
  e.blk.upper_lower = true;
  std::memcpy(e.blk.appl, field_text(parm, kSeParm.field("appl")).data(), 3);
  std::memcpy(e.blk.ver, field_text(parm, kSeParm.field("ver")).data(), 2);
  e.blk.bold = get_uint(parm, kSeParm.field("proc_type")) == kOutputProcess;
  // The outer editor's screen, which stays the outer editor's.
  e.front = outer.front, e.back = outer.back, e.title = outer.title;
  e.statements = outer.statements, e.prompt_window = outer.prompt_window;
  e.show = outer.show;
  e.view.region_rows = outer.view.region_rows;
  e.run = outer.run;
  e.date_text = outer.date_text;
  bool chose = false;
  if (se_open_files(e) == 0) {
    e.key = stmt_key_template(parm);
    se_draw_title(e);
    se_set_prompts(e, kPickStartPrompts[0], kPickStartPrompts[1], 128);
    se_load_stmts(e);
    asm_scr(e);
    command_loop(e);
    chose = e.nested == kPicked;
    if (chose) picked = e.copy_buffer;
  }
  se_close_files(e);
  se_hide_popup(e);
  se_draw_title(outer);
  return chose;
}

uint32_t SE_EDIT(pcb* caller, std::span<const CallArg> args) {
  if (args.empty() || !args[0].address || args[0].length < kSeParm.size) return 0;
  return se_edit(caller, args[0].address);
}

void register_statement_editor() {
  install_statement_edit_commands();
  ii_set_internal_function("SE_EDIT", SE_EDIT);
}

}  // namespace vorn
