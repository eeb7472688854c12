/*
 * Runs the two halves of an external copy: the outer editor's request, and the picking done inside
 * the nested editor. se_external_copy passes its parameter block through the exchange file, runs
 * the choosing process, opens a nested editor on the answer and then asks where the picked
 * statements go. se_xcopy_pick serves ENTER in that nested editor and steps its nested flag from 1
 * to 2 to 3. Each stage runs only when the one before it succeeded, while the outer view, range
 * and mode are reset on every path.
 */
#include "editors/statement/external_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/option_codes.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement/range_commands.h"
#include "editors/statement/search_replace.h"
#include "editors/statement/statement_editor.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {

constexpr uint8_t kFullAccess = 15;
constexpr uint8_t kNothingChosen = 'E';
constexpr uint8_t kInputProcess = 2;
constexpr const char* kTargetPrompts[2] = {
    " XCopy To Where?          RETURN (Current Line)               4)Search          ",
    "                          CANCEL (Cancel XCopy)               7)Respecify Range "};
constexpr const char* kPickEndPrompts[2] = {
    " End XCopy Where?         RETURN (Current Line)               4)Search          ",
    "                          Cancel (Cancel XCopy)                                 "};

using ParmBlock = std::array<uint8_t, 64>;

// The exchange file, made at the system level when it is not there yet.
arb* open_exchange(const StatementEditor& e) {
  const std::string_view appl(e.blk.appl, 3), ver(e.blk.ver, 2);
  fdb fd;
  fd_ilfepass(fd, appl, ver);
  // Opening is tried first, and only a failure leads to creation. The description is then built
  // afresh, so that the create does not start from one the open has already worked on.
  if (fm_open(fd, ctl.sys_level, 0, kFullAccess, kFullAccess)) return fd.arb;
  fd_ilfepass(fd, appl, ver);
  if (fm_create(fd, ctl.sys_level, 1, fm_option::kKeepOpen, kFullAccess, kFullAccess)) return fd.arb;
  return nullptr;
}

// Record 1 of the keyless memory file, read by its address.
bool read_block(arb* a, ParmBlock& block, uint16_t mode_bits = 0) {
  // The access block is pointed at the caller's 64 bytes for this one read. Its record, size and
  // mode are put back whether or not the read succeeds, since later calls go on using the same
  // block.
  uint8_t* const record = a->record;
  const uint16_t size = a->buffer_size, mode = a->mode;
  a->record = block.data();
  a->buffer_size = static_cast<uint16_t>(block.size());
  a->record_address = 1;
  a->mode = static_cast<uint16_t>(arb_mode::kKeyEqual | mode_bits);
  const bool read = fm_read(a);
  a->record = record;
  a->buffer_size = size;
  a->mode = mode;
  return read;
}

bool write_block(arb* a, const ParmBlock& block) {
  ParmBlock old{};
  // The read only finds out whether the record exists, and its contents are dropped. It asks for a
  // hold because a rewrite follows when it succeeds; when it fails, the record is written new.
  if (!read_block(a, old, arb_mode::kHold)) return write_from(a, block.data(), block.size());
  return rewrite_from(a, block.data(), block.size());
}

// Runs the XCOPY process; the block it leaves, or none.
bool choose_source(StatementEditor& e, ParmBlock& source) {
  arb* pass = open_exchange(e);
  ParmBlock mine{};
  std::copy_n(e.parm, mine.size(), mine.begin());
  if (!pass) return false;
  if (!write_block(pass, mine)) {
    fm_close_or_report(pass, 0, "SE5", __LINE__);
    return false;
  }
  // Stays 0 when no process can be run, which the test on the result below treats as nothing
  // chosen.
  uint32_t result = 0;
  if (statement_editor_seams.run_process) {
    EditorProcessCall call;
    call.appl = "0AD";
    call.ver = "00";
    call.proc_type = kInputProcess;
    call.name = "ILF EDITOR (XCOPY)";
    call.invoc_type = 0;  // a subprocess on the editor's surfaces
    // It works on the edited application, so the exchange file it opens
    // is the one named here for that application.
    call.work_appl = std::string(e.blk.appl, 3);
    call.work_ver = std::string(e.blk.ver, 2);
    call.front = e.front;
    call.back = e.back;
    // The scroll position and cursor are put back after the process, whatever it did meanwhile.
    const StatementView view = e.view;
    result = statement_editor_seams.run_process(e.caller, call);
    e.view = view;
  }
  const bool read = read_block(pass, source);
  fm_close_or_report(pass, 0, "SE5", __LINE__);
  if (!read) return false;
  // The comparison with the block sent out catches a process that ended normally without
  // answering. Choosing the very same block therefore also counts as no choice.
  const bool chose = (result == 1 || result == 2) && source[kSeParm.field("status").offset] != kNothingChosen &&
                     source != mine;
  return chose;
}

// The target step: ENTER puts the picked statements before the statement
// on the cursor row; CANCEL puts none. True when they went in.
bool place_picked(StatementEditor& e, std::vector<StatementNode> picked) {
  se_set_prompts(e, kTargetPrompts[0], kTargetPrompts[1], 128);
  uint32_t option = 0;
  for (;;) {
    // Options not handled below simply lead to another show; only ENTER and CANCEL leave the loop.
    option = se_show(e, nullptr);
    if (option == kOptEnter || option == kOptCancel) break;
    if (option == kOptHelpOnOption || option == kOptHelpOnItem) se_run_editor_process(e, "ILF EDITOR (HELP)");
    if (is_scroll_option(option)) {
      se_scroll(e.view, option);
      asm_scr(e);
    }
    if (option == se_opt::kSearch) se_search(e, false);
  }
  const bool placed = option == kOptEnter && !picked.empty();
  if (placed) {
    for (StatementNode& n : picked) {
      // The key prefix of the source event point is replaced by this one's. The stored form is
      // copied afterwards so that both forms carry the new key.
      std::copy_n(e.key.bytes.begin(), kStmtPrefixSize, n.shown.bytes.begin());
      n.stored = n.shown;
    }
    se_paste_statements(e, picked, e.view.under_cursor());
    if (e.view.first < 0) e.view.first = 0;
  }
  se_normal_prompts(e);
  asm_scr(e);
  return placed;
}

}  // namespace

// The name belongs to the design application, while the edited application and version go in as
// the target. At most 3 and 2 characters are taken from them.
void fd_ilfepass(fdb& fd, std::string_view appl, std::string_view ver) {
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kSeParm.size), 0, nullptr, 0);
  fd_name_db(fd, "", "0AD", "00", "ILFEPASS", kDirData);
  std::copy_n(appl.data(), std::min<size_t>(appl.size(), 3), fd.targ_appl);
  std::copy_n(ver.data(), std::min<size_t>(ver.size(), 2), fd.targ_ver);
}

bool se_external_copy(StatementEditor& e) {
  const StatementView kept = e.view;
  ParmBlock source{};
  std::vector<StatementNode> picked;
  const bool chose = choose_source(e, source) && se_edit_nested(e, source.data(), picked);
  e.view = kept;
  // The range and mode are cleared before the redraw, so no statement comes up bright, and the
  // redraw replaces what the process and the nested editor left on the shared surfaces.
  e.range = MarkedRange{};
  e.blk.sel_mode = sel_mode::kNone;
  asm_scr(e);
  const bool placed = chose && place_picked(e, std::move(picked));
  se_normal_prompts(e);
  return placed;
}

bool se_xcopy_pick(StatementEditor& e) {
  if (e.nested == 1) {
    const int32_t under = e.view.under_cursor();
    // With no statement under the cursor the last one is taken. In an empty list that makes the
    // number 0; the copy loop's start then wraps to a huge index and nothing is copied.
    const uint32_t number = under >= 0 ? static_cast<uint32_t>(under + 1) : static_cast<uint32_t>(e.list.size());
    e.range.first = e.range.last = number;
    se_set_prompts(e, kPickEndPrompts[0], kPickEndPrompts[1], 128);
    e.nested = 2;
    asm_scr(e);
    return false;
  }
  // Statement rows begin at screen row 2: with first at 10, row 2 gives number 11, which is entry
  // 10. The title row at the top of the list would give 0 and is raised to 1.
  const uint32_t n = static_cast<uint32_t>(std::max(1, e.view.first + e.view.cursor_row - 1));
  // The picks may come in either order: 8 then 5 gives 5 to 8, and 8 then 12 gives 8 to 12.
  if (e.range.first > n)
    e.range.first = n;
  else
    e.range.last = n;
  asm_scr(e);
  // Displays the finished range without waiting for a key.
  se_show(e, nullptr, true);
  e.copy_buffer.clear();
  for (size_t i = e.range.first - 1; i < e.list.size() && i < e.range.last; ++i) e.copy_buffer.push_back(e.list[i]);
  e.nested = 3;
  return false;
}

}  // namespace vorn
