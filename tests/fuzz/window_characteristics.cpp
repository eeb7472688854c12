// Characteristic records (the 36-byte chr of a compiled process) applied to
// a window's region: whatever their rows, columns, attributes and items, the
// runs of every row stay inside the region, in column order and apart.
// Input: u8 region rows, u8 region columns, then per record a u32 mask and
// the 36 bytes of the chr.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/windows.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_conversion_layer();
  fuzz::Input in(data, size);
  wm_attach_block block;
  block.rows = in.byte() % 12 + 1;
  block.columns = in.byte() % 90 + 1;
  if (!wm_attach(&block, nullptr, 1)) __builtin_trap();
  wnd* w = block.window;
  if (!wm_write_reg(w, nullptr, nullptr)) __builtin_trap();
  reg* region = w->current_region;
  while (in.left() > 0) {
    const uint32_t mask = in.u32();
    const std::string_view bytes = in.take(kWindowChr.size);
    uint8_t record[kWindowChr.size] = {};
    std::copy(bytes.begin(), bytes.end(), record);
    const Chr chr = decode_chr(record);
    wm_upd_chr(w, &chr, mask);
  }
  for (int32_t row = 1; row <= region->rows; ++row) {
    int32_t next = 1;
    for (const CharRun& run : wm_row_runs(w, region, row)) {
      if (run.row != row || run.first < next || run.last < run.first || run.last > region->columns) __builtin_trap();
      next = run.last + 1;
    }
  }
  wm_detach(w, true);
  return 0;
}
