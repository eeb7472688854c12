// The listener's command line.
//
//   vornlisten [--port N] [--bind ADDRESS] [--root DATA_ROOT] [--program PATH]
//              [--max-sessions N] [--max-logins N] [--login-timeout SECONDS]
//              [--log FILE]
//
// Without --port the listener takes the socket systemd passes (socket
// activation); with neither it refuses to start. DATA_ROOT defaults to
// VORNPATH, PATH (the engine) to "vorn" beside the listener; a PATH that is
// not an executable file is refused at start, not at every login.
#pragma once

#include <cstdint>
#include <string>

namespace vorn::listen {

struct ListenerSettings {
  bool port_given = false;
  uint16_t port = 0;
  std::string bind;        // empty: every IPv4 address
  std::string root;        // the data root whose USER file is checked
  std::string program;     // the engine started for each session
  std::string log_path;    // empty: standard error
  int max_sessions = 32;   // sessions running
  int max_logins = 8;      // connections still logging in, counted apart
  int login_timeout_ms = 30000;
  bool help = false;       // --help or -h: print the usage text and end
};

extern const char* const kListenerUsage;

// Reads the arguments after the program name; false with the fault in *error.
// "--help" (or "-h") anywhere sets help and stops the reading there.
// arg0 is the program's own path, beside which the engine is looked for.
bool parse_listener_args(int argc, char** argv, ListenerSettings* out, std::string* error);

}  // namespace vorn::listen
