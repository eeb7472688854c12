// A host's byte stream as the thin client reads it: whatever commands, parts
// and packed planes arrive, the client follows them or ends its loop, and
// never writes outside its planes, keymap tables or frame items.
#include <cstdlib>
#include <vector>

#include "session/startup.h"
#include "fuzz_support.h"
#include "net/thin_client.h"
#include "net/wire_transport.h"
#include "platform/environment.h"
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
  // The host's side: the input, then the end of its sending.
  fuzz::SocketPeer host(data, size);
  if (!host.ok()) return 0;
  try {
    cli_command_loop(host.fd());
  } catch (const ProgramEnd&) {
    // A SHOW that waits for keys ends the run: the key queue is empty.
  }
  tm_close_window();
  return 0;
}
