// Display and input conversion of numbers through typical edit masks (the
// argument picks the mask), with printf/strtod formatting and parsing of the
// same values as the reference in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "conversions/edit_mask.h"
#include "conversions/numeric_display.h"
#include "conversions/numeric_input.h"
#include "conversions/packed_decimal.h"
#include "core/text_utils.h"

namespace {

using namespace vorn;

constexpr int kValues = 256;

// The benchmarks' first argument indexes this table, so the ranges 0 to 4 registered below must
// change with it.
const char* const kMasks[] = {"-9,999,999.99", "$888,888.00cr", "(***,***.99)", "Total: _-9999", "9999999.99"};

// One index i names the same value in stored, displays and doubles. Fields hold a pointer to area,
// so the Setup must outlive them.
struct Setup {
  cnv_num_area area{};
  std::vector<std::array<uint8_t, 8>> stored;  // packed, 2 decimals
  std::vector<std::string> displays;           // what the mask shows for each
  std::vector<double> doubles;
};

// Writes the global control block before building the area, so every benchmark starts from the
// same separators and currency sign whichever ran before it.
Setup make_setup(int mask_index, bool right) {
  ctl_fill_defaults();
  ctl.decimal_point = '.';
  ctl.thousands_sep = ',';
  std::memcpy(ctl.currency, "$  ", 3);
  ctl.currency_len = 1;
  Setup s;
  num_source src;
  src.data_type = 8;
  src.stored_len = 8;
  src.digits = 6;
  src.decimals = 2;
  src.is_signed = 1;
  src.mask_own = 1;
  src.justification = right ? 2 : 0;
  ut_cpy_pad(src.display_mask, kMasks[mask_index], kNumMaskLen);
  uint16_t columns = 0;
  uint32_t status = 0;
  set_cnv_num(s.area, src, &columns, &status);
  std::mt19937_64 gen(7);
  for (int i = 0; i < kValues; ++i) {
    // Gives -49,999,999 to 49,999,999 in hundredths, that is up to 499,999.99 either way, which
    // fits the six digits and two decimals declared above.
    long long v = static_cast<long long>(gen() % 99999999) - 49999999;
    // The remainder keeps the sign and is at most 999,899: 9998.99 rounds to 9999, while 9999.50
    // would need a fifth position. For example, 12,345,678 becomes 346,878, or 3468.78.
    if (s.area.int_positions == 4) v %= 999900;  // fits four integer positions after rounding
    std::array<uint8_t, 8> p{};
    pd_from_int128(p.data(), 8, v);
    s.stored.push_back(p);
    s.doubles.push_back(v / 100.0);
    std::string display(s.area.mask_len, ' ');
    num_field f;
    f.area = &s.area;
    f.data = p.data();
    f.stored_len = 8;
    f.display = display.data();
    f.display_size = s.area.mask_len;
    // Checking here lets the timed loops ignore the result of each conversion.
    if (!num_itoe(f)) std::abort();  // every value fits its mask
    s.displays.push_back(display);
  }
  return s;
}

void BM_NumericDisplay(benchmark::State& state) {
  Setup s = make_setup(static_cast<int>(state.range(0)), state.range(1) != 0);
  state.SetLabel(kMasks[state.range(0)]);
  char display[64];
  int i = 0;
  for (auto _ : state) {
    num_field f;
    f.area = &s.area;
    f.data = s.stored[i].data();
    f.stored_len = 8;
    f.display = display;
    f.display_size = s.area.mask_len;
    benchmark::DoNotOptimize(num_itoe(f));
    // Marks the buffer as used, so the compiler can't drop the writes to it.
    benchmark::DoNotOptimize(display);
    i = (i + 1) % kValues;
  }
  state.SetItemsProcessed(state.iterations());
}
// Ten runs: each mask with justification 0 and with justification 2.
BENCHMARK(BM_NumericDisplay)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

void BM_NumericInput(benchmark::State& state) {
  Setup s = make_setup(static_cast<int>(state.range(0)), false);
  state.SetLabel(kMasks[state.range(0)]);
  std::array<uint8_t, 8> out{};
  int i = 0;
  for (auto _ : state) {
    // Parses what num_itoe wrote for this mask during setup, so the input has the mask's own
    // signs, separators and literal text.
    std::string& text = s.displays[i];
    num_field f;
    f.area = &s.area;
    f.data = out.data();
    f.stored_len = 8;
    f.display = text.data();
    f.display_size = static_cast<uint16_t>(text.size());
    benchmark::DoNotOptimize(num_etoi(f));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kValues;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumericInput)->DenseRange(0, 4);

// The reference: the same values through snprintf and strtod.
void BM_PrintfAndStrtod(benchmark::State& state) {
  // Only the doubles are used, and mask 0 leaves their range uncut.
  Setup s = make_setup(0, false);
  char text[64];
  int i = 0;
  for (auto _ : state) {
    // Width 13 equals the length of mask 0. Each iteration formats and parses, so its time
    // compares with display and input together.
    std::snprintf(text, sizeof text, "%13.2f", s.doubles[i]);
    benchmark::DoNotOptimize(std::strtod(text, nullptr));
    i = (i + 1) % kValues;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintfAndStrtod);

}  // namespace
