// The column heading records (STDHITM, 68 bytes each) as the standard
// column heading placement reads them, over an STD record of any width,
// heading kind and column marks: every heading and underscore stays inside
// its line, and the line count is at most 3.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "fuzz_support.h"
#include "runtime/report/output/standard_heading_records.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint16_t width = in.u16();
  StdRecord std = std_at_report_start(width, "T", '_');
  std[kStd.field("heading_kind").offset] = in.byte() % 4;
  for (int images = in.byte() % 4; images > 0; --images) mark_image_columns(std, in.u16(), in.u16());
  std::vector<StdhitmRecord> items;
  while (in.left() >= kStdhitm.size) {
    const std::string_view bytes = in.take(kStdhitm.size);
    StdhitmRecord r{};
    std::memcpy(r.data(), bytes.data(), r.size());
    items.push_back(r);
  }
  gen_std_colh(std, items);
  if (std[kStd.field("column_heading_lines").offset] > 3) std::abort();
  return 0;
}
