// The wire's run-length forms as a peer sends them: unpacked into planes of
// the sizes the thin client and the host use, never past them; what packs
// must unpack to itself.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "net/run_length.h"
#include "net/wire_transport.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (tmnet_init(), true);
  (void)started;
  if (size == 0) return 0;
  // The first byte picks the plane: a screen, a small one, a keymap table.
  static const size_t rooms[] = {24 * 80, 7, 999 * 52};
  const size_t room = rooms[data[0] % 3];
  const uint8_t* packed = data + 1;
  const size_t len = size - 1;

  std::vector<uint8_t> plane(room);
  size_t produced = 0;
  if (tmnet_unpack(packed, len, plane.data(), room, &produced) && produced > room) __builtin_trap();
  std::vector<uint16_t> words(room);
  if (tmnet_unpack16(packed, len, words.data(), room, &produced) && produced > room) __builtin_trap();

  // Any bytes pack to a form that unpacks to them.
  if (len == 0) return 0;
  std::vector<uint8_t> copy(packed_room(len));
  std::memcpy(copy.data(), packed, len);
  const size_t packed_len = tmnet_pack(copy.data(), len);
  std::vector<uint8_t> back(len);
  if (!tmnet_unpack(copy.data(), packed_len, back.data(), len, &produced) || produced != len ||
      std::memcmp(back.data(), packed, len) != 0)
    __builtin_trap();
  return 0;
}
