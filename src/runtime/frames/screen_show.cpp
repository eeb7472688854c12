/*
 * Runs the show of an image as a loop of passes: gather the messages, show the screen, store the
 * answer, run the two event points, then decide whether to show again. fp_show_msgs owns the loop
 * and the state that must be put back afterwards, and show_once does the showing through
 * place_cursor, wm_show and take_answer. They share the show block, the frame state and the
 * process's message lists. The cursor request has to be turned into the block's cursor before
 * wm_show, because take_answer clears it afterwards.
 */
#include "runtime/frames/screen_show.h"

#include <cstring>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "runtime/process/current_application.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/item_cursor.h"
#include "runtime/frames/key_acceptance.h"
#include "runtime/process/message_files.h"
#include "runtime/process/system_areas.h"
#include "core/option_codes.h"
#include "terminal/editing/edit_block.h"

namespace vorn {

namespace {

constexpr uint16_t kTraceShow = 0;
constexpr uint16_t kTraceOption = 9;
constexpr uint32_t kMsgTraceInput = 602200, kMsgTraceNoInput = 602300;
// Turned on before each show. After a successful one kEditKeepShadow is taken off again, while
// kEditRepaint stays on in the block.
constexpr uint8_t kShowFlagsOn = kEditKeepShadow | kEditRepaint;

// An index past the table and an entry with an empty record both give null, which run_event_point
// skips.
const uint8_t* image_record(const ProcessControl& p, uint32_t image) {
  return image < p.tables.images.size() && !p.tables.images[image].record.empty() ? p.tables.images[image].record.data()
                                                                                  : nullptr;
}

// The cursor request of the frame processor as the show block's cursor.
void place_cursor(ProcessControl& p, wnd* window) {
  FrameState& f = p.frame;
  ShowBlock& s = p.show;
  switch (f.cursor_request) {
    case cursor_request::kItem:
    case cursor_request::kDefault: {
      const CursorPosition at = f.cursor_request == cursor_request::kItem ? f.item_cursor : f.default_cursor;
      // Rows and columns count from 1, so a 0 in either means there is no position to go to.
      if (at.row < 1 || at.col < 1) {
        s.cursor_mode = kCursorStay;
        break;
      }
      s.cursor_mode = kCursorItem;
      s.cursor.window = window;
      s.cursor.item_row = at.row;
      s.cursor.item_col = at.col;
      break;
    }
    case cursor_request::kSaved:
      s.cursor_mode = kCursorBack;
      s.cursor.back_row = f.saved_cursor.row;
      s.cursor.back_col = f.saved_cursor.col;
      break;
    default: s.cursor_mode = kCursorStay; break;
  }
}

// What the show left: the option code, the cursor words and the current item.
void take_answer(ProcessControl& p, uint8_t* screen, bool input, wnd** slot) {
  const ShowBlock& s = p.show;
  // Without input the block's own option is ignored, so a value left there by an earlier show
  // cannot pass for a key.
  const uint16_t option = input ? static_cast<uint16_t>(s.option) : kOptNextRecord;
  if (screen) {
    put_u16(screen, sysarea::kScreenOption, option);
    rt_trace_if(kTraceOption, 0, 0, &p, screen + sysarea::kScreenOption);
    put_u32(screen, sysarea::kScreenFrontRow, static_cast<uint32_t>(s.cursor.front_row));
    put_u32(screen, sysarea::kScreenFrontCol, static_cast<uint32_t>(s.cursor.front_col));
    put_u32(screen, sysarea::kScreenBackRow, static_cast<uint32_t>(s.cursor.back_row));
    put_u32(screen, sysarea::kScreenBackCol, static_cast<uint32_t>(s.cursor.back_col));
  }
  // The slot is read again after the show: the position counts only if the cursor lies in the
  // window the slot holds now.
  const bool on_item = s.cursor.item_row > 0 && s.cursor.window && slot && *slot == s.cursor.window;
  if (on_item) p.frame.item_cursor = {s.cursor.item_row, s.cursor.item_col};
  // Clearing in both cases keeps an item of an earlier show from staying current when the cursor
  // is on none.
  if (!on_item || !curs_to_itm_pos(p, p.frame.image)) clear_current_item(p);
  // A request serves one show: on a further pass the cursor stays where it is unless a new request
  // was made in between.
  p.frame.cursor_request = cursor_request::kNone;
}

// One show: the display file built from the caller's messages and those of
// the last pass, the screen shown, the answer taken.
bool show_once(ProcessControl& p, uint8_t* screen, bool input, arb* caller, wnd** slot) {
  ShowBlock& s = p.show;
  pi_set_cur_appl(p);
  rt_trace_if(kTraceShow, 0, input ? kMsgTraceInput : kMsgTraceNoInput, &p, 0);
  // The beep is taken off first, so that only messages appended in this pass can turn it on.
  s.flags = static_cast<uint8_t>((s.flags | kShowFlagsOn) & ~kEditBeep);
  if (input) s.flags |= kEditInput;
  else s.flags &= static_cast<uint8_t>(~kEditInput);
  std::array<arb*, kMessageLists>& lists = p.tables.message_lists;
  arb* display = lists[msgfile::kDisplay];
  bool beep = false;
  // The display file starts empty on each pass, which is why the caller's messages are appended
  // anew each time.
  if (!empty_messages(display, "can't empty dspl_msg")) return false;
  if (caller && !append_messages(caller, display, &beep, "can't start caller msg", "can't add caller")) return false;
  if (!append_messages(lists[msgfile::kShowOther], display, &beep, "can't start show_msg", "can't add message"))
    return false;
  if (beep) s.flags |= kEditBeep;
  place_cursor(p, slot ? *slot : nullptr);
  if (!wm_show(&s, display)) {
    sys_err("FP.C", __LINE__, "exec_img() - wm_show failed");
    return false;
  }
  s.flags &= static_cast<uint8_t>(~(kEditKeepShadow | kEditBeep));
  take_answer(p, screen, input, slot);
  return true;
}

// Runs an event point whose code reference lies at offset of record.
void run_event_point(ProcessControl& p, const uint8_t* record, size_t offset, uint16_t ep) {
  if (!record) return;
  ep_ctx ctx;
  const uint32_t code = get_u32(record, offset);
  if (code_ref_record(code) != kNoCode) mc_exec_ep_at(&p, ep, &ctx, code);
}

}  // namespace

bool fp_show_msgs(ProcessControl& p, uint32_t image, bool input, arb* caller) {
  const uint8_t* cimg = image_record(p, image);
  uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenAreaSize);
  if (screen) std::memcpy(p.show.keymap, screen + sysarea::kScreenKeyboardMode, sizeof p.show.keymap);
  // The slot's address is kept, not just its window, so that later steps can see whether the
  // window has been replaced.
  wnd** slot = fp_rec_ptr(p, true);
  p.frame.show_window = slot ? *slot : nullptr;
  reg* region = p.frame.show_window ? p.frame.show_window->current_region : nullptr;
  p.frame.items_changed = false;
  std::array<arb*, kMessageLists>& lists = p.tables.message_lists;
  arb* callers_current = p.message_file;
  if (!empty_messages(lists[msgfile::kShow], "can't empty show_msg") ||
      !empty_messages(lists[msgfile::kShowOther], "can't empty show_msg"))
    return false;
  const uint8_t* frame = p.frame.frame < p.tables.frames.size() && !p.tables.frames[p.frame.frame].record.empty()
                             ? p.tables.frames[p.frame.frame].record.data()
                             : nullptr;
  for (bool first = true;; first = false) {
    // Set on each pass, because fp_clr_msgs gets the addresses of both list entries and swaps
    // them.
    p.message_file = lists[msgfile::kShow];
    const bool key_waiting = screen && get_u16(screen, sysarea::kScreenOption) != sysarea::kNoOption;
    // Only the first pass may skip the show. Were a refused key left in the field to skip later
    // ones too, it would be tested again without end.
    if (!(first && key_waiting) && !show_once(p, screen, input, caller, slot)) {
      p.message_file = callers_current;
      return false;
    }
    // The image's table starts at event point 41 with 4 bytes each, so 43 lies 4 * 2 = 8 bytes
    // into it.
    run_event_point(p, cimg, kCimg.field("event_points").offset + 4u * (kEpPostDisplay - 41), kEpPostDisplay);
    // The frame's table starts at 21, so 24 lies 4 * 3 = 12 bytes into it.
    run_event_point(p, frame, kCfrm.field("event_points").offset + 4u * (kEpOptionIntercept - 21),
                    kEpOptionIntercept);
    const bool news = fp_clr_msgs(&lists[msgfile::kShow], &lists[msgfile::kShowOther], nullptr);
    // A show without input waits for nobody: its NEXT RECORD is not tested
    // (a Menu would refuse it for ever), and messages raised after its
    // first pass are shown by one more pass at most.
    if (!input && (!news || !first)) break;
    // The key is tested only when there is no news. The current message file is still the one
    // taken before the swap, so a refusal message put there is in kShowOther for the next show.
    if (!news && fp_key_ok(p, cimg)) break;
  }
  p.message_file = callers_current;
  // The region belongs to the window seen at the start, so it is put back only if the slot still
  // holds that window.
  if (p.frame.show_window && slot && *slot == p.frame.show_window) p.frame.show_window->current_region = region;
  return true;
}

}  // namespace vorn
