// Conversion blocks from design records: a compiled element (ELEMENT) and
// an ITEM record as a dictionary holds them, gathered into a source item,
// compiled (with or without a window), and a value converted both ways
// through the block.
#include <cstring>
#include <vector>

#include "conversion_run.h"
#include "core/design_records.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  fuzz::Input in(data, size);
  const uint8_t flags = in.byte();
  const uint32_t width = in.byte();
  std::vector<uint8_t> element(kDelem.size, ' ');
  const std::string_view e = in.take(kDelem.size);
  std::memcpy(element.data(), e.data(), e.size());
  std::vector<uint8_t> item(kItem.size, ' ');
  if (flags & 1) {
    const std::string_view i = in.take(kItem.size);
    std::memcpy(item.data(), i.data(), i.size());
  }
  sitm s;
  if (!cv_bld_sitm(s, element.data(), flags & 1 ? item.data() : nullptr, "APP", "01")) return 0;
  cnv block;
  const cnv_window window{24, width};
  if (!cv_cmpl(block, s, flags & 2 ? &window : nullptr)) return 0;
  fuzz::convert_both_ways(block, in.rest());
  return 0;
}
