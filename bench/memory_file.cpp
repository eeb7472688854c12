// Keyed insert, read and delete of 100,000 records and a scan in key order:
// a memory file against std::map, in the same run. The memory file runs with
// the size hint of its records (500 entries per index block, the most) and
// with none (blocks that grow with the index, from 25 entries to 500).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/pool_memory.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"

namespace {

using namespace vorn;

constexpr int kRecords = 100000;
constexpr uint16_t kRecordLength = 32;

// Keys in a fixed shuffled order, so every run does the same work.
const std::vector<uint32_t>& keys() {
  static const std::vector<uint32_t> k = [] {
    std::vector<uint32_t> v(kRecords);
    for (int i = 0; i < kRecords; ++i) v[i] = static_cast<uint32_t>(i) * 7919u;
    std::shuffle(v.begin(), v.end(), std::mt19937(42));
    return v;
  }();
  return k;
}

// One keyed memory file (u32 key at offset 0) with an access block and its
// stream, wired as the file manager wires them.
struct BenchFile {
  CompareSegment part{0, 4, 3, '+'};
  kdb shape{0, '+', 4, 0, 1, nullptr};
  KeyPartList parts{&part, 1};
  uint8_t key_table[1] = {0};
  uint8_t lfn[40];
  pfb physical;
  lfb logical;
  sarb owner;
  STRM stream;
  uint8_t buffer[kRecordLength] = {};

  BenchFile(uint32_t level, uint32_t size_hint) {
    std::memset(lfn, ' ', sizeof lfn);
    std::memcpy(lfn + 8, "BNCBENCHMRK", 11);
    physical.key_section.keys = &shape;
    physical.key_section.key_parts = &parts;
    physical.key_section.key_count = 1;
    physical.record_length = kRecordLength;
    physical.kind = kStorageMemory;
    physical.key_section.key_table_size = 1;
    physical.key_section.key_table = key_table;
    physical.level = level;
    logical.physical = &physical;
    logical.lfn = lfn;
    logical.size_hint = size_hint;
    logical.options = kOptionOpenAfterCreate;
    mm_alloc_fi(&logical, nullptr, nullptr, nullptr, nullptr);
    mm_bind(&logical, nullptr, nullptr);
    owner.access = &owner.embedded;
    owner.current = &stream;
    owner.embedded.owner = &owner;
    owner.embedded.record = buffer;
    owner.embedded.buffer_size = kRecordLength;
    stream.owner = &owner;
    stream.file = &logical;
    ut_add_to_lst(&stream, &stream.lfb_link, &logical.streams);
    mm_attach(&owner.embedded, &stream);
    mm_create(&owner.embedded, &stream);
  }
  ~BenchFile() { mm_detach(&owner.embedded, &stream); }
  arb* access() { return &owner.embedded; }
};

// Writes every key, in the shuffled order.
void fill(BenchFile& file) {
  arb* a = file.access();
  for (uint32_t k : keys()) {
    put_u32(file.buffer, 0, k);
    a->mode = 0;
    mm_write(a, &file.stream);
  }
}

using StdMap = std::map<uint32_t, std::array<uint8_t, kRecordLength>>;

void fill(StdMap& m) {
  std::array<uint8_t, kRecordLength> rec{};
  for (uint32_t k : keys()) {
    put_u32(rec.data(), 0, k);
    m.emplace(k, rec);
  }
}

void start_engine() {
  ctl_fill_defaults();
  core_hooks.mm_fill_vector = mm_fill_vector;
  mm_init();
}

void BM_MemoryFileInsert(benchmark::State& state) {
  start_engine();
  for (auto _ : state) {
    auto file = std::make_unique<BenchFile>(2, static_cast<uint32_t>(state.range(0)));
    fill(*file);
    file.reset();
    mm_free_level(2);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MemoryFileInsert)->Arg(kRecords)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StdMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    StdMap m;
    fill(m);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StdMapInsert)->Unit(benchmark::kMillisecond);

void BM_MemoryFileKeyedRead(benchmark::State& state) {
  start_engine();
  BenchFile file(2, static_cast<uint32_t>(state.range(0)));
  fill(file);
  arb* a = file.access();
  uint8_t key[4];
  a->key = key;
  a->key_length = 4;
  for (auto _ : state) {
    for (uint32_t k : keys()) {
      put_u32(key, 0, k);
      a->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer;
      benchmark::DoNotOptimize(mm_read(a, &file.stream));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MemoryFileKeyedRead)->Arg(kRecords)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StdMapKeyedRead(benchmark::State& state) {
  StdMap m;
  fill(m);
  std::array<uint8_t, kRecordLength> out{};
  for (auto _ : state) {
    for (uint32_t k : keys()) {
      auto it = m.find(k);
      out = it->second;
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StdMapKeyedRead)->Unit(benchmark::kMillisecond);

// Every record read by its key with a hold and deleted, in the order the
// keys were written (the filling is not timed).
void BM_MemoryFileDelete(benchmark::State& state) {
  start_engine();
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<BenchFile>(2, static_cast<uint32_t>(state.range(0)));
    fill(*file);
    arb* a = file->access();
    uint8_t key[4];
    a->key = key;
    a->key_length = 4;
    state.ResumeTiming();
    for (uint32_t k : keys()) {
      put_u32(key, 0, k);
      a->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer | arb_mode::kHold;
      mm_read(a, &file->stream);
      a->mode = 0;
      mm_del(a, &file->stream);
    }
    state.PauseTiming();
    file.reset();
    mm_free_level(2);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MemoryFileDelete)->Arg(kRecords)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StdMapDelete(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    StdMap m;
    fill(m);
    state.ResumeTiming();
    for (uint32_t k : keys()) m.erase(m.find(k));
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StdMapDelete)->Unit(benchmark::kMillisecond);

// Every record read in key order: a start at the first, then read-next.
void BM_MemoryFileScan(benchmark::State& state) {
  start_engine();
  BenchFile file(2, static_cast<uint32_t>(state.range(0)));
  fill(file);
  arb* a = file.access();
  for (auto _ : state) {
    a->mode = arb_mode::kFirst;
    mm_start(a, &file.stream);
    a->mode = 0;
    int read = 0;
    while (mm_rdnxt(a, &file.stream)) ++read;
    if (read != kRecords) state.SkipWithError("the scan missed records");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MemoryFileScan)->Arg(kRecords)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StdMapScan(benchmark::State& state) {
  StdMap m;
  fill(m);
  std::array<uint8_t, kRecordLength> out{};
  for (auto _ : state) {
    for (const auto& [k, record] : m) {
      out = record;
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StdMapScan)->Unit(benchmark::kMillisecond);

}  // namespace
