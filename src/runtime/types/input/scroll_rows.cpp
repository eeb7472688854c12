// The rows of an Input process's scrolling frame: one row entry per PCF
// record shown, kept by the record's position, each shown in one region of
// the frame's window; filling the window, and moving from row to row.
//
// A row's record is read again by its position whenever the row becomes
// current or is shown again: another user may have deleted it meanwhile
// (its row goes) or may hold it (the row stays, flagged).
#include "runtime/types/input/scroll_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/error_report.h"
#include "core/event_trace.h"
#include "files/status/file_status.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/image_execution.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/files/primary_records.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

namespace {

constexpr const char* kModule = "IP";
constexpr uint16_t kTraceStart = 0x0400, kTraceEnd = 0x0200;
constexpr uint32_t kMsgTraceLeaveRow = 602600, kMsgTraceFill = 602700;

// The current mode is row fill while it lives, and as before afterwards.
class RowFillMode {
 public:
  explicit RowFillMode(ProcessControl& p) : p_(p), saved_(current_mode(p)) {
    set_current_mode(p, input_mode::kRowFill);
  }
  ~RowFillMode() { set_current_mode(p_, saved_); }
  RowFillMode(const RowFillMode&) = delete;
  RowFillMode& operator=(const RowFillMode&) = delete;

 private:
  ProcessControl& p_;
  uint8_t saved_;
};

bool held_status(uint32_t status) { return status == kFmHeldByOther || status == kFmLocked; }

// Drops the current row; the next one becomes current, or, after the last,
// the last one shown in the window's last region.
void drop_current(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  s.current = s.rows.erase(s.current);
  if (s.current != s.rows.end()) return;
  if (!s.rows.empty()) s.current = std::prev(s.rows.end());
  const wnd* w = scroll_window(p);
  s.row_number = w ? w->region_count : 0;
}

// Removes the current row whose record is gone: its region, then the row.
void remove_current(ProcessControl& p, const char* failure) {
  ScrollBlock& s = p.tables.scroll;
  wnd* w = scroll_window(p);
  if (w && s.row_number && s.row_number <= w->region_count) delete_regions(p, s.row_number, 0, failure);
  drop_current(p);
}

// The current row is about to be written into the region after the
// window's region number, and the show then puts the cursor there. Past
// the window's last region, the show would scroll the window by dropping
// regions from its front, unknown to the row number kept here: leaving the
// row would write it again into a new region, shown twice. So the window
// moves up here instead: its first regions go, the region number follows,
// and the row lands in the window's last region. False after a reported
// failure.
bool move_window_to_next_region(ProcessControl& p, wnd* w) {
  const uint16_t next = static_cast<uint16_t>(w->region_number + 1);
  if (!window_full(w) || w->last_placed_number == 0 || next <= w->last_placed_number) return true;
  const uint16_t excess = static_cast<uint16_t>(next - w->last_placed_number);
  if (!delete_regions(p, 1, excess, "exec_img() - wm_del_reg failed")) return false;
  w->region_number = static_cast<uint16_t>(next - excess - 1);
  return true;
}

}  // namespace

ScrollTrace::ScrollTrace(const ProcessControl& p, uint32_t message)
    : p_(p), depth_(rt_trace_if(kTraceStart, 0, message, &p, 0)) {}
ScrollTrace::~ScrollTrace() { rt_trace_if(kTraceEnd, depth_, 0, &p_, 0); }

wnd* scroll_window(ProcessControl& p) {
  if (!p.tables.has_scroll || p.tables.scroll.frame >= p.tables.frames.size()) return nullptr;
  return p.tables.frames[p.tables.scroll.frame].window;
}

bool window_full(const wnd* w) { return w && w->region_count > 0 && w->free_rows == 0; }

bool delete_regions(ProcessControl& p, uint16_t from, uint16_t to, const char* failure) {
  wnd* w = scroll_window(p);
  if (!w || w->region_count == 0) return true;
  w->region_number = from;
  if (wm_del_reg(w, to)) return true;
  sys_err(kModule, __LINE__, "%s", failure);
  return false;
}

RowRecord read_row(ProcessControl& p, const RowEntry& row) {
  arb* access = p.pcf_access;
  if (!access || !access->position || row.position.size() != access->position_length) {
    sys_err(kModule, __LINE__, "nxt_tag() - no position to read the row by");
    return RowRecord::failed;
  }
  // The read is given the row's own copy of the position, not the driver's
  // area: a memory file's driver keeps one position area for every memory
  // file, which the lookups before the read itself (the primary file's
  // description) overwrite.
  uint8_t* const driver_area = access->position;
  std::vector<uint8_t> wanted = row.position;
  access->position = wanted.data();
  const bool read = pi_read(p, kReadByPosition);
  if (access->position == wanted.data()) access->position = driver_area;
  if (read) return RowRecord::found;
  const uint32_t status = access->status;
  if (held_status(status)) return RowRecord::held;
  if (fm_absent(status)) return RowRecord::gone;
  // An event point that refused the record read leaves no file status: the
  // record is there.
  if (status == 0) return RowRecord::found;
  err_report(status, "nxt_tag() - pi_read failed", kModule, __LINE__);
  return RowRecord::failed;
}

bool read_next_row_into(ProcessControl& p, RowRecord* outcome) {
  // The rows are in record order: the next record is the one after the
  // last row, wherever the file was read last.
  ScrollBlock& s = p.tables.scroll;
  if (!s.rows.empty() && read_row(p, s.rows.back()) == RowRecord::failed) {
    *outcome = RowRecord::failed;
    return false;
  }
  if (pi_readnext(p, kReadNextSkipHeld)) {
    ip_add_tag(p, 0);
    *outcome = RowRecord::found;
    return true;
  }
  const uint32_t status = p.pcf_access ? p.pcf_access->status : 0;
  if (held_status(status)) {
    ip_add_tag(p, 1);
    *outcome = RowRecord::held;
    return true;
  }
  // Past the last record the file may also have no position to read on
  // from: the end all the same.
  if (fm_absent(status) || status == kFmNotPositioned) {
    *outcome = RowRecord::gone;
    return false;
  }
  err_report(status, "fill_wnd() - pi_readnext failed", kModule, __LINE__);
  *outcome = RowRecord::failed;
  return false;
}

bool read_next_row(ProcessControl& p) {
  RowRecord outcome;
  const bool added = read_next_row_into(p, &outcome);
  if (outcome == RowRecord::gone) p.tables.scroll.end_flag = 1;
  return added;
}

void show_row(ProcessControl& p, uint16_t region) {
  ScrollBlock& s = p.tables.scroll;
  RowFillMode mode(p);
  s.fill_row = region;
  fp_exec(p, s.frame);
  const wnd* w = scroll_window(p);
  s.fill_row = w ? w->region_number : 0;
}

void fill_remaining(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  RowList::iterator anchor = s.current;
  const uint16_t anchor_row = s.row_number;
  wnd* w = scroll_window(p);
  RowList::iterator next = ip_first_row(p);
  for (uint16_t shown = w ? w->region_count : 0; shown > 0 && next != s.rows.end(); --shown) ++next;
  while (!window_full(w)) {
    const uint16_t regions = w ? w->region_count : 0;
    if (next != s.rows.end()) {
      const RowRecord r = read_row(p, *next);
      if (r == RowRecord::failed) break;
      if (r == RowRecord::gone) {
        if (next == anchor) anchor = std::next(next);
        next = s.rows.erase(next);
        continue;
      }
      s.current = next++;
    } else if (!read_next_row(p)) {
      break;
    }
    show_row(p, 0);
    w = scroll_window(p);
    if (!w || w->region_count <= regions) break;  // nothing was shown: do not go round again
  }
  s.current = anchor != s.rows.end() || s.rows.empty() ? anchor : std::prev(s.rows.end());
  s.row_number = anchor == s.current ? anchor_row : (w ? w->region_count : 0);
}

// ---- the routines of input_windows.h ----

void ip_add_tag(ProcessControl& p, uint8_t flag) {
  if (!p.tables.has_scroll) return;
  ScrollBlock& s = p.tables.scroll;
  s.row_flag = flag;
  if (!p.position.empty()) {
    s.append(p.position.data(), p.position.size());
  } else if (p.pcf_access && p.pcf_access->position) {
    s.append(p.pcf_access->position, p.pcf_access->position_length);
  } else {
    sys_err(kModule, __LINE__, "ip_add_tag() - no record position");
  }
}

void free_all_tags(ProcessControl& p) {
  wnd* w = scroll_window(p);
  if (w) delete_regions(p, 1, w->region_count, "free_all_tags() - wm_del_reg failed");
  p.tables.scroll.clear_rows();
}

RowList::iterator ip_first_row(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  RowList::iterator it = s.current;
  if (it == s.rows.end()) return it;
  for (uint16_t n = s.row_number; n > 1 && it != s.rows.begin(); --n) --it;
  return it;
}

RowList::iterator ip_last_row(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  RowList::iterator it = s.current;
  if (it == s.rows.end()) return it;
  const wnd* w = scroll_window(p);
  const uint16_t last = w ? w->last_placed_number : 0;
  for (uint16_t n = std::max<uint16_t>(s.row_number, 1); n < last && std::next(it) != s.rows.end(); ++n) ++it;
  return it;
}

bool nxt_tag(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  if (!p.tables.has_scroll || !s.has_current()) return false;
  for (;;) {
    switch (read_row(p, *s.current)) {
      case RowRecord::found: s.row_flag = 0; return true;
      case RowRecord::held: s.row_flag = 1; return true;
      case RowRecord::failed: return false;
      case RowRecord::gone: break;
    }
    wnd* w = scroll_window(p);
    if (w && s.row_number && s.row_number <= w->region_count) {
      delete_regions(p, s.row_number, 0, "nxt_tag() - wm_del_reg failed");
      if (s.row_number > w->region_count) s.row_number = 0;
    }
    s.current = s.rows.erase(s.current);
    if (s.current == s.rows.end()) {
      s.row_number = w ? w->region_count : 0;
      s.row_flag = 0;
      if (!s.rows.empty()) s.current = std::prev(s.rows.end());
      return false;
    }
  }
}

int deactv_reg(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  if (!p.tables.has_scroll || !s.has_current() || s.row_number == 0) return 0;
  ScrollTrace trace(p, kMsgTraceLeaveRow);
  switch (read_row(p, *s.current)) {
    case RowRecord::found:
    case RowRecord::held: show_row(p, s.row_number); return 0;
    case RowRecord::failed: return 0;
    case RowRecord::gone: break;
  }
  remove_current(p, "deactv_reg() - wm_del_reg failed");
  return 1;
}

bool ip_next_row(ProcessControl& p, uint16_t read_mode) {
  ScrollBlock& s = p.tables.scroll;
  if (!p.tables.has_scroll || !s.has_current()) return false;
  const bool removed = deactv_reg(p) == 1;
  if (!removed && s.has_current() && ((read_mode & kReadNextSkipHeld) || !s.row_flag)) {
    ++s.current;
    const wnd* w = scroll_window(p);
    if (s.row_number) ++s.row_number;
    if (w && s.row_number > w->last_placed_number) s.row_number = 0;
  }
  return nxt_tag(p);
}

void ip_fill_rows(ProcessControl& p) {
  if (!p.tables.has_scroll) return;
  ScrollBlock& s = p.tables.scroll;
  ScrollTrace trace(p, kMsgTraceFill);
  s.row_number = 0;
  s.fill_row = 0;
  while (read_next_row(p)) show_row(p, 0);
  if (s.rows.empty()) return;
  s.current = std::prev(s.rows.end());
  const wnd* w = scroll_window(p);
  s.row_number = w ? w->region_count : 0;
  nxt_tag(p);
  s.fill_row = 0;
}

void fill_wnd(ProcessControl& p) {
  if (!p.tables.has_scroll) return;
  ScrollBlock& s = p.tables.scroll;
  ScrollTrace trace(p, kMsgTraceFill);
  const uint8_t mode = current_mode(p);
  bool held = false;
  for (;;) {
    wnd* w = scroll_window(p);
    if (s.rows.empty()) {
      if (!read_next_row(p)) break;
      show_row(p, 0);
      s.row_number = 1;
    } else if (!s.has_current()) {
      s.current = s.rows.begin();
      s.row_number = 1;
    } else if (s.row_number == 0 && w && w->region_count > 0) {
      if (read_row(p, *s.current) == RowRecord::failed) break;
      show_row(p, 0);
      s.row_number = scroll_window(p)->region_count;
    } else if (s.row_number == 0) {
      s.row_number = 1;
    }
    fill_remaining(p);
    if (!s.has_current()) break;
    const RowRecord r = read_row(p, *s.current);
    if (r == RowRecord::gone) {
      remove_current(p, "fill_wnd() - wm_del_reg failed");
      continue;
    }
    s.row_flag = r == RowRecord::held;
    held = r == RowRecord::held;
    break;
  }
  set_current_mode(p, held ? input_mode::kInquire : mode);
}

bool ip_back_to_last_row(ProcessControl& p) {
  ScrollBlock& s = p.tables.scroll;
  if (!p.tables.has_scroll || s.rows.empty()) return false;
  s.current = std::prev(s.rows.end());
  const wnd* w = scroll_window(p);
  s.row_number = w ? w->region_count : 0;
  return nxt_tag(p);
}

wnd* ip_scrolled_window(ProcessControl& p, const uint8_t* cimg) {
  if (!p.tables.has_scroll || p.tables.scroll.frame >= p.tables.frames.size()) {
    sys_err(kModule, __LINE__, "ip_scrolled_window() - no scroll block");
    return nullptr;
  }
  ScrollBlock& s = p.tables.scroll;
  FrameEntry& frame = p.tables.frames[s.frame];
  if (!frame.window) {
    // The window is the frame's; each region in it is one row, the image.
    wm_attach_block b = image_window_description(cimg);
    const uint8_t* f = frame.record.data();
    b.region_rows = b.rows;
    b.region_columns = b.columns;
    b.row = static_cast<int32_t>(get_u32(f, kCfrm.field("row").offset));
    b.column = static_cast<int32_t>(get_u32(f, kCfrm.field("column").offset));
    b.rows = static_cast<int32_t>(get_u32(f, kCfrm.field("rows").offset));
    b.columns = static_cast<int32_t>(get_u32(f, kCfrm.field("columns").offset));
    b.scroll_type = 1;
    frame.window = ip_attach(p, b, nullptr, s.frame, 0);
    if (!frame.window) return nullptr;
  }
  wnd* w = frame.window;
  const bool row_fill = current_mode(p) == input_mode::kRowFill;
  const uint16_t target = row_fill ? s.fill_row : s.row_number;
  if (target && target <= w->region_count) {
    w->region_number = target;
    if (!wm_del_reg(w, 0)) sys_err(kModule, __LINE__, "exec_img() - wm_del_reg failed");
    w->region_number = static_cast<uint16_t>(target - 1);
  } else {
    w->region_number = w->region_count;
  }
  if (!row_fill) {
    if (!move_window_to_next_region(p, w)) return nullptr;
    s.row_number = static_cast<uint16_t>(w->region_number + 1);
  }
  return w;
}

}  // namespace vorn
