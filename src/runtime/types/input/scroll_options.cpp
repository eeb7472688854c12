// What the user's keys do to the scrolling frame: the scroll options
// 320-325 (frame status 33) and the mode keys (frame statuses 27-30) of an
// Input process with a scroll block.
//
// A scroll option that moves a whole window's worth deletes the window's
// regions; the next pass of the Input run fills the window again from the
// new current row (fill_wnd).
#include <iterator>

#include "core/bytes.h"
#include "core/error_report.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/process/message_files.h"
#include "runtime/types/input/scroll_rows.h"
#include "core/option_codes.h"

namespace vorn {

namespace {

constexpr const char* kModule = "IP";
constexpr uint32_t kMsgTraceScroll = 602700;
constexpr uint32_t kMsgNoRight = 200460;

uint16_t option_code(const ProcessControl& p) {
  const FrameAreas areas(p);
  return areas.screen ? get_u16(areas.screen, frame_area::kOptionField) : 0;
}

// The rows of one region, and how many rows the window holds.
int32_t rows_per_record(const wnd* w) { return w && w->attach.region_rows > 0 ? w->attach.region_rows : 1; }
int32_t window_rows(const wnd* w) { return w && w->attach.rows > 0 ? w->attach.rows : 1; }

bool delete_all(ProcessControl& p) {
  const wnd* w = scroll_window(p);
  return !w || delete_regions(p, 1, w->region_count, "ip_scroll() - wm_del_reg failed");
}

// Shows the rows from..to (both included) in new regions, dropping those
// whose record is gone; `to` becomes current in the last region.
void show_rows(ProcessControl& p, RowList::iterator from, RowList::iterator to) {
  ScrollBlock& s = p.tables.scroll;
  RowList::iterator last = s.rows.end();
  for (RowList::iterator it = from; it != s.rows.end();) {
    const bool final = it == to;
    const RowRecord r = read_row(p, *it);
    if (r == RowRecord::gone) {
      it = s.rows.erase(it);
      if (final) break;
      continue;
    }
    if (r == RowRecord::failed) break;
    s.current = it;
    show_row(p, 0);
    last = it;
    if (final) break;
    ++it;
  }
  if (last == s.rows.end()) last = s.rows.empty() ? s.rows.end() : std::prev(s.rows.end());
  s.current = last;
  const wnd* w = scroll_window(p);
  s.row_number = w ? w->region_count : 0;
  nxt_tag(p);
}

void scroll_first(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  s.current = s.rows.begin();
  s.row_number = s.rows.empty() ? 0 : 1;
  delete_all(p);
}

void scroll_last(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  if (s.rows.empty()) return;
  const wnd* w = scroll_window(p);
  const int32_t height = rows_per_record(w);
  RowList::iterator from = std::prev(s.rows.end());
  for (int32_t rows = window_rows(w) - height; rows >= height && from != s.rows.begin(); rows -= height) --from;
  delete_all(p);
  show_rows(p, from, std::prev(s.rows.end()));
}

void scroll_previous(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  RowList::iterator first = ip_first_row(p);
  if (first == s.rows.end() || first == s.rows.begin()) return;
  const wnd* w = scroll_window(p);
  const RowList::iterator to = std::prev(first);
  RowList::iterator from = to;
  for (int32_t n = window_rows(w) / rows_per_record(w); n > 1 && from != s.rows.begin(); --n) --from;
  delete_all(p);
  show_rows(p, from, to);
}

// SCROLL NEXT. The rows are read as far as the window was filled: past the
// last one the next record is read, so that the window moves on while the
// file has records.
void scroll_next(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  const RowList::iterator first = ip_first_row(p), last = ip_last_row(p);
  if (last == s.rows.end()) return;
  RowList::iterator after = std::next(last);
  if (after == s.rows.end() && !s.end_flag && read_next_row(p)) after = std::prev(s.rows.end());
  s.current = after != s.rows.end() ? after : first;
  s.row_number = 1;
  delete_all(p);
}

// SCROLL UP: one row more at the bottom, one less at the top. At the end of
// the file the window stays as it was.
void scroll_up(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  RowList::iterator last = ip_last_row(p);
  if (last == s.rows.end()) return;
  const RowList::iterator current = s.current;
  const uint16_t row_number = s.row_number;
  const uint8_t mode = current_mode(p);
  if (std::next(last) == s.rows.end()) {
    if (s.end_flag) return;
    // Read the record the window moves up to before anything is deleted.
    const bool added = read_next_row(p);
    s.current = current;
    s.row_number = row_number;
    set_current_mode(p, mode);
    if (!added) {
      read_row(p, *current);  // the current row's record back in the record area
      return;
    }
  }
  if (!delete_regions(p, 1, 0, "ip_scroll() - wm_del_reg failed")) return;
  if (row_number > 1) {
    s.current = current;
    s.row_number = static_cast<uint16_t>(row_number - 1);
  } else {
    s.current = std::next(current);
    s.row_number = 1;
  }
  fill_remaining(p);
  set_current_mode(p, mode);
  nxt_tag(p);
}

void scroll_down(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  if (!s.has_current() || (s.current == s.rows.begin() && s.row_number == 1)) return;
  deactv_reg(p);
  RowList::iterator first = ip_first_row(p);
  if (first == s.rows.begin()) {
    if (s.current == s.rows.begin()) return;
    --s.current;
    if (s.row_number > 1) --s.row_number;
    nxt_tag(p);
    return;
  }
  delete_all(p);
  s.current = std::prev(first);
  s.row_number = 1;
}

// Deletes the region of the row being entered (in add or select mode).
void drop_entered_row(ProcessControl& p) {
  const ScrollBlock& s = p.tables.scroll;
  const wnd* w = scroll_window(p);
  if (s.row_number && w && s.row_number <= w->region_count)
    delete_regions(p, s.row_number, 0, "slct_mode() - wm_del_reg failed");
}

// Walks from the current row to the row shown in region `target`.
void walk_to_region(ProcessControl& p, uint16_t target) {
  ScrollBlock& s = p.tables.scroll;
  for (uint16_t n = s.row_number; n < target && std::next(s.current) != s.rows.end(); ++n) ++s.current;
  for (uint16_t n = s.row_number; n > target && s.current != s.rows.begin(); --n) --s.current;
  s.row_number = target;
}

// A mode key with the cursor on another row than the current one: that row
// becomes current in the key's mode.
void choose_row(ProcessControl& p, uint16_t target, uint8_t key_selected, uint8_t key_current) {
  ScrollBlock& s = p.tables.scroll;
  wnd* w = scroll_window(p);
  const uint8_t current = current_mode(p);
  if (current == input_mode::kAdd || current == input_mode::kSelect) {
    // The row being entered goes; the chosen row counts back from the last.
    drop_entered_row(p);
    if (s.rows.empty()) return;
    s.current = std::prev(s.rows.end());
    s.row_number = w ? w->region_count : 0;
  } else if (deactv_reg(p) == 1) {
    fill_wnd(p);
    if (w && target > w->region_count) target = w->region_count;
  }
  if (!s.has_current() || target == 0) return;
  walk_to_region(p, target);
  if (key_selected != input_mode::kAdd) set_selected_mode(p, key_selected);
  set_current_mode(p, key_current);
  if (!nxt_tag(p)) set_current_mode(p, selected_mode(p) == input_mode::kAdd ? input_mode::kAdd : input_mode::kSelect);
}

// The region of the scrolling window the show left the cursor in; 0 when
// the cursor was elsewhere.
uint16_t cursor_region(ProcessControl& p) {
  const wnd* w = scroll_window(p);
  return w && p.frame.show_window == w ? w->current_number : 0;
}

}  // namespace

void ip_scroll(ProcessControl& p) {
  if (!p.tables.has_scroll) return;
  ScrollTrace trace(p, kMsgTraceScroll);
  switch (option_code(p)) {
    case kOptScrollFirst: return scroll_first(p);
    case kOptScrollLast: return scroll_last(p);
    case kOptScrollPrevious: return scroll_previous(p);
    case kOptScrollNext: return scroll_next(p);
    case kOptScrollUp: return scroll_up(p);
    case kOptScrollDown: return scroll_down(p);
    default: sys_err(kModule, __LINE__, "ip_scroll() - unexpected case switch");
  }
}

void scroll_slct_mode(ProcessControl& p, uint32_t status) {
  ScrollBlock& s = p.tables.scroll;
  const uint8_t key_selected = selected_of_status(status), key_current = current_of_status(status);
  if (!has_mode_right(p, key_selected)) {
    queue_message(p, kMsgNoRight);
    return;
  }
  const uint8_t selected = selected_mode(p), current = current_mode(p);
  if (key_selected == input_mode::kAdd) {
    const bool shown_row = s.has_current() && s.row_number != 0 &&
                           (current == input_mode::kCurrentChange || current == input_mode::kDelete ||
                            current == input_mode::kInquire);
    if (selected == input_mode::kAdd || shown_row) {
      deactv_reg(p);
      s.row_number = 0;
      p.position.clear();
    } else {
      free_all_tags(p);
    }
    set_selected_mode(p, input_mode::kAdd);
    set_current_mode(p, input_mode::kAdd);
    return;
  }
  const uint16_t region = cursor_region(p);
  if (region != 0 && region != s.row_number) {
    choose_row(p, region, key_selected, key_current);
  } else if (key_selected != selected && key_current != current && current != input_mode::kAdd) {
    if (current == input_mode::kSelect) {
      drop_entered_row(p);
      s.row_number = 0;
    } else {
      set_current_mode(p, key_current);
    }
  } else {
    free_all_tags(p);
    set_current_mode(p, key_selected == input_mode::kAdd ? input_mode::kAdd : input_mode::kSelect);
  }
  if (selected_mode(p) != input_mode::kAdd || current_mode(p) == input_mode::kSelect)
    set_selected_mode(p, key_selected);
}

}  // namespace vorn
