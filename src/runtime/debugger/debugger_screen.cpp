/*
 * Runs one stop of the debugger's screen, from the current instruction to the answer code that
 * says how execution goes on. dbg_screen makes a Stop; its prepare finds the statement for the
 * instruction pointer and fills the windows, then run shows them, takes typed entries and acts on
 * the option until an action yields an answer. The actions share the block's DbgScreen, which
 * outlives the stop, and a ShowBlock that carries cursor, flags and option between shows.
 * Breakpoints and resume marks are bits set in the compiled code itself, and moving execution
 * changes the caller's instruction pointer.
 */
#include "runtime/debugger/debugger_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiled/instruction_set.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "core/startup_seams.h"
#include "core/text_utils.h"
#include "interpreter/operand_access.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/debugger/debugger_file.h"
#include "runtime/debugger/debugger_screen_state.h"
#include "runtime/debugger/field_window.h"
#include "runtime/debugger/statement_page.h"
#include "runtime/debugger/watch_list.h"
#include "runtime/process/process_control.h"
#include "runtime/frames/service_requests.h"
#include "session/messages.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

namespace {

// Both flags are bits of an instruction's byte 2, right behind the two opcode bytes that family_of
// reads.
constexpr uint8_t kFlagResumeStep = 0x08;
constexpr uint8_t kFlagBreakpoint = 0x02;
// Even opcodes, to be compared with family_of: 18 and 19 both give 18.
constexpr uint16_t kOpGosub = 18, kOpCopyMark = 460, kOpTrap = 450;
constexpr uint32_t kMsgOptionsLine1 = 300120, kMsgOptionsLine2 = 300130, kMsgErrorStopLine2 = 300180;
constexpr uint32_t kMsgProcessAbsent = 300660;
constexpr size_t kOptionsLine1Column = 9;
constexpr uint8_t kProcInput = 2;

// An instruction's opcode family: the even opcode of its pair.
uint16_t family_of(const uint8_t* instruction) { return get_u16(instruction, 0) & 0xFFFEu; }

// Gives an empty string when the message has no text, so callers can cut or pad the result without
// a null test.
std::string message_text(uint32_t number) {
  txt_desc text;
  la_xlate(number, &text);
  return text.text ? std::string(text.text, text.len) : std::string();
}

// The options that act in error mode; any other becomes "no action".
bool acts_in_error_mode(uint32_t option) {
  // Go, the steps and ENTER are not in the list, so an error stop ends by CANCEL, by a successful
  // move of execution, or by paging back from the first line.
  switch (option) {
    case dbg_option::kSelect: case dbg_option::kMoveExecution: case dbg_option::kInquire:
    case dbg_option::kShowFields: case kOptHelpOnItem: case kOptCancel:
      return true;
    default:
      return option >= dbg_option::kFirstPage && option <= dbg_option::kLineBack;
  }
}

// The options that look at or change fields or move execution: only while
// traps are on, so that a run-time error gives no user a way into any field.
bool needs_traps(uint32_t option) {
  return option == dbg_option::kMoveExecution || option == dbg_option::kInquire || option == dbg_option::kShowFields;
}

// Both rows are built in one blank buffer of 2 * columns characters. Each replace takes out as
// many characters as it puts in, so the length stays right for the region. With 80 columns the
// first option line starts at offset 8 and is cut to 72 characters, and the second row starts at
// offset 80.
bool write_options(DbgScreen& s, const dbg_blk& blk) {
  const auto columns = size_t(s.columns);
  std::string text(2 * columns, ' ');
  if (blk.error_mode) {
    std::string error = message_text(blk.error_message);
    // Cut to one row before centering, so that a long message cannot run into the second row.
    error.resize(std::min(error.size(), columns));
    ut_center(text.data(), int(columns), error.data(), int(error.size()));
    const std::string go_on = message_text(kMsgErrorStopLine2);
    text.replace(columns, std::min(go_on.size(), columns), go_on, 0, columns);
  } else {
    const std::string line1 = message_text(kMsgOptionsLine1), line2 = message_text(kMsgOptionsLine2);
    const size_t room = columns - (kOptionsLine1Column - 1);
    text.replace(kOptionsLine1Column - 1, std::min(line1.size(), room), line1, 0, room);
    text.replace(columns, std::min(line2.size(), columns), line2, 0, columns);
  }
  if (!wm_write_reg(s.options, text.data(), nullptr)) {
    err_report(s.options->status, "dbg_screen() - can't write option region", "DBG", __LINE__);
    return false;
  }
  if (blk.error_mode) {
    const Chr chr{1, 1, 1, s.columns, dbg_attr::kErrorText, 0, 0, 0};
    wm_upd_chr(s.options, &chr, 0xFFFFFFFF);
  }
  return true;
}

// Runs a "0LA" input process for the debugged process on the debugger's
// surfaces ("WATCH FIELD", "STACK (EDIT)"). A run that fails shows its
// error itself; false when the process is not there to run.
bool run_debugger_process(ProcessControl& p, const DbgScreen& s, std::string_view name) {
  Request request = request_from_template("0LA", "00", kProcInput, name, kInvocSubprocess);
  uint8_t* r = request.data();
  // Surface 1, which carries the windows, goes first and surface 0 second, the same front and back
  // order that prepare gives to wm_show.
  put_u32(r, req::kSurfaces, s.surfaces[1]->id);
  put_u32(r, req::kSurfaces + 4, s.surfaces[0]->id);
  put_u32(r, req::kParent, p.handle);
  put_u32(r, req::kResult, 0);
  const bool started = startup_seams.pi_exec && startup_seams.pi_exec(r);
  return started || get_u32(r, req::kResult) != result::kNotResolved;
}

// The option window's second line says that a process is not part of this
// build (message 300660 with its name).
void say_absent(DbgScreen& s, std::string_view name) {
  std::string text = message_text(kMsgProcessAbsent);
  // The name takes the place of the "~1" mark. The text is padded or cut to one row only
  // afterwards, since the name changes its length.
  if (const size_t at = text.find("~1"); at != std::string::npos) text.replace(at, 2, name);
  text.resize(size_t(s.columns), ' ');
  std::string both(size_t(s.columns), ' ');
  const std::string line1 = message_text(kMsgOptionsLine1);
  both.replace(kOptionsLine1Column - 1, std::min(line1.size(), both.size() - (kOptionsLine1Column - 1)), line1, 0,
               both.size() - (kOptionsLine1Column - 1));
  both += text;
  if (!wm_write_reg(s.options, both.data(), nullptr))
    err_report(s.options->status, "dbg_screen() - can't write option region", "DBG", __LINE__);
}

// One stop of the screen.
class Stop {
 public:
  // Reads blk.screen at once, so the screen must already be built; dbg_screen tests for that
  // first. The references are only borrowed for the one call.
  Stop(ep_ctx& ctx, ii_blk& iblk, ProcessControl& p, dbg_blk& blk)
      : ctx_(ctx), iblk_(iblk), p_(p), blk_(blk), s_(*blk.screen) {}

  // Steps 1-7: the statement, its group and page, the header, the field and
  // option windows. False with the answer set when the stop cannot be shown.
  bool prepare(uint32_t& answer);
  // Step 8: the show loop; the answer that ends the screen.
  uint32_t run();

 private:
  void place_cursor_on_statements();
  void place_cursor_on_value(int line);
  size_t cursor_line() const;
  bool rebuild_page();
  void take_entries();
  std::optional<uint32_t> act(uint32_t option);
  uint32_t step_over();
  void toggle_breakpoint();
  std::optional<uint32_t> move_execution();
  void inquire();
  void run_process(std::string_view name);
  void show_fields();
  std::optional<uint32_t> page(uint32_t option);

  ep_ctx& ctx_;
  ii_blk& iblk_;
  ProcessControl& p_;
  dbg_blk& blk_;
  DbgScreen& s_;
  ShowBlock show_;
};

bool Stop::prepare(uint32_t& answer) {
  answer = dbg_answer::kAgain;
  int32_t index = -1;
  // The instruction pointer may stand inside a statement rather than at its start, so the exact
  // search is followed by one for the nearest earlier start. The index found picks the TOC record
  // and, below, the line.
  DbgTrap* trap = dbg_find_trap(blk_, iblk_.ip, index);
  if (!trap && p_.em) trap = dbg_find_prev_trap(*p_.em, blk_, iblk_.ip, index);
  const DbgToc* toc = trap ? dbg_toc_of(blk_, uint32_t(index)) : nullptr;
  if (!toc) {
    sys_err("DBG", __LINE__, "Missing trap_blk for this instruction");
    return false;
  }
  dbg_take_group(blk_, *toc);
  // The group has to be taken first, because the line is looked up among that group's lines. The
  // range test also makes s_.current a valid index for the rest of the stop.
  s_.current = dbg_line_of(s_, index);
  if (s_.current >= s_.lines.size()) {
    sys_err("DBG", __LINE__, "Missing trap_blk for this instruction");
    return false;
  }
  dbg_set_page(s_, dbg_page_start(blk_, s_));
  if (!dbg_write_page(p_, blk_)) return false;
  if (!dbg_write_header(p_, iblk_, blk_, ctx_.event_point)) return false;
  dstmt current;
  if (dbg_read_statement(p_, blk_, s_.lines[s_.current].trap, current))
    dbg_fields_of_statement(p_, s_, current, false);
  else
    dbg_clear_fields(s_);
  // The DbgScreen is kept between stops, so entry states left by an earlier stop that ended by
  // CANCEL are cleared here.
  s_.inquiry = 0;
  s_.editing = false;
  if (!dbg_write_fields(s_, false) || !write_options(s_, blk_)) return false;
  show_ = ShowBlock{};
  show_.flags = kEditRepaint | kEditInput;
  show_.front = s_.surfaces[1];
  show_.back = s_.surfaces[0];
  place_cursor_on_statements();
  return true;
}

void Stop::place_cursor_on_statements() {
  show_.cursor_mode = kCursorWindow;
  show_.cursor.window = s_.statements;
  const size_t line = std::clamp(s_.current, s_.page_first, s_.page_first + size_t(s_.page_rows) - 1);
  show_.cursor.window_row = int32_t(line - s_.page_first) + 1;
  show_.cursor.window_col = 1;
}

// The cursor on a field line's value cell, where a new value is typed.
void Stop::place_cursor_on_value(int line) {
  show_.cursor_mode = kCursorWindow;
  show_.cursor.window = s_.fields;
  show_.cursor.window_row = line + 2;
  show_.cursor.window_col = kDbgValueColumn;
}

// The statement a command applies to. A cursor in another window, or below the group's last
// statement, stands for the current statement, so the result can index s_.lines without a further
// test.
size_t Stop::cursor_line() const {
  if (show_.cursor.window != s_.statements || show_.cursor.window_row < 1) return s_.current;
  const size_t line = s_.page_first + size_t(show_.cursor.window_row - 1);
  return line < s_.lines.size() ? line : s_.current;
}

bool Stop::rebuild_page() { return dbg_write_page(p_, blk_); }

// After a show: the field typed into the Inquire cells is shown with its
// value open for entry; values typed into open cells are stored.
void Stop::take_entries() {
  if (s_.inquiry) {
    s_.inquiry = 0;
    // A copy, because the views passed below point at the typed text while the call puts the field
    // on that same line.
    const DbgFieldLine typed = s_.field_lines[0];
    const std::string occurrence(typed.occurrence_text.data(), 3);
    // The three cells are copied into a string to give strtol a terminator. Blanks and other text
    // without a number give 0, and negative numbers are raised to 0: " 12" gives 12, "-1" gives 0.
    const uint32_t occ = uint32_t(std::max(0L, std::strtol(occurrence.c_str(), nullptr, 10)));
    dbg_field_on_first_line(p_, s_, {typed.application.data(), 3}, {typed.name.data(), 22}, occ,
                            dbg_field_commands_allowed());
    s_.editing = s_.field_lines[0].editable;
    dbg_write_fields(s_, false);
    if (s_.editing) place_cursor_on_value(0);
    // Returns before the storing step below: the value cell has only now been opened, and its
    // entry arrives with the next show.
    return;
  }
  if (!s_.editing) return;
  s_.editing = false;
  for (DbgFieldLine& line : s_.field_lines) {
    if (!line.editable) continue;
    uint32_t status = 0;
    // A refused value only sounds the beep. The line is converted again and closed either way, and
    // the other line still gets its turn.
    if (!cnv_fld_store(p_, line, &status)) show_.flags |= kEditBeep;
    cnv_fld_val(p_, line);
    line.editable = false;
  }
  dbg_write_fields(s_, false);
}

uint32_t Stop::run() {
  for (;;) {
    wm_show(&show_, nullptr);
    uint32_t option = show_.option;
    // Reset after each show and before the actions, so a beep requested by take_entries or act
    // sounds at the next show and not again after it.
    show_.flags = kEditRepaint | kEditInput;
    // Entries are taken before the option is filtered or carried out, so a value typed before Go
    // or a step is stored before execution continues. CANCEL drops them.
    if (option != kOptCancel) take_entries();
    if (blk_.error_mode && !acts_in_error_mode(option)) option = dbg_option::kNoAction;
    if (needs_traps(option) && !dbg_field_commands_allowed()) option = dbg_option::kNoAction;
    if (const std::optional<uint32_t> answer = act(option)) return *answer;
  }
}

// An empty result keeps the show loop going; a value ends the screen. The step and stop requests
// go to dbg_ctl before the screen ends, while the process is still halted.
std::optional<uint32_t> Stop::act(uint32_t option) {
  switch (option) {
    case dbg_option::kGo: return dbg_answer::kGo;
    case dbg_option::kStep: dbg_ctl(DbgOp::step); return dbg_answer::kStep;
    case dbg_option::kStopAtReturn: dbg_ctl(DbgOp::stop_at_return); return dbg_answer::kToReturn;
    case dbg_option::kStopAtEnd: dbg_ctl(DbgOp::stop_at_end); return dbg_answer::kToEnd;
    case kOptEnter: return step_over();
    case kOptCancel: return kOptCancel;
    case dbg_option::kSelect: toggle_breakpoint(); return std::nullopt;
    case dbg_option::kMoveExecution: return move_execution();
    case dbg_option::kWatchField: run_process("WATCH FIELD"); return std::nullopt;
    case dbg_option::kStack: run_process("STACK (EDIT)"); return std::nullopt;
    case dbg_option::kInquire: inquire(); return std::nullopt;
    case dbg_option::kShowFields: show_fields(); return std::nullopt;
    case dbg_option::kNoAction: return std::nullopt;
    // Scroll options are recognised as one range of codes. Anything else just redraws the
    // statement page.
    default:
      if (option >= dbg_option::kFirstPage && option <= dbg_option::kLineBack) return page(option);
      rebuild_page();
      return std::nullopt;
  }
}

// ENTER: a GOSUB or a copied block runs without stopping; stepping resumes
// where it comes back (the instruction gets the resume flag). Anything else
// is a step.
uint32_t Stop::step_over() {
  const uint8_t* ip = iblk_.ip;
  uint8_t* resume = nullptr;
  if (family_of(ip) == kOpGosub) {
    inst::gosub g;
    decode(ip, g);
    resume = code_address(ctx_, g.return_to);
  } else if (family_of(ip) == kOpCopyMark) {
    inst::copy_mark m;
    decode(ip, m);
    resume = code_address(ctx_, m.after);
  } else {
    dbg_ctl(DbgOp::step);
    return kOptEnter;
  }
  // Without a resume address there is no place to mark, so an ordinary step is requested instead.
  // The answer is kOptEnter in either case.
  if (resume)
    resume[2] |= kFlagResumeStep;
  else
    dbg_ctl(DbgOp::step);
  return kOptEnter;
}

void Stop::toggle_breakpoint() {
  // The line holds a file-order trap index, which is the order of blk_.traps.
  uint8_t* instruction = blk_.traps[size_t(s_.lines[cursor_line()].trap)].instruction;
  if (!instruction) {
    show_.flags |= kEditBeep;  // a statement without code
    return;
  }
  // Exclusive or, so selecting the same statement again removes its breakpoint; the page is then
  // rebuilt to show the change.
  instruction[2] ^= kFlagBreakpoint;
  rebuild_page();
}

std::optional<uint32_t> Stop::move_execution() {
  uint8_t* instruction = blk_.traps[size_t(s_.lines[cursor_line()].trap)].instruction;
  // Refused with a beep when the chosen statement has no code, or when the process is halted on an
  // instruction of the kOpTrap family.
  if (!instruction || family_of(iblk_.ip) == kOpTrap) {
    show_.flags |= kEditBeep;
    return std::nullopt;
  }
  // iblk_ is the caller's block, so the new pointer is in place when kMoved ends the screen.
  iblk_.ip = instruction;
  return dbg_answer::kMoved;
}

void Stop::run_process(std::string_view name) {
  if (run_debugger_process(p_, s_, name)) return;
  say_absent(s_, name);
  show_.flags |= kEditBeep;
}

// Only opens empty cells on the first field line. Setting inquiry makes take_entries read them
// after the next show and look the field up.
void Stop::inquire() {
  dbg_clear_fields(s_);
  s_.field_lines[0].shown = true;
  s_.inquiry = 1;
  dbg_write_fields(s_, true);
  show_.cursor_mode = kCursorWindow;
  show_.cursor.window = s_.fields;
  show_.cursor.window_row = 2;
  show_.cursor.window_col = 1;
}

void Stop::show_fields() {
  dstmt statement;
  if (dbg_read_statement(p_, blk_, s_.lines[cursor_line()].trap, statement))
    dbg_fields_of_statement(p_, s_, statement, true);
  else
    dbg_clear_fields(s_);
  // Works on the statement under the cursor, unlike prepare, which shows the current one. If
  // either line takes entry, the cursor goes to the first that does, and take_entries stores what
  // is typed.
  s_.editing = s_.field_lines[0].editable || s_.field_lines[1].editable;
  dbg_write_fields(s_, false);
  if (s_.editing) place_cursor_on_value(s_.field_lines[0].editable ? 0 : 1);
}

std::optional<uint32_t> Stop::page(uint32_t option) {
  const size_t rows = size_t(s_.page_rows);
  switch (option) {
    case dbg_option::kFirstPage: dbg_set_page(s_, 0); break;
    // The line count lies one past the last line; this case and the forward ones leave it to
    // dbg_set_page to settle the final start.
    case dbg_option::kLastPage: dbg_set_page(s_, s_.lines.size()); break;
    // Back past the group's first statement: the screen ends.
    case dbg_option::kPageBack:
      if (s_.page_first == 0) return dbg_answer::kAgain;
      // The positions are unsigned, so the comparison comes before the subtraction: with 15 rows,
      // start 20 goes back to 5, and start 10 goes to 0 instead of wrapping.
      dbg_set_page(s_, s_.page_first > rows ? s_.page_first - rows : 0);
      break;
    case dbg_option::kLineBack:
      if (s_.page_first == 0) return dbg_answer::kAgain;
      dbg_set_page(s_, s_.page_first - 1);
      break;
    case dbg_option::kPageForward: dbg_set_page(s_, s_.page_first + rows); break;
    case dbg_option::kLineForward: dbg_set_page(s_, s_.page_first + 1); break;
  }
  rebuild_page();
  return std::nullopt;
}

}  // namespace

// Asked twice: run uses it to filter the commands, and take_entries passes it on when an inquired
// field is looked up.
bool dbg_field_commands_allowed() { return dbg_traps_on(); }

bool dbg_screen(ep_ctx& ctx, ii_blk& blk, uint32_t& answer) {
  ProcessControl* p = as_process(ctx.process);
  dbg_blk* d = ctx.process ? ctx.process->debugger : nullptr;
  answer = dbg_answer::kAgain;
  if (!p || !d || !d->screen) return false;
  Stop stop(ctx, blk, *p, *d);
  if (!stop.prepare(answer)) return true;
  answer = stop.run();
  return true;
}

void dbg_cleanup(pcb* process) {
  if (!process) return;
  dbg_drop_watches(process);
  // The screen is reached through the debugger block, so it has to go before dbg_release gives up
  // the block.
  if (process->debugger) dbg_release_screen(*process->debugger);
  dbg_release(process);
}

}  // namespace vorn
