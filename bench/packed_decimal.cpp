// Packed-decimal arithmetic and text conversion on 8- and 16-byte values
// (the argument is the length), with __int128 arithmetic on the same numbers
// as the reference in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "conversions/packed_conversions.h"
#include "conversions/packed_decimal.h"

namespace {

using namespace vorn;

constexpr int kValues = 256;  // operands cycled through, so branches are not all predicted

// Random values of len bytes using about half their digits, so that sums
// and products of two of them fit.
struct Operands {
  int len;
  std::vector<std::array<uint8_t, 16>> packed;
  std::vector<__int128> exact;
  std::vector<std::string> text;
};

Operands make_operands(int len) {
  ctl_fill_defaults();
  Operands ops{len, {}, {}, {}};
  std::mt19937_64 gen(42);
  const int digits = (2 * len - 1) / 2;
  for (int i = 0; i < kValues; ++i) {
    __int128 v = 0;
    std::string s;
    for (int d = 0; d < digits; ++d) {
      const int digit = static_cast<int>(gen() % 10);
      v = v * 10 + digit;
      s += static_cast<char>('0' + digit);
    }
    v += 1;  // never zero, so divisions are real
    if (gen() % 2) v = -v;
    std::array<uint8_t, 16> p{};
    pd_from_int128(p.data(), len, v);
    ops.packed.push_back(p);
    ops.exact.push_back(v);
    // Text with two decimals and a trailing sign, as typed into a field.
    const std::string whole = s.substr(0, s.size() - 2), cents = s.substr(s.size() - 2);
    ops.text.push_back(" " + whole + "." + cents + (v < 0 ? "-" : " "));
  }
  return ops;
}

// Runs op(accumulator, operand, len) on pairs of the operands; the
// accumulator starts from a fresh operand each time.
template <typename Op>
void run_binary(benchmark::State& state, int step, Op op) {
  const Operands ops = make_operands(static_cast<int>(state.range(0)));
  std::array<uint8_t, 16> acc{};
  int i = 0;
  for (auto _ : state) {
    acc = ops.packed[i];
    benchmark::DoNotOptimize(op(acc.data(), ops.packed[(i + step) % kValues].data(), ops.len));
    benchmark::DoNotOptimize(acc);
    i = (i + 1) % kValues;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PackedAdd(benchmark::State& state) {
  run_binary(state, 1, [](uint8_t* a, const uint8_t* b, int len) { return pd_add(a, len, b, len); });
}
BENCHMARK(BM_PackedAdd)->Arg(8)->Arg(16);

void BM_PackedMultiply(benchmark::State& state) {
  run_binary(state, 1, [](uint8_t* a, const uint8_t* b, int len) { return pd_mul(a, len, b, len); });
}
BENCHMARK(BM_PackedMultiply)->Arg(8)->Arg(16);

void BM_PackedDivide(benchmark::State& state) {
  run_binary(state, 7, [](uint8_t* a, const uint8_t* b, int len) { return pd_div(a, len, b, len, nullptr, 0); });
}
BENCHMARK(BM_PackedDivide)->Arg(8)->Arg(16);

void BM_PackedFromText(benchmark::State& state) {
  const Operands ops = make_operands(static_cast<int>(state.range(0)));
  std::array<uint8_t, 16> out{};
  pd_desc desc{out.data(), static_cast<uint8_t>(ops.len), 0, 0};
  int i = 0;
  for (auto _ : state) {
    const std::string& t = ops.text[i];
    benchmark::DoNotOptimize(pd_from_text(t.data(), static_cast<uint16_t>(t.size()), '.', &desc));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kValues;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PackedFromText)->Arg(8)->Arg(16);

// The reference: the same additions, products and quotients in __int128.
void BM_Int128AddMultiplyDivide(benchmark::State& state) {
  const Operands ops = make_operands(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    __int128 a = ops.exact[i], b = ops.exact[(i + 1) % kValues];
    benchmark::DoNotOptimize(a + b);
    benchmark::DoNotOptimize(a * b);
    benchmark::DoNotOptimize(a / ops.exact[(i + 7) % kValues]);
    i = (i + 1) % kValues;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Int128AddMultiplyDivide)->Arg(8)->Arg(16);

}  // namespace
