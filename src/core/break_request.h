// The break request: the user asked the running work to stop, by CANCEL or
// the break key (Ctrl+C, which the raw terminal delivers as a key) typed
// while a long-running loop pumps messages (ss_peek_msg). One flag for the
// whole program: a report run or a record-driven run polls it after it
// pumps and stops under conditions of its own; running ILF code stops in
// the debugger at the next statement, but only with traps on (the
// debugger's listener decides).
//
// Whoever acts on the request takes it (ss_take_break); a run that polls it
// takes any stale request when it starts, so a key typed long before does
// not stop it.
#pragma once

namespace vorn {

// Sets the flag and tells the listener.
void ss_request_break();
// The poll of a run that stops on a request. A pending break of the
// source (below) is requested first.
bool ss_break_requested();
// Reads and clears the flag.
bool ss_take_break();

// Told at every request (the debugger installs one). Returns the previous.
using BreakListener = void (*)();
BreakListener set_break_listener(BreakListener listener);

// Asked at each poll: true when a key that asks to stop is waiting to be
// typed into the running work (a test script's CANCEL, which a recording
// wrote where the next screen read it; the terminal installs it). Returns
// the previous.
using BreakSource = bool (*)();
BreakSource set_break_source(BreakSource source);

}  // namespace vorn
