// Windows of a report buffer level (rpt_wnd, report_buffers.h): making one
// and ending one. Filling a window's cells is rm_write_img's
// (report_image_writing.h); merging a matrix window's cells into its level
// is flush's (buffer_merging.h).
#pragma once

#include <cstdint>

#include "runtime/report/report_buffers.h"

namespace vorn {

// Gives the window the next window id of level level of the current chain
// (which then counts on) and stores it (wnd_fill). The stored window, or
// null when there is no such level or the window is refused.
rpt_wnd* rm_fill_wnd(rpt_blk* rpt, uint16_t level, const rpt_wnd& window);

// Checks the window (id, height, width, cell height and cell width not 0,
// type 1 to 3: each refusal an internal error, "wnd_fill - bad row size "
// and so on), derives its cell counts, zeroes its counters and stores it in
// the level's window file. A refused window is not stored and nothing is
// divided by a zero cell size. The stored window, or null.
rpt_wnd* wnd_fill(rpt_blk* rpt, rpt_buf* buf, const rpt_wnd& window);

// Ends window id of level level of the current chain: a matrix window is
// flushed into its level until no cells remain; the window is then deleted.
// A missing level or window is an internal error ("attach - Window read
// failed") and false.
bool attach(rpt_blk* rpt, uint16_t level, uint16_t window_id);
// The same on a level given.
bool end_window(rpt_buf* buf, uint16_t window_id);

}  // namespace vorn
