// The Input process (process type 2): the user adds, changes, inquires into
// and deletes the records of the process's primary control file (PCF)
// through its frames.
//
// Its share of the phases: ip_setup (the type's start), ip_exec (the run of
// a normal invocation), ip_start (the run of a change or delete cascade,
// request subtype 1 or 2) and ip_cleanup (the type's end). ip_init runs once
// at start-up and builds the status line every Input process shows: the
// keyboard mode (the 10 characters at screen-area offset 101) after the text
// of message 300530, and the mode text after the text of message 300520.
//
// The modes (runtime/types/input/input_modes.h): the selected mode is what the user
// chose, the current mode what the process is doing now. The loop of
// ip_exec prepares the record for the current mode, runs frame 1 and acts on
// the frame status: a mode key changes the modes, a completed frame in
// select mode reads the record the user keyed, a completed frame in another
// mode goes on to the next record when the design says so.
//
// The frame processor writes or rewrites the record after the last frame
// (runtime/files/primary_records.h); the windows and the scrolling frame are
// runtime/types/input/input_windows.h's; the modification log runtime/types/input/modification_log.h's.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/process/process_control.h"

namespace vorn {

// Start-up: the status line, built once after the window manager started.
void ip_init();
// The status line as ip_init built it, and the columns of its two items.
const std::string& ip_status_line();
int32_t ip_record_item_column();
int32_t ip_mode_item_column();

// The phases of the type.
void ip_setup(ProcessControl& p, uint32_t& saved);
[[noreturn]] void ip_exec(ProcessControl& p);
[[noreturn]] void ip_start(ProcessControl& p);
uint32_t ip_cleanup(ProcessControl& p, uint32_t& saved);

// The mode text of the status line: the 3-character name of the selected
// mode, and "/" and the name of the current mode when the current mode is
// not the one the selected mode works in (7 characters in all).
std::string ip_mode_text(const ProcessControl& p);
// Attaches the process's window of the status line on the status surface
// at its surface level, which goes with that level.
void ip_attach_status(ProcessControl& p);
// Redraws the status line's two items.
void ip_upd_stat(ProcessControl& p);

// The start modes of a normal run (selected and current mode, the
// single-record flag, an automatic first read).
void init_mode(ProcessControl& p);
// A mode key (frame status 27 to 30) in a process without a scrolling
// frame; with one, scroll_slct_mode (runtime/types/input/input_windows.h).
void slct_mode(ProcessControl& p, uint32_t status);
// True when a completed frame should read the next record by itself.
bool ip_want_next(const ProcessControl& p);

// The read mode of a select-mode read: from the first record (4) when the
// record's key equals the default record's, else a partial-key read (0) up
// to the last segment the user changed.
uint16_t ip_load_seg(ProcessControl& p);
// The PCF record from the default record image.
void ip_load_dflt(ProcessControl& p);

// Around a child (runtime/frames/child_invocation.h): hold or write the record
// before it runs (false: the child is not started), read it again after.
bool ip_hold_rec(ProcessControl& p);
void ip_flush_rec(ProcessControl& p);

// Process request byte 124 of a running Input process: it works on one
// record only.
bool single_record(const ProcessControl& p);

// Process option bytes (system area 13).
namespace input_option {
constexpr size_t kAutoRead = 0, kExactKey = 1, kFillRows = 2;
}  // namespace input_option
char option_byte(const ProcessControl& p, size_t index);
void set_option_byte(ProcessControl& p, size_t index, char value);

// Fills the Input entry of the process-type table and the seams of the
// start-up, the frame processor and child invocation that are the Input
// process's own.
void install_input_process();

}  // namespace vorn
