// The thin client: this program started with "-c", showing the screens of an
// engine that runs on another machine (the host) next to the data.
//
// It asks for user, password, host and port (the client login dialog), connects,
// sends LOGIN to the listener on the host and reads REPLY, and then obeys
// the host engine's commands until the connection ends:
//
//   INIT              1 byte, the start flag: register the window class (and
//                     the test scripts); answer a flagged REPLY {0, 0}
//   ATTACH            open the window; answer three PAIRs (24, 80) (0, 0)
//                     (24, 80); the six planes get their start values
//   KEYMAP            mode name, entry count, packed entries: load the
//                     keymap, answer its handle (4 bytes)
//   UPDATE SCREEN     packed character changes into the current plane
//   UPDATE ATTRIBUTE  packed attribute changes into the current plane
//   SHOW              the edit block and its frame items: paint the rows
//                     that changed, edit, answer the packed typed
//                     characters, the block after the edit and the result
//   REMAP             the keyboard definition utility (a seam, below)
//   FINISH            the host's run has ended: its exit code and, when it
//                     ended before its first screen, its last message
//
// The host ends every run with FINISH. A connection that ends without it,
// or a command the client cannot follow, lost its host: the client says so
// on its screen and on standard error and ends with 1, as after a host that
// ended the session with a failure (an exit code other than 0), whose
// message it shows.
//
// The client runs no processes and opens no data files: it uses only the
// terminal (planes, keys, keymaps, the field editor, test scripts) and asks
// its host for option names and codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/wire_format.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

// What the login dialog gathered. The port is in network order, as it goes
// into the socket address.
struct ClientLogin {
  std::string user;      // at most 19 characters
  std::string password;  // at most 25
  std::string host;      // at most 29: a name or a dotted IPv4 address
  uint16_t port = 0;
  bool remap = false;
};

// Called by the client login dialog. Longer entries are cut to the sizes
// above; the port is the TCP service the text names when the services
// database knows it, else the number the text is (tm_port_number; 0 when
// it is none, and cli_run then refuses to connect). Returns 1.
int cli_set_login(const char* user, const char* password, const char* host, const char* port_text, uint8_t remap);
const ClientLogin& cli_login();

// The client login dialog (the terminal's): returns only once the user has
// logged in, having called cli_set_login; it ends the program otherwise.
// Until one is installed the client cannot log in and says so.
using ClientLoginDialog = void (*)();
ClientLoginDialog cli_set_login_dialog(ClientLoginDialog dialog);

// The keyboard definition utility run on the client for REMAP, talking to
// the host over fd; it ends the program when done. Until one is installed
// the client reads REMAP's parts and answers as a user who stopped the
// utility, so that the host writes nothing.
using ClientRemap = void (*)(int fd);
ClientRemap cli_set_remap(ClientRemap remap);

// The client's run ("-c"): network start-up, control block, login dialog,
// then cli_run. True after a normal end; false when the connection, the
// login or the session failed (the user was told, net/client_failure.h).
bool cli_main(int argc, char** argv);

// Connects to the host of cli_login, logs in and runs the command loop.
// False, the user told why, when it could not connect or log in, or the
// session did not end normally.
bool cli_run();

// The socket connected to host:port (port in network order), or 0.
int conn_to_host(const char* host, uint16_t port);

// How the host's side of a connection ended.
struct HostEnd {
  bool finished = false;  // FINISH came: the host ended its run
  HostFinish finish;      // its exit code and message
  std::string failure;    // else what went wrong, for the trace
};

// Obeys the host's commands on fd until FINISH, a failed receive or a
// command it cannot follow.
HostEnd cli_command_loop(int fd);

// Reads the host's next command, which must be FINISH (after the answer to
// REMAP).
HostEnd cli_await_finish(int fd);

// Closes the socket; the planes stay until the program ends.
void cli_close(int fd);

// The client's terminal descriptor, filled by ATTACH (tests).
const TermDesc& cli_desc();

}  // namespace vorn
