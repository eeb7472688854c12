// wm_show: the loop of passes over the screen until the user's action can
// be returned, with the preparation of each pass and the conversion of the
// edited fields back into their values.
#include <algorithm>
#include <exception>
#include <cstring>
#include <tuple>

#include "core/characteristic_bits.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "files/front/file_manager.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "session/startup.h"
#include "terminal/keymaps/keymap_records.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_output.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager_state.h"
#include "terminal/window_manager/work_files.h"

namespace vorn {

namespace {

constexpr uint32_t kFirstPanCode = 10000, kLastPanCode = 10012;

// Frame-item flags of a window and of the status rows.
constexpr uint32_t kFrameWindow = 0x40000000, kFrameThird = 0x20000000, kFrameAround = 0x80000000;
constexpr uint32_t kFrameRule = 0x10000000, kFrameStatusRule = 0x50000000;

uint32_t window_frame_flags(const wnd* w) {
  uint32_t flags = w->attach.third_frame ? kFrameWindow | kFrameThird : kFrameWindow;
  if (w->attach.box || w->attach.rule) flags += kFrameAround;
  if (w->attach.box) flags += kFrameBox;
  if (w->attach.rule) flags += kFrameRule;
  return flags;
}

void add_window_frames(std::vector<FrameItem>& out, const srf* surface, int32_t row_shift, int32_t col_shift) {
  if (!surface) return;
  for (uint32_t id : surface->windows) {
    const wnd* w = wm_window(id);
    if (!w) continue;
    out.push_back({w->top() + row_shift, w->left() + col_shift, w->bottom + row_shift, w->right + col_shift,
                   window_frame_flags(w)});
  }
}

// The frame items of the screen: the back surface's windows at its pan
// offset, the front surface's, the status area, the status surface's
// windows, and the rules above and below the message line.
void build_frames(const ShowBlock& show) {
  WmState& s = wm_state();
  std::vector<FrameItem>& f = s.frames;
  f.clear();
  const int32_t r = s.rows, c = s.cols;
  if (show.back) add_window_frames(f, show.back, show.back->pan_row, show.back->pan_col);
  add_window_frames(f, show.front, 0, 0);
  f.push_back({r - 2, 1, r, c, kFrameWindow});
  add_window_frames(f, wm_composition().status_surface, r - 3, 0);
  f.push_back({r - 3, 1, r - 3, c, kFrameStatusRule});
  f.push_back({r, 1, r, c, kFrameStatusRule});
  s.edit.items = f.data();
  s.edit.item_count = uint32_t(f.size());
}

// Prepares a pass: the message line, the keymap, the flags, the screen
// when it is to be brought up to date, and the frame items.
void prep_scr(ShowBlock* show, arb* message_file, CursorBlock* cursor, uint8_t* mode) {
  WmState& s = wm_state();
  wm_set_message_line(message_file);
  s.edit.keymap = wm_select_keymap(show->keymap);
  s.edit.flags = show->flags;
  if (show->flags & (kEditRepaint | kEditShowOnly)) {
    wm_refresh_status_line();
    pos(show, cursor, mode);
    if (!upd_scr(show->front, show->back)) sys_err("WM1", __LINE__, "wm_show - upd_scr");
  }
  build_frames(*show);
}

// The items of a window in screen order (region, row, column).
std::vector<titm*> items_in_order(wnd* w) {
  std::vector<titm*> items;
  for (auto& [id, item] : w->items) items.push_back(item.get());
  std::sort(items.begin(), items.end(), [](const titm* a, const titm* b) {
    return std::tie(a->region->id, a->row, a->column) < std::tie(b->region->id, b->row, b->column);
  });
  return items;
}

// Marks an item's rectangle with the error attribute, or clears it.
void mark_item(wnd* w, titm* item, bool failed) {
  CharRun request{item->region->id, item->row, item->column, item->last_column, failed ? chr::kError : 0, 0,
                  item->id};
  upd_tchr(w, item->region, request, item->last_row, chr::kError);
}

// Converts the edited items of a surface back into their values. The first
// failure of the show (failed still 0) sets failed to kind and brings the
// cursor of that surface to the item.
void etoi(srf* surface, int32_t* row, int32_t* col, uint8_t* failed, uint8_t kind, uint32_t* sequence) {
  if (!surface) return;
  WmState& s = wm_state();
  for (uint32_t id : surface->windows) {
    wnd* w = wm_window(id);
    if (!w) continue;
    for (titm* item : items_in_order(w)) {
      if (!item->edited) continue;
      if (!cv_to_int(item->conversion)) {
        mark_item(w, item, true);
        if (*failed == 0) {
          *failed = kind;
          wm_map_pos(row, col, item->row, item->column, item->region);
        }
        if (s.error_messages) la_add_msg(s.error_messages, item->conversion.status, ++*sequence);
        continue;
      }
      item->edited = 0;
      if (item->status_byte) *item->status_byte = kItemEntered;
      mark_item(w, item, false);
    }
  }
}

// A show of no keymap ends the run: there is no key that could leave it.
[[noreturn]] void keymap_missing() {
  sys_err("WM1", __LINE__, "Keymap Missing for this Terminal/User");
  wm_end_run();
  throw ProgramEnd(kExitKeymapMissing);
}

// Starts the message work file of the conversion errors afresh: a new file
// rather than deleting records, which would leave the key order of the old
// sequence numbers in doubt.
void clear_errors() {
  WmState& s = wm_state();
  if (s.error_messages) wm_scratch_work_file(s.error_messages);
  s.error_messages = la_create_fi(static_cast<uint16_t>(s.cols), ctl.sys_level);
}

// A recovery jump (an exception) that leaves a show, say from the error
// window of a show inside it, gives the edit block back as the show found
// it and hides the caret, so that the show it returns to, or the next one,
// starts from a sound state.
class EditBlockGuard {
 public:
  explicit EditBlockGuard(WmState& s) : s_(s), saved_(s.edit), frames_(s.frames), exceptions_(std::uncaught_exceptions()) {}
  ~EditBlockGuard() {
    if (std::uncaught_exceptions() == exceptions_) return;
    s_.frames = frames_;
    s_.edit = saved_;
    s_.edit.items = s_.frames.data();
    s_.edit.item_count = uint32_t(s_.frames.size());
    tm_set_caret(0, 0, false);
  }
  EditBlockGuard(const EditBlockGuard&) = delete;
  EditBlockGuard& operator=(const EditBlockGuard&) = delete;

 private:
  WmState& s_;
  const EditBlock saved_;
  const std::vector<FrameItem> frames_;
  const int exceptions_;
};

}  // namespace

uint32_t wm_show(ShowBlock* show, arb* message_file) {
  if (!show) {
    sys_err("WM1", __LINE__, "wm_show - Bad show block");
    return 0;
  }
  WmState& s = wm_state();
  const EditBlockGuard guard(s);
  uint8_t mode = show->cursor_mode;
  CursorBlock cursor = show->cursor;
  prep_scr(show, message_file, &cursor, &mode);
  if (!s.edit.keymap && !ctl.session_mode) keymap_missing();
  for (;;) {
    s.edit.status &= ~uint32_t(kEditStatusFieldsChanged | kEditBeep);
    s.edit.input_word = show->input_word;
    const bool answer = s.calls.edit_field(&s.edit);
    set_screen_shown();
    if (show->flags == kEditShowOnly) return answer;
    if (show->front) show->front->cursor_row = s.edit.row, show->front->cursor_col = s.edit.col;
    show->flags &= uint8_t(~kEditBeep);
    if (s.edit.status & kEditStatusFieldsChanged) {
      wm_refresh_status_line();
      upd_scr(show->front, show->back);
      continue;
    }
    const uint32_t code = s.edit.key;
    const bool returned = s.edit.status == kEditStatusReturned;
    if (returned && code == kOptShowMessages) {
      uint16_t option = 0;
      if (message_file) la_show_msg(message_file, &option);
      mode = kCursorStay;
      prep_scr(show, message_file, &cursor, &mode);
      continue;
    }
    if (returned && code >= kFirstPanCode && code <= kLastPanCode) {
      pan_scr(show, code);
      mode = kCursorStay;
      const uint8_t flags = show->flags;
      show->flags |= kEditRepaint;
      prep_scr(show, message_file, &cursor, &mode);
      show->flags = flags;
      s.edit.flags = flags;
    }
    uint8_t failed = 0;
    const bool reads = show->flags & (kEditCancelCheck | kEditInput);
    if (reads && !(returned && code == kOptCancel)) {
      clear_errors();
      uint32_t sequence = 0;
      etoi(show->front, &cursor.front_row, &cursor.front_col, &failed, kCursorFront, &sequence);
      etoi(show->back, &cursor.back_row, &cursor.back_col, &failed, kCursorBack, &sequence);
      etoi(wm_composition().status_surface, &cursor.status_row, &cursor.status_col, &failed, kCursorStatus,
           &sequence);
    }
    bool done = false;
    if (failed == 0) {
      show->edit_status = s.edit.status;
      show->option = code;
      if (reads) upd_pos(show);
      if (!reads && !returned) {
        show->option = kEditNoKey;
        return true;  // a display-only pass
      }
      cursor = show->cursor;
      mode = show->cursor_mode;
      if (returned && (code == kOptSplit || code == kOptPullText || code == kOptRedisplay ||
                       code == kOptEndParagraph)) {
        if (!wm_item_option(show, code, &cursor, &mode)) failed = 1;
        mode = code == kOptEndParagraph && failed == 0 ? mode : uint8_t(kCursorStay);
      } else {
        done = true;
      }
    } else {
      mode = failed;
    }
    if (done) return true;
    if (failed) {
      show->flags |= kEditBeep;
      message_file = s.error_messages;
    }
    const uint8_t flags = show->flags;
    show->flags |= kEditRepaint;
    prep_scr(show, message_file, &cursor, &mode);
    show->flags = flags;
    s.edit.flags = flags;
  }
}

}  // namespace vorn
