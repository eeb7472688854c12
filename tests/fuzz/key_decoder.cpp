// The terminal's key decoder: bytes as a terminal sends them, in reads of
// the sizes the input's first byte chooses. Every item decoded is a key
// code of the engine's range or a mouse report, and the decoder holds
// nothing once told the input is complete.
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "terminal/keys/key_decoder.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const size_t chunk = in.byte() % 8 + 1;
  KeyDecoder decoder;
  DecodedInput item;
  auto check = [&] {
    if (item.kind == DecodedInput::Kind::key && (item.key == 0 || item.key >= 0x1000)) std::abort();
  };
  while (in.left()) {
    decoder.feed(in.take(chunk));
    while (decoder.next(&item, false)) check();
  }
  while (decoder.next(&item, true)) check();
  if (decoder.holding()) std::abort();
  return 0;
}
