// Pool allocation against the platform heap, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/control_block.h"
#include "core/pool_memory.h"

namespace {

// Times 1000 allocations and their release by a single call for the whole level, so no block
// pointers are kept.
void BM_PoolAllocFreeLevel(benchmark::State& state) {
  using namespace vorn;
  ctl_fill_defaults();
  mm_init();
  const auto size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    // The level given here must be the one freed below. The pool is fetched anew each iteration,
    // so that lookup is timed too.
    Pool* pool = mm_get_pool(" BENCHPOOL ", 2);
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(mm_alloc(pool, size));
    mm_free_level(2);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PoolAllocFreeLevel)->Arg(32)->Arg(512);

void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  // Allocated once outside the timing; free needs every pointer back.
  std::vector<void*> blocks(1000);
  for (auto _ : state) {
    for (auto& b : blocks) benchmark::DoNotOptimize(b = std::malloc(size));
    for (auto* b : blocks) std::free(b);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MallocFree)->Arg(32)->Arg(512);

}  // namespace
