// The host side of the thin client: an engine started with "-f=N" runs its
// processes and window manager as usual, but its terminal is a thin client
// at the other end of the inherited, connected socket N.
//
// The window manager's terminal calls (WmTerminalCalls) and its keymap
// builder are replaced:
//   srv_init    sends INIT with the start flag, reads the client's REPLY
//   srv_attach  sends ATTACH, reads the three PAIRs; only 24 x 80 is taken
//   srv_keymap  sends KEYMAP, keeps the client's handle for the SHOW blocks
//   srv_show    sends the changes since the last SHOW (UPDATE SCREEN, UPDATE
//               ATTRIBUTE), the edit block and its frame items; applies the
//               client's typed characters to the input fields under them
//               and takes back the block and the result
// Rows and scrolls go to the terminal's own planes (tm_screen), which are
// never shown here: they are the host's current planes. The host keeps what
// it last sent beside them, so only changed cells travel.
//
// A failed send or receive, or a client that breaks the protocol, ends the
// host run (exit code 74, as when a local terminal's input ends): an engine
// without its client must not linger holding record locks. So does a
// client that sends part of a message and then nothing for the read limit
// (VORN_HOST_READ_TIMEOUT seconds, 300 unless set; 0: none); the wait for
// the user's answer to a screen has no limit.
//
// The run's end is FINISH with the exit code (srv_end_run): a connection
// that ends without it tells the client that its host was lost.
#pragma once

#include <cstdint>

#include "terminal/editing/edit_block.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

// The exit code of a host whose client went away or broke the protocol.
constexpr int kExitClientLost = 74;

// The read limit of a host run, VORN_HOST_READ_TIMEOUT in seconds (a
// value that is not a number of seconds is said on standard error and the
// default taken).
constexpr int kDefaultReadLimitSeconds = 300;
constexpr int kMaxReadLimitSeconds = 86400;
int srv_read_limit_ms();

// The end of a host run whose client is gone, does not follow the protocol
// or stopped in the middle of a message: said on standard error, exit code
// kExitClientLost, no FINISH.
[[noreturn]] void srv_client_lost(const char* what);

// The network start of a host run (srv_init, and the keyboard definition's
// REMAP, which comes without INIT): the trace, the pool, the read limit.
void srv_start();

// The end of a host run: FINISH with its exit code and, when the client has
// seen no screen yet, the last notice (why the run could not start). Not
// sent after the client was lost.
void srv_end_run(int64_t exit_code);

bool srv_init(bool start_flag);
int srv_attach(TermDesc* desc);
tm_keymap* srv_keymap(const char name[10], const uint16_t* table);
bool srv_show(EditBlock* block);
void srv_pre_exec();
void srv_post_exec();

// The window manager's start for this run: in host mode (the control
// block's host_socket set) with the calls above installed first.
uint32_t srv_wm_init();

}  // namespace vorn
