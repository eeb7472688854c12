// Conversion blocks from stored 200-byte images (compiled processes keep
// them): loaded, and when accepted a value converted both ways through them.
#include "conversion_run.h"
#include "conversions/conversion_block.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  fuzz::Input in(data, size);
  uint8_t image[kCnvImageSize] = {};
  const std::string_view bytes = in.take(kCnvImageSize);
  std::memcpy(image, bytes.data(), bytes.size());
  cnv block;
  if (cnv_load(block, image)) fuzz::convert_both_ways(block, in.rest());
  return 0;
}
