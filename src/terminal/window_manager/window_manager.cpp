/*
 * Starts the terminal side of a run and keeps the status line and the message line up to date.
 * wm_init opens the terminal, learns its size, loads the keymaps, builds both rows on the status
 * surface and installs the callbacks through which the terminal reaches the window manager. The
 * row items point at the clock and message text in the one WmState, or at fields of ctl, so an
 * update changes those values in place and passes the items on again. wm_release takes windows and
 * surfaces down by level, and wm_end_run gives the terminal back.
 */
#include "terminal/window_manager/window_manager.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "conversions/conversion_block.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/message_record.h"
#include "core/record_buffer.h"
#include "session/messages.h"
#include "session/system_params.h"
#include "core/system_services.h"
#include "core/text_utils.h"
#include "conversions/date_mask.h"
#include "files/front/record_access.h"
#include "platform/environment.h"
#include "terminal/editing/field_editor.h"
#include "terminal/editing/field_lookup.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/screen/window_hooks.h"
#include "terminal/window/terminal_window.h"
#include "terminal/window_manager/call_wrappers.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/status_line.h"
#include "terminal/window_manager/status_window.h"
#include "terminal/window_manager/window_manager_state.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgMore = 900;
constexpr uint8_t kDateElements = 8;  // century, year, month, day, hour, minute, second, hundredths
constexpr size_t kSysparmStartFlag = 355;  // "0": the terminal's start flag
// The message line's attributes: 16 blank, 64 holding a message (mask 80).
constexpr uint32_t kMessageLineBlank = 16, kMessageLineShown = 64, kMessageLineMask = 80;


// The date and time item: the run's clock shown through the status date
// mask. Null width when the masks do not compile.
bool date_item(int32_t columns, ItemImage* out, int32_t* width) {
  WmState& s = wm_state();
  ItemImage i;
  cnv& c = i.conversion;
  char stored[kDateMaskMax], shown[kDateMaskMax];
  std::memcpy(stored, ctl.date_mask, kDateMaskMax);
  std::memcpy(shown, ctl.stat_date_mask, kDateMaskMax);
  // The range the storage mask covers (century to hundredths by default)
  // is the item's.
  date_desc probe;
  probe.mask = stored;
  probe.mask_len = kDateMaskMax;
  probe.type = kDateCompileBinary;
  probe.hi = kDateElements, probe.lo = 1;
  if (cv_cmpl_date_msk(&probe) == 0) return false;
  // The probe was handed this buffer as writable memory, so the configured mask is copied in again
  // before the real conversion is set up from it.
  std::memcpy(stored, ctl.date_mask, kDateMaskMax);
  date_field_source field;
  field.type = kDateBinary;
  field.hi = probe.hi, field.lo = probe.lo;
  field.storage_mask = stored;
  field.display_mask = shown;
  uint32_t status = 0;
  // A date wider than the row is refused as well. Both outputs are written only on success, so the
  // caller's width stays 0 after a refusal.
  if (!set_cnv_dat(&c.date, field, &c.rows, &c.columns, &status) || c.columns < 1 || c.columns > columns) return false;
  c.data_type = kDateBinary;
  // The value refers to the clock words in the shared state, which outlive this function;
  // wm_refresh_status_line sets them anew without building another conversion.
  c.value = s.now;
  c.stored_len = sizeof s.now;
  c.display_size = static_cast<uint16_t>(c.columns);
  i.convert = true;
  *width = c.columns;
  *out = i;
  return true;
}

// The view is always 30 characters long, padding included; no terminator is looked for.
std::string_view label(int index) { return {ctl.labels[index], 30}; }

// A window of one row across the status surface at one of its rows.
wnd* status_row_window(srf* status, int32_t row) {
  wm_attach_block block;
  block.row = row, block.column = 1, block.rows = 1, block.columns = wm_state().cols;
  // Made at the system level, the window outlasts a wm_release of any higher level.
  if (wnd* window = wm_attach_p(&block, status, ctl.sys_level)) return window;
  sys_err("WM1", __LINE__, "wm_init - wm_attach");
  return nullptr;
}

bool build_status_line(srf* status) {
  WmState& s = wm_state();
  s.status_line = status_row_window(status, 1);
  if (!s.status_line) return false;
  ItemImage date;
  int32_t date_width = 0;
  // In test mode the date is not even tried: the layout then gets width 0 and no date item is
  // added, so the row does not depend on the clock.
  const bool dated = !s.test_mode && date_item(s.cols, &date, &date_width);
  const StatusLineLayout layout = status_line_layout(s.cols, date_width, label(kLabelDatabase),
                                                     label(kLabelApplication), label(kLabelUser));
  // These items hold pointers into ctl, not copies, so a later change of database, application,
  // version or user is picked up by the next refresh.
  s.status_items = {wm_alpha_item(layout.database, ctl.cur_db, 3), wm_alpha_item(layout.application, ctl.cur_ap, 3),
                    wm_alpha_item(layout.version, ctl.cur_ver, 2), wm_alpha_item(layout.user, ctl.user_id, 3)};
  if (dated) {
    date.row = 1, date.column = layout.date;
    s.status_items.push_back(date);
  }
  if (!wm_write_reg(s.status_line, layout.text.data(), nullptr)) {
    sys_err("WM1", __LINE__, "wm_init - wm_write_reg");
    return false;
  }
  // No item is on the window yet, so this call only sets the clock and returns; the items inserted
  // below then start with the current time.
  wm_refresh_status_line();
  for (ItemImage& item : s.status_items) {
    // An item the row cannot hold is left out (the window says why).
    if (!wm_insert_itm(s.status_line, &item, 0, 0xFFFFFFFF, 0) && s.status_line->status == 0)
      sys_err("WM1", __LINE__, "wm_init - wm_insert_itm failed");
  }
  return true;
}

bool build_message_line(srf* status) {
  WmState& s = wm_state();
  s.message_line = status_row_window(status, 2);
  if (!s.message_line) return false;
  s.error_messages = la_create_fi(static_cast<uint16_t>(s.cols), ctl.sys_level);
  // The text gets its full width before the item takes its address, and wm_set_message_line later
  // overwrites it without changing its length.
  s.message_text.assign(size_t(s.cols), ' ');
  if (!wm_write_reg(s.message_line, s.message_text.data(), nullptr)) {
    sys_err("WM1", __LINE__, "wm_init - wm_write_reg");
    return false;
  }
  ItemImage item = wm_alpha_item(1, s.message_text.data(), static_cast<uint16_t>(s.cols));
  if (!wm_insert_itm(s.message_line, &item, kMessageLineBlank, kMessageLineMask, 0)) {
    sys_err("WM1", __LINE__, "wm_init - wm_insert_itm failed");
    return false;
  }
  txt_desc more{};
  const uint32_t length = la_xlate(kMsgMore, &more);
  if (length == 0) sys_err("WM1", __LINE__, "wm_init - la_xlate failed");
  s.more = std::string(more.text ? more.text : "", length);
  // For a text of blanks only, find_last_not_of gives npos, which plus 1 wraps to 0 and empties
  // the string. An empty marker is simply not shown.
  s.more.erase(s.more.find_last_not_of(' ') + 1);
  return true;
}

// The terminal's field look-up answered from the items.
bool field_at(int32_t row, int32_t col, FieldExtent* out) {
  return wm_get_ed(row, col, &out->text, &out->length, &out->changed);
}

// The status window's show: the screen brought up to date with the cursor
// on the status surface.
void show_status_window() {
  ShowBlock block;
  // This replaces the default input flag. The cursor goes to the last row of the status surface,
  // which neither the status line (row 1) nor the message line (row 2) occupies.
  block.flags = kEditRepaint;
  block.front = wm_composition().front;
  block.back = wm_composition().back;
  block.cursor_mode = kCursorStatus;
  block.cursor.status_row = kWmStatusRows;
  block.cursor.status_col = 1;
  wm_show(&block, nullptr);
}

}  // namespace

WmState& wm_state() {
  static WmState state = [] {
    WmState s;
    // The local terminal's calls are in place from the first use of the state, so a host can
    // replace them before wm_init runs.
    s.calls = {tm_register_class, tm_create_window, tm_edit_field, tm_pre_exec, tm_post_exec};
    return s;
  }();
  return state;
}

WmTerminalCalls wm_set_terminal_calls(const WmTerminalCalls& calls) {
  const WmTerminalCalls old = wm_state().calls;
  wm_state().calls = calls;
  return old;
}

uint32_t wm_init() {
  WmState& s = wm_state();
  // The flag is set only at the very end. After a keymap failure the next call therefore goes
  // through the whole start again, reusing the trect file if there is one.
  if (s.started) return 0;
  s.test_mode = env_value(EnvVar::tst_dir) != nullptr;
  const uint8_t* sysparm = pi_get_sysparm();
  s.calls.register_class(sysparm && sysparm[kSysparmStartFlag] == '0');
  WmComposition& c = wm_composition();
  if (!c.trect_file) c.trect_file = trect_create(ctl.sys_level);
  s.desc = TermDesc{};
  s.calls.create_window(&s.desc);
  // The size is known only once create_window has filled the descriptor; a dimension left at 0
  // takes the default. The status surface and both rows are sized from these values, so they must
  // come later.
  s.rows = s.desc.screen_rows ? int32_t(s.desc.screen_rows) : kWmScreenRows;
  s.cols = s.desc.screen_cols ? int32_t(s.desc.screen_cols) : kWmScreenColumns;
  ctl.screen_rows = static_cast<uint16_t>(s.rows);
  ctl.screen_cols = static_cast<uint16_t>(s.cols);

  if (const uint32_t status = wm_load_keymaps(); status != 0) {
    wm_end_run();
    return status;
  }
  srf* status = wm_create_srf(kWmStatusRows, s.cols, ctl.sys_level);
  if (!status) {
    sys_err("WM1", __LINE__, "wm_init - wm_create_srf");
  } else {
    c.status_surface = status;
    ctl.status_surface = status;
    // The two results are not combined: the message line is built even when the status line was
    // not, and the update functions return early when their window is null.
    build_status_line(status);
    build_message_line(status);
  }
  s.edit = EditBlock{};
  // The edit block keeps a pointer to the descriptor, which stays valid because the state is a
  // static object.
  s.edit.desc = &s.desc;
  ctl.pan_mode = 1;
  tm_set_field_lookup(field_at);
  wm_set_status_show(show_status_window);
  wm_install_message_window();
  wm_install_error_window();
  tm_set_button_scanner(tm_scan_buttons);
  s.started = true;
  return 0;
}

bool wm_started() { return wm_state().started; }

void wm_refresh_status_line() {
  WmState& s = wm_state();
  if (!s.test_mode) ss_now(&s.now[0], &s.now[1]);
  if (!s.status_line || s.status_line->items.empty()) return;
  // The call takes the images through a non-const pointer, so it works on a copy and the stored
  // items stay as they were built.
  std::vector<ItemImage> images = s.status_items;
  if (!wm_upd_reg(s.status_line, &images, nullptr)) sys_err("WM1", __LINE__, "prep_scr - wm_upd_itm failed");
}

void wm_set_message_line(arb* message_file) {
  WmState& s = wm_state();
  if (!s.message_line) return;
  std::vector<std::string> texts;
  if (message_file && start_at(message_file, 1, nullptr, 0)) {
    RecordBuffer record;
    uint16_t length = 0;
    // Two texts are enough: the first is shown and the second only proves that there are more. A
    // record that does not decode is skipped and does not count.
    while (texts.size() < 2 && read_next_into(message_file, record.data(), record.size(), &length)) {
      if (const std::optional<MessageRecord> m = decode_message_record({record.data(), length}))
        texts.emplace_back(m->text);
    }
  }
  const size_t width = size_t(s.cols);
  std::string line = texts.empty() ? std::string() : texts[0].substr(0, width);
  if (texts.size() > 1 && !s.more.empty()) {
    // The marker one blank after the text, or at the line's end with the
    // text cut before it.
    line.erase(line.find_last_not_of(' ') + 1);
    // With 80 columns and a six-character marker, a text of up to 73 characters is kept whole. One
    // of 75 is cut to 73, followed by a blank, and the marker fills columns 75 to 80. A text of 20
    // has its marker in columns 22 to 27.
    const size_t m = s.more.size();
    if (line.size() > width - m - 1) {
      line.resize(width - m - 1);
      line += ' ';
      line.resize(width - m, ' ');
    } else {
      line += ' ';
    }
    line += s.more;
  }
  line.resize(width, ' ');
  s.message_text.replace(0, width, line);  // the item points into it: never reallocated
  ItemImage item = wm_alpha_item(1, s.message_text.data(), static_cast<uint16_t>(width));
  // The choice depends on whether a message was read, not on its content, so a message of blanks
  // still gets the shown attribute.
  const uint32_t attribute = texts.empty() ? kMessageLineBlank : kMessageLineShown;
  if (!wm_upd_itm(s.message_line, &item, attribute, kMessageLineMask, 0))
    sys_err("WM1", __LINE__, "prep_scr - wm_upd_itm failed");
}

void wm_release(uint32_t level) {
  // The list runs from the highest level down, so the first lower one ends the loop: with levels
  // 5, 3, 3, 1 and level 3, three windows go. Windows go before surfaces because detaching one
  // still writes to its surface's rect file.
  for (wnd* window : wm_all_windows()) {
    if (window->level < level) break;
    wm_detach(window, true);
  }
  for (srf* surface : wm_all_surfaces()) {
    if (surface->level < level) break;
    // Cleared first, so that ctl does not keep a pointer to a destroyed surface.
    if (surface == wm_composition().status_surface) ctl.status_surface = nullptr;
    wm_destroy_srf(surface);
  }
}

void wm_end_run() { tm_close_window(); }

// Both calls go through the replaceable table, so a host that installed its own gets them too.
void wm_pre_exec() { wm_state().calls.pre_exec(); }
void wm_post_exec() { wm_state().calls.post_exec(); }

// With pan_row 10, surface row 3 becomes 13, and wm_pos_sub_org turns 13 back into 3. The position
// comes in by value, so the outputs may be the caller's same variables.
void wm_pos_add_org(int32_t* row, int32_t* col, int32_t surface_row, int32_t surface_col, const srf* surface) {
  *row = surface_row + surface->pan_row, *col = surface_col + surface->pan_col;
}

void wm_pos_sub_org(int32_t* row, int32_t* col, int32_t surface_row, int32_t surface_col, const srf* surface) {
  *row = surface_row - surface->pan_row, *col = surface_col - surface->pan_col;
}

void wm_pos_xlate(int32_t* row, int32_t* col, int32_t surface_row, int32_t surface_col, const ScreenPiece& piece) {
  *row = surface_row + piece.row_offset(), *col = surface_col + piece.column_offset();
}

wnd* wm_status_line() { return wm_state().status_line; }
wnd* wm_message_line() { return wm_state().message_line; }

}  // namespace vorn
