// The network trace: a text file of the calls and failures of the wire
// protocol, for finding out why a thin client and its host disagree.
//
// Chosen once at network start-up from the environment:
//   VORN_NET_LOG       path of the trace file, opened for appending
//   VORN_NET_LOG_MASK  classes to write: decimal, hexadecimal after "0x",
//                      octal after a leading zero (default 0: none)
//   VORN_NET_HEADERS   set to anything: every message of non-zero type
//                      travels behind a header (both ends must agree)
//
// Each entry is the local time as 24 characters ("Tue Dec 15 03:24:58
// 2026"), a newline, ": ", the text and a newline. Classes: 1 calls and
// sizes, 2 failures. Passwords never reach the trace.
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint32_t kTraceCalls = 1;
constexpr uint32_t kTraceErrors = 2;

// Reads the settings above and opens the file; the class-1 entry "*** VORN
// NET logging Started: mask=%8X ***" marks the start. A file that cannot be
// opened is reported on standard error and ends the program with exit code 1.
void tmnet_log_init();

// Writes an entry when the file is open and cls shares a bit with the mask.
void tmnet_log(uint32_t cls, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Header mode, as read at start-up.
bool tmnet_header_mode();

// Closes the trace file (tests start again with new settings).
void tmnet_log_close();

}  // namespace vorn
