// The windows of an Input process's frames and its scrolling frame.
//
// An Input process keeps the windows of its frames from one pass of its
// loop to the next, and from one invocation of the same process instance to
// the next, so that a frame that runs again shows its window as it was: the
// window cache (the "wcb" work file, with "dis" linking an Input process to
// the Input processes it invoked as SUBPROCESS).
//
// One frame of an Input process may scroll: its window shows one region per
// row, each row one PCF record, and one row at a time is the current
// record (the process's ScrollBlock, runtime/process/process_control.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

// ---- the window cache ----
// Before each frame of an Input process: attaches the frame's cached window.
void ip_attach_wnd(ProcessControl& p, FrameEntry& frame);
// The cached window of (frame, image) for the description, attached or
// re-attached to the process's surface; `slot` is the image's window so far.
wnd* ip_attach(ProcessControl& p, const wm_attach_block& description, wnd* slot, uint32_t frame, uint32_t image);
// Drops the windows of one frame.
void ip_clr_frm(ProcessControl& p, FrameEntry& frame);
// Detaches the cached windows of a process instance (and of the Input
// processes it invoked); with `all` also forgets them.
void ip_detach(uint32_t family, std::string_view application, std::string_view name, uint16_t instance, bool all,
               bool force);
// After each frame of an Input process.
void ip_eof(ProcessControl& p, FrameEntry& frame);
// The window part of the Input process's end.
void ip_cleanup_windows(ProcessControl& p);
// Notes that `caller` invoked the Input process `called` as SUBPROCESS, so
// that detaching the caller's windows detaches the called one's too.
void ip_link_called(const ProcessControl& caller, const ProcessControl& called);
// The window of the process's scrolling frame made ready for one row: the
// region of the current row (or of the row being filled) is taken out, so
// that the image written next takes its place; a new row goes after the
// last region. Null when the frame has no window (reported).
wnd* ip_scrolled_window(ProcessControl& p, const uint8_t* cimg);

// ---- the scrolling frame ----
// Appends the record just read as a row and makes it current; flag 1: the
// record is held by another user.
void ip_add_tag(ProcessControl& p, uint8_t flag);
// Deletes every region of the scrolling window and drops every row.
void free_all_tags(ProcessControl& p);
// The rows shown in the window's first and last regions; rows.end() when
// there is no current row.
RowList::iterator ip_first_row(ProcessControl& p);
RowList::iterator ip_last_row(ProcessControl& p);
// Leaves the current row: shows it again as a plain row (0), or removes it
// when its record is gone (1).
int deactv_reg(ProcessControl& p);
// Reads the current row's record again; false when no row is left.
bool nxt_tag(ProcessControl& p);
// Moves to the next row (read mode 0x2000: after a completed frame).
bool ip_next_row(ProcessControl& p, uint16_t read_mode);
// Fills the scrolling window from the current position, or from the first
// record at process start.
void fill_wnd(ProcessControl& p);
void ip_fill_rows(ProcessControl& p);
// After the end of the file in a reading mode: back to the window's last
// row, shown again; false when there is none.
bool ip_back_to_last_row(ProcessControl& p);
// The mode keys (frame statuses 27-30) of a process with a scrolling frame.
void scroll_slct_mode(ProcessControl& p, uint32_t status);
// The scroll options 320-325 (frame status 33).
void ip_scroll(ProcessControl& p);

}  // namespace vorn
