// A thin client's answer to REMAP as the host reads it: whatever counts,
// option codes, lengths and packed key codes arrive, the host takes a whole
// well-formed keymap or nothing, and never reads or writes past a buffer.
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "net/remap_host.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "platform/sockets.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (tmnet_init(), true);
  (void)started;
  int fds[2];
  if (!socket_pair(fds)) return 0;
  std::thread client([&] {
    writen(fds[1], size, data);
    socket_shutdown_send(fds[1]);
  });
  std::vector<KeymapEntry> entries;
  if (recv_remap_answer(fds[0], &entries) && entries.size() > kRemapEntriesMax) __builtin_trap();
  // Closing the host's end ends a send the reader left waiting.
  socket_close(fds[0]);
  client.join();
  socket_close(fds[1]);
  return 0;
}
