// A thin client's answer to REMAP as the host reads it: whatever counts,
// option codes, lengths and packed key codes arrive, the host takes a whole
// well-formed keymap or nothing, and never reads or writes past a buffer.
#include <vector>

#include "fuzz_support.h"
#include "net/remap_host.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (tmnet_init(), true);
  (void)started;
  fuzz::SocketPeer client(data, size);
  if (!client.ok()) return 0;
  std::vector<KeymapEntry> entries;
  if (recv_remap_answer(client.fd(), &entries) && entries.size() > kRemapEntriesMax) __builtin_trap();
  return 0;
}
