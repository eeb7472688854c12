/*
 * Creates the windows of a report buffer level and ends them. Creation draws an id from the
 * level's counter, checks the sizes, derives the cell counts and stores the window in the level's
 * map; ending finds it by id, flushes a matrix window and erases the entry.
 */
#include "runtime/report/report_windows.h"

#include "core/error_report.h"
#include "runtime/report/buffer_merging.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";

// The first thing wrong with a window, or null. Sizes are checked before
// anything is divided by them.
const char* window_fault(const rpt_wnd& w) {
  if (w.id == 0) return "wnd_fill - bad window id";
  if (w.height <= 0) return "wnd_fill - bad row size ";
  if (w.width <= 0) return "wnd_fill - bad col size ";
  if (w.cell_height <= 0) return "wnd_fill - bad max row  ";
  if (w.cell_width <= 0) return "wnd_fill - bad max col  ";
  if (w.type < kWindowMatrix || w.type > kWindowDown) return "wnd_fill - bad scroll type";
  return nullptr;
}

// The window as the caller describes it: id, type and sizes, no counters.
rpt_wnd shape_of(const rpt_wnd& window) {
  rpt_wnd w;
  w.id = window.id;
  w.type = window.type;
  w.height = window.height;
  w.width = window.width;
  w.cell_height = window.cell_height;
  w.cell_width = window.cell_width;
  return w;
}

}  // namespace

rpt_wnd* wnd_fill(rpt_blk*, rpt_buf* buf, const rpt_wnd& window) {
  if (const char* fault = window_fault(window)) {
    sys_err(kModule, __LINE__, "%s", fault);
    return nullptr;
  }
  rpt_wnd w = shape_of(window);
  // Integer division drops a partial cell: width 80 with cell width 25 gives 3 cells across.
  w.cells_across = w.width / w.cell_width;
  w.cells_down = w.height / w.cell_height;
  w.cells = w.cells_across * w.cells_down;
  // try_emplace never overwrites, so a duplicate id fails here and the stored window stays
  // unchanged.
  auto [it, stored] = buf->windows.try_emplace(w.id, std::move(w));
  if (!stored) {
    sys_err(kModule, __LINE__, "wnd_fill - buf write failed");
    return nullptr;
  }
  // This points into the std::map, so it stays valid until this window is erased.
  return &it->second;
}

rpt_wnd* rm_fill_wnd(rpt_blk* rpt, uint16_t level, const rpt_wnd& window) {
  rpt_buf* buf = chain_level(rpt, level);
  if (!buf) {
    sys_err(kModule, __LINE__, "rm_fill_wnd - no buffer level %u", level);
    return nullptr;
  }
  rpt_wnd w = shape_of(window);
  // Replaces any id the caller set; the number is used up even if wnd_fill refuses the window.
  w.id = buf->next_window_id++;
  return wnd_fill(rpt, buf, w);
}

bool end_window(rpt_buf* buf, uint16_t window_id) {
  auto it = buf ? buf->windows.find(window_id) : std::map<uint16_t, rpt_wnd>::iterator{};
  // With no buffer the iterator belongs to no map, so !buf must be tested before the comparison.
  if (!buf || it == buf->windows.end()) {
    sys_err(kModule, __LINE__, "attach - Window read failed");
    return false;
  }
  rpt_wnd& w = it->second;
  if (w.type == kWindowMatrix)
    while (!flush(buf, &w)) {
    }
  buf->windows.erase(it);
  return true;
}

bool attach(rpt_blk* rpt, uint16_t level, uint16_t window_id) { return end_window(chain_level(rpt, level), window_id); }

}  // namespace vorn
