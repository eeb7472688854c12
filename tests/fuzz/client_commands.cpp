// A host's byte stream as the thin client reads it: whatever commands, parts
// and packed planes arrive, the client follows them or ends its loop, and
// never writes outside its planes, keymap tables or frame items.
#include <cstdlib>
#include <thread>
#include <vector>

#include "session/startup.h"
#include "fuzz_support.h"
#include "net/thin_client.h"
#include "net/wire_transport.h"
#include "platform/environment.h"
#include "platform/sockets.h"
#include "terminal/screen/terminal_session.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    fuzz::start_engine();
    setenv("VORN_TERMINAL", "headless", 1);
    setenv("VORN_INI", (fuzz::scratch_dir() + "/vorn.ini").c_str(), 1);
    env_reread();
    tmnet_init();
    return true;
  }();
  (void)started;
  int fds[2];
  if (!socket_pair(fds)) return 0;
  // The host's side: the input, then the end of its sending; the client's
  // answers are drained meanwhile so that it never waits on a full socket.
  std::thread host([&] {
    writen(fds[1], size, data);
    socket_shutdown_send(fds[1]);
    uint8_t sink[4096];
    while (socket_recv(fds[1], sink, sizeof sink) > 0) {
    }
  });
  try {
    cli_command_loop(fds[0]);
  } catch (const ProgramEnd&) {
    // A SHOW that waits for keys ends the run: the key queue is empty.
  }
  socket_shutdown_send(fds[0]);
  host.join();
  socket_close(fds[0]);
  socket_close(fds[1]);
  tm_close_window();
  return 0;
}
