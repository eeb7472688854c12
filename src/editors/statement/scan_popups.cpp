/*
 * Finds a value for the field under the cursor by letting the user pick it from a list. se_scan
 * decides by cursor position and field type: keywords and area types go through run_popup, which
 * draws a window and matches the cursor against the listed names, while the dictionary lists are
 * left to the SCAN process. That process and se_scan talk through the shared bytes of
 * se_scan_context, which must be filled before the call and read after it. An empty ScanPick means
 * that nothing was chosen.
 */
#include "editors/statement/scan_popups.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/option_codes.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/editor_screen.h"
#include "editors/statement_layouts.h"
#include "editors/statement_record.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

// The order matters: scan_for_area offers the first four or all seven, and the index picked there
// selects the text that se_scan returns.
const char* const kSeAreaTypes[7] = {"FIELD         ", "RECORD        ", "DEFAULT FIELD ", "DEFAULT RECORD",
                                     "STORE FIELD   ", "STORE RECORD  ", "FILE          "};

namespace {

constexpr int kColumnStep = 14;
constexpr uint32_t kTitleAttribute = 192, kHeadingAttribute = 256, kFootAttribute = 128, kNameAttribute = 12;

// One listed name: where it stands in the window and what it gives.
struct Listed {
  int row, column;
  std::string text;
  int value;
};

struct Popup {
  int rows = 0, columns = 0;
  std::string heading;
  bool heading_centred = true;
  std::string foot;
  std::vector<Listed> names;
};

// Rows and columns count from 1: at 80 columns, row 3 and column 5 give offset 164. Text is cut
// only at the end of the window, so a string too long for its row runs on into the next one. The
// position itself must lie inside the text, or std::string::replace throws.
void put(std::string& text, int columns, int row, int column, const std::string& s) {
  const size_t at = static_cast<size_t>((row - 1) * columns + column - 1);
  text.replace(at, std::min(s.size(), text.size() - at), s.substr(0, text.size() - at));
}

// "SCAN" in 80 columns starts at (80 - 4) / 2 + 1 = 39; a string wider than the window starts in
// column 1.
int centre(int width, const std::string& s) { return std::max(1, (width - static_cast<int>(s.size())) / 2 + 1); }

// Draws the popup over the editor's surface and reads keys until a name is
// picked with ENTER (its value) or CANCEL or END gives up (-1).
int run_popup(StatementEditor& e, const Popup& p) {
  wm_attach_block b;
  b.row = 1;
  b.column = 1;
  b.rows = p.rows;
  b.columns = p.columns;
  // Without a front surface or a window the caller sees the same -1 as for CANCEL.
  if (!e.front || !wm_attach(&b, e.front, ctl.cur_level)) return -1;
  wnd* w = b.window;
  std::string text(static_cast<size_t>(p.rows * p.columns), ' ');
  put(text, p.columns, 1, centre(p.columns, "SCAN"), "SCAN");
  put(text, p.columns, 3, p.heading_centred ? centre(p.columns, p.heading) : 1, p.heading);
  put(text, p.columns, p.rows, centre(p.columns, p.foot), p.foot);
  for (const Listed& n : p.names) put(text, p.columns, n.row, n.column, n.text);
  bool ok = wm_write_reg(w, text.c_str(), nullptr);
  const Chr rows[] = {{1, 1, 1, p.columns, kTitleAttribute, 0, 0, 0},
                      {3, 1, 1, p.columns, kHeadingAttribute, 0, 0, 0},
                      {p.rows - 1, 1, 2, p.columns, kFootAttribute, 0, 0, 0}};
  for (const Chr& c : rows) ok = ok && wm_upd_chr(w, &c, 0xFFFFFFFF);
  for (const Listed& n : p.names) {
    const Chr c{n.row, n.column, 1, 1, kNameAttribute, 0, 0, 0};
    ok = ok && wm_upd_chr(w, &c, 0xFFFFFFFF);
  }
  int picked = -1;
  const StatementView kept = e.view;
  e.view.cursor_row = 4;
  e.view.cursor_col = 1;
  // A failed write skips the key loop but still reaches the detach and the restoring of the view
  // below.
  while (ok) {
    const uint32_t option = se_show(e, nullptr);
    if (option == kOptCancel || option == kOptEnd) break;
    if (option != kOptEnter) continue;
    // The window sits at row 1, column 1 of the front surface, so the cursor position compares
    // directly with the names' rows and columns.
    const int row = e.show.cursor.front_row, col = e.show.cursor.front_col;
    const auto hit = std::find_if(p.names.begin(), p.names.end(), [&](const Listed& n) {
      // Trailing blanks do not count as part of a name: "FILE" padded to 14 characters at column 1
      // is hit in columns 1 to 4 only.
      const int last = n.column + static_cast<int>(n.text.find_last_not_of(' '));
      return n.row == row && col >= n.column && col <= last;
    });
    if (hit != p.names.end()) {
      picked = hit->value;
      break;
    }
  }
  wm_detach(w, true);
  e.view = kept;
  return picked;
}

Popup popup_frame(const StatementEditor& e) {
  Popup p;
  p.rows = std::max<int>(ctl.screen_rows, 24) - 3;
  p.columns = std::max<int>(ctl.screen_cols, 80);
  (void)e;
  return p;
}

// The view points into the shared context and owns nothing, so copy it before the bytes change.
std::string_view context_text(size_t at, size_t length) {
  return {reinterpret_cast<const char*>(se_scan_context) + at, length};
}

}  // namespace

int scan_for_opc(StatementEditor& e) {
  Popup p = popup_frame(e);
  p.heading = "Statement Keywords";
  p.foot = "Tab To Desired Command Then Press RETURN";
  // Three rows above the names and two below are kept free. A 24-row screen gives a 21-row popup
  // with 16 names per column, so the seventeenth name (n = 16) lands on row 4, column 15. Codes
  // passed over do not advance n and leave no gap.
  const int per_column = p.rows - 5;
  int n = 0;
  for (uint16_t code = 0; code <= 89; ++code) {
    if (code == 17 || code == 19 || code == 47 || code == 79) continue;
    p.names.push_back({4 + n % per_column, 1 + kColumnStep * (n / per_column), std::string(verb_keyword(code)), code});
    ++n;
  }
  return run_popup(e, p);
}

int scan_for_area(StatementEditor& e, bool passing) {
  Popup p = popup_frame(e);
  p.heading = passing ? "Interprocess Communication Area Types" : "Store Area Types";
  p.heading_centred = false;
  p.foot = "Tab To Desired Type Then Press RETURN";
  for (int i = 0; i < (passing ? 7 : 4); ++i) p.names.push_back({4 + i, 1, kSeAreaTypes[i], i});
  return run_popup(e, p);
}

FieldUnderCursor get_xme_type(const dstmt& stmt, const std::string& line, int column) {
  FieldUnderCursor out;
  const uint16_t verb = stmt.verb() >= kVerbCount ? uint16_t{kVerbLabel} : stmt.verb();
  const auto group = se_layout_group(verb);
  for (size_t i = 0; i < group.size(); ++i) {
    const layout_entry& f = group[i];
    if (f.type == field_type::kHidden) continue;
    // Layout columns are offsets from 0 within the operand area; first is the matching display
    // column, counted from 1.
    const int first = kOperandColumn + f.column;
    if (column < first || column >= first + f.shown) continue;
    out.type = f.type;
    out.column = static_cast<uint8_t>(f.column + 1);
    // Walks back from the field before this one, so the nearest application id wins. If there is
    // none, appl stays empty and se_scan gives up on the lists that need one.
    for (size_t j = i; j-- > 0;) {
      if (group[j].type != field_type::kAppl) continue;
      const size_t at = static_cast<size_t>(kOperandColumn + group[j].column - 1);
      out.appl = at + 3 <= line.size() ? line.substr(at, 3) : "   ";
      break;
    }
    return out;
  }
  return out;
}

ScanPick se_scan(StatementEditor& e, int detail, const std::string& line) {
  ScanPick pick;
  const int col = e.view.cursor_col;
  if (detail == 0 && col >= kKeywordColumn && col < kKeywordColumn + static_cast<int>(kVerbKeywordLen)) {
    const int code = scan_for_opc(e);
    if (code >= 0) pick = {1, std::string(verb_keyword(static_cast<uint16_t>(code)))};
    return pick;
  }
  const int32_t index = e.view.under_cursor();
  if (index < 0 || static_cast<size_t>(index) >= e.list.size()) return pick;
  const FieldUnderCursor f = get_xme_type(e.list[static_cast<size_t>(index)].shown, line, col);
  if (f.type == field_type::kAreaWide || f.type == field_type::kArea) {
    const int type = scan_for_area(e, f.type == field_type::kAreaWide);
    if (type >= 0) pick = {f.column, kSeAreaTypes[type]};
    return pick;
  }
  uint8_t kind = 0;
  size_t length = 0;
  switch (f.type) {
    case field_type::kAppl: kind = scan_kind::kApplications, length = 3; break;
    case field_type::kName: kind = scan_kind::kFields, length = 22; break;
    case field_type::kFileName: kind = scan_kind::kFiles, length = 8; break;
    case field_type::kText6: kind = scan_kind::kProcesses, length = 30; break;
    default: return pick;
  }
  // Three bytes are copied from appl below, so an applications scan gets blanks instead of an
  // f.appl that may be empty.
  std::string appl = kind == scan_kind::kApplications ? "   " : f.appl;
  if (appl == "---") appl = "0LA";
  if (kind != scan_kind::kApplications && appl.find_first_not_of(' ') == std::string::npos) return pick;
  if (!statement_editor_seams.run_process) return pick;

  // The context names what to list; what was there comes back afterwards.
  uint8_t kept[6];
  // The six bytes are the application, the version and the kind, context bytes 1 to 6.
  std::memcpy(kept, se_scan_context + kScanAppl, sizeof kept);
  std::memcpy(se_scan_context + kScanAppl, appl.data(), 3);
  // For other applications the version already in the context stands.
  if (appl[0] == '0') std::memcpy(se_scan_context + kScanVer, "00", 2);
  se_scan_context[kScanKind] = kind;
  // Blanked first, so that a name still blank after the run means nothing was picked.
  std::memset(se_scan_context + kScanName, ' ', kScanNameLen);
  put_u32(se_scan_context, kScanSurfaces, e.front ? e.front->id : 0);
  put_u32(se_scan_context, kScanSurfaces + 4, e.back ? e.back->id : 0);
  se_scan_context[kScanFlag] = 1;
  EditorProcessCall call;
  call.appl = "0LA";
  call.ver = "00";
  call.proc_type = kProcSubroutine;
  call.name = "SCAN";
  call.invoc_type = 0;
  call.first_frame_exit = true;
  call.front = e.front;
  call.back = e.back;
  const StatementView view = e.view;
  statement_editor_seams.run_process(e.caller, call);
  e.view = view;
  se_scan_context[kScanFlag] = 0;
  // Only as many characters as the target field holds are taken, for example 22 of the 30 for a
  // field name.
  const std::string name(context_text(kScanName, length));
  std::memcpy(se_scan_context + kScanAppl, kept, sizeof kept);
  if (name.find_first_not_of(' ') == std::string::npos) return pick;
  return {f.column, name};
}

}  // namespace vorn
