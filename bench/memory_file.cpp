// Keyed insert, read and delete of 100,000 records, a scan in key order and
// the teardown of the whole structure: a memory file against std::map and
// absl::btree_map, in the same run. The memory file runs with the size hint
// of its records (500 entries per index block, the most) and with none
// (blocks that grow with the index, from 25 entries to 500). Each phase is
// timed apart: an insert does not include the teardown of what it filled.
//
// After the runs the program prints every phase's CPU-time median and the
// memory file's ratio to each peer (below 1: the memory file is faster).
// It runs 5 repetitions unless --benchmark_repetitions says otherwise;
// VORN_BENCH_RECORDS sets the number of records, so that a smoke run
// (VORN_BENCH_RECORDS=1000 ... --benchmark_repetitions=1) takes a moment.
// Built without libabsl-dev, the absl::btree_map column says it is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifdef VORN_BENCH_HAVE_ABSL
#include <absl/container/btree_map.h>
#endif

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/pool_memory.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"

namespace {

using namespace vorn;

constexpr uint16_t kRecordLength = 32;
using Record = std::array<uint8_t, kRecordLength>;

int record_count = 100000;

// Keys in a fixed shuffled order, so every run does the same work.
std::vector<uint32_t> keys;

void make_keys() {
  keys.resize(record_count);
  for (int i = 0; i < record_count; ++i) keys[i] = static_cast<uint32_t>(i) * 7919u;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
}

// ---- the memory file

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
  uint8_t key[4] = {};

  explicit BenchFile(uint32_t size_hint) {
    std::memset(lfn, ' ', sizeof lfn);
    std::memcpy(lfn + 8, "BNCBENCHMRK", 11);
    physical.key_section.keys = &shape;
    physical.key_section.key_parts = &parts;
    physical.key_section.key_count = 1;
    physical.record_length = kRecordLength;
    physical.kind = kStorageMemory;
    physical.key_section.key_table_size = 1;
    physical.key_section.key_table = key_table;
    physical.level = 2;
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
    owner.embedded.key = key;
    owner.embedded.key_length = sizeof key;
    stream.owner = &owner;
    stream.file = &logical;
    ut_add_to_lst(&stream, &stream.lfb_link, &logical.streams);
    mm_attach(&owner.embedded, &stream);
    mm_create(&owner.embedded, &stream);
  }
  ~BenchFile() {
    mm_detach(&owner.embedded, &stream);
    mm_free_level(2);  // the data pool, and the page pool and file block with it
  }
  arb* access() { return &owner.embedded; }
};

void start_engine() {
  static const bool started = [] {
    ctl_fill_defaults();
    core_hooks.mm_fill_vector = mm_fill_vector;
    mm_init();
    return true;
  }();
  (void)started;
}

// Writes every key, in the shuffled order.
std::unique_ptr<BenchFile> filled_file(uint32_t size_hint) {
  start_engine();
  auto file = std::make_unique<BenchFile>(size_hint);
  arb* a = file->access();
  for (uint32_t k : keys) {
    put_u32(file->buffer, 0, k);
    a->mode = 0;
    mm_write(a, &file->stream);
  }
  return file;
}

// The memory file with the size hint of its records, or with none.
uint32_t size_hint(bool hint) { return hint ? static_cast<uint32_t>(record_count) : 0; }

void memory_file_insert(benchmark::State& state, bool hint) {
  for (auto _ : state) {
    auto file = filled_file(size_hint(hint));
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
}

void memory_file_read(benchmark::State& state, bool hint) {
  auto file = filled_file(size_hint(hint));
  arb* a = file->access();
  for (auto _ : state) {
    for (uint32_t k : keys) {
      put_u32(file->key, 0, k);
      a->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer;
      benchmark::DoNotOptimize(mm_read(a, &file->stream));
    }
  }
}

// Every record read by its key with a hold and deleted, in the order the
// keys were written.
void memory_file_delete(benchmark::State& state, bool hint) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = filled_file(size_hint(hint));
    arb* a = file->access();
    state.ResumeTiming();
    for (uint32_t k : keys) {
      put_u32(file->key, 0, k);
      a->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer | arb_mode::kHold;
      mm_read(a, &file->stream);
      a->mode = 0;
      mm_del(a, &file->stream);
    }
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
}

// Every record read in key order: a start at the first, then read-next.
void memory_file_scan(benchmark::State& state, bool hint) {
  auto file = filled_file(size_hint(hint));
  arb* a = file->access();
  for (auto _ : state) {
    a->mode = arb_mode::kFirst;
    mm_start(a, &file->stream);
    a->mode = 0;
    int read = 0;
    while (mm_rdnxt(a, &file->stream)) ++read;
    if (read != record_count) state.SkipWithError("the scan missed records");
  }
}

void memory_file_teardown(benchmark::State& state, bool hint) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = filled_file(size_hint(hint));
    state.ResumeTiming();
    file.reset();
  }
}

// ---- the maps, each as a program would use it

template <class Map>
std::unique_ptr<Map> filled_map() {
  auto m = std::make_unique<Map>();
  Record record{};
  for (uint32_t k : keys) {
    put_u32(record.data(), 0, k);
    m->emplace(k, record);
  }
  return m;
}

template <class Map>
void map_insert(benchmark::State& state) {
  for (auto _ : state) {
    auto m = filled_map<Map>();
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

template <class Map>
void map_read(benchmark::State& state) {
  auto m = filled_map<Map>();
  Record out{};
  for (auto _ : state) {
    for (uint32_t k : keys) {
      out = m->find(k)->second;
      benchmark::DoNotOptimize(out);
    }
  }
}

// A find, as the memory file's read with a hold, and an erase of what it found.
template <class Map>
void map_delete(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = filled_map<Map>();
    state.ResumeTiming();
    for (uint32_t k : keys) m->erase(m->find(k));
    benchmark::DoNotOptimize(m->size());
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

template <class Map>
void map_scan(benchmark::State& state) {
  auto m = filled_map<Map>();
  Record out{};
  for (auto _ : state) {
    for (const auto& [k, record] : *m) {
      out = record;
      benchmark::DoNotOptimize(out);
    }
  }
}

template <class Map>
void map_teardown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = filled_map<Map>();
    state.ResumeTiming();
    m.reset();
  }
}

// ---- the table of runs and the ratios

using StdMap = std::map<uint32_t, Record>;
#ifdef VORN_BENCH_HAVE_ABSL
using AbslMap = absl::btree_map<uint32_t, Record>;
#endif

using MapFunction = void (*)(benchmark::State&);

struct Phase {
  const char* name;
  void (*memory_file)(benchmark::State&, bool hint);
  MapFunction std_map;
  MapFunction absl_map;  // null without libabsl-dev
};

const Phase kPhases[] = {
#ifdef VORN_BENCH_HAVE_ABSL
#define VORN_ABSL(f) f<AbslMap>
#else
#define VORN_ABSL(f) nullptr
#endif
    {"insert", memory_file_insert, map_insert<StdMap>, VORN_ABSL(map_insert)},
    {"read", memory_file_read, map_read<StdMap>, VORN_ABSL(map_read)},
    {"delete", memory_file_delete, map_delete<StdMap>, VORN_ABSL(map_delete)},
    {"scan", memory_file_scan, map_scan<StdMap>, VORN_ABSL(map_scan)},
    {"teardown", memory_file_teardown, map_teardown<StdMap>, VORN_ABSL(map_teardown)},
#undef VORN_ABSL
};

// The structures, in the order of the table's columns.
enum Engine { kHint, kNoHint, kStdMap, kAbslMap, kEngines };
const char* const kEngineNames[kEngines] = {"memfile_hint", "memfile_nohint", "std_map", "absl_btree_map"};

std::string run_name(const Phase& phase, Engine engine) {
  return std::string(phase.name) + "/" + kEngineNames[engine];
}

// A teardown takes a tenth of the filling before it, which is not timed:
// left to Google Benchmark, it would run the filling for seconds.
constexpr int kTeardownIterations = 10;

void register_runs() {
  for (const Phase& phase : kPhases) {
    auto add = [&](Engine engine, auto function, auto... hint) {
      auto* b = benchmark::RegisterBenchmark(run_name(phase, engine).c_str(), function, hint...);
      b->Unit(benchmark::kMillisecond);
      if (std::string_view(phase.name) == "teardown") b->Iterations(kTeardownIterations);
    };
    add(kHint, phase.memory_file, true);
    add(kNoHint, phase.memory_file, false);
    add(kStdMap, phase.std_map);
    if (phase.absl_map) add(kAbslMap, phase.absl_map);
  }
}

// The console's report, with the CPU time of every run kept by name: the
// repetitions' median where there are repetitions, else the run itself.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) continue;
      const std::string& name = run.run_name.function_name;
      if (median || !cpu_ms_.count(name)) cpu_ms_[name] = run.GetAdjustedCPUTime();
    }
  }
  // CPU time in ms, or a negative number when the run is not there.
  double cpu_ms(const std::string& name) const {
    const auto found = cpu_ms_.find(name);
    return found == cpu_ms_.end() ? -1 : found->second;
  }

 private:
  std::map<std::string, double> cpu_ms_;
};

void print_cell(double value) {
  if (value < 0) std::printf(" %10s", "-");
  else std::printf(" %10.2f", value);
}

void print_ratios(const MedianKeeper& keeper) {
#ifndef VORN_BENCH_HAVE_ABSL
  std::printf("absl::btree_map: missing (built without libabsl-dev), its columns are left out\n");
#endif
  std::printf("\nCPU-time medians (ms) of %d records and the memory file's ratios (below 1: the memory file is faster)\n",
              record_count);
  std::printf("%-9s %10s %10s %10s %10s %10s %10s %10s %10s\n", "phase", "hint", "no hint", "std::map", "absl",
              "hint/std", "nohint/std", "hint/absl", "nohint/abs");
  for (const Phase& phase : kPhases) {
    double ms[kEngines];
    for (int e = 0; e < kEngines; ++e) ms[e] = keeper.cpu_ms(run_name(phase, static_cast<Engine>(e)));
    auto ratio = [&](Engine a, Engine b) { return ms[a] > 0 && ms[b] > 0 ? ms[a] / ms[b] : -1.0; };
    std::printf("%-9s", phase.name);
    for (double t : ms) print_cell(t);
    for (Engine peer : {kStdMap, kAbslMap})
      for (Engine mine : {kHint, kNoHint}) print_cell(ratio(mine, peer));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = std::getenv("VORN_BENCH_RECORDS")) record_count = std::max(1, std::atoi(text));
  make_keys();
  // Medians of 5 repetitions unless the command line asks otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  const bool repetitions_given = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::string_view(a).starts_with("--benchmark_repetitions");
  });
  if (!repetitions_given) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  register_runs();
  MedianKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  benchmark::Shutdown();
  print_ratios(keeper);
  return 0;
}
