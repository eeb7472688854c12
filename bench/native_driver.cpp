// Keyed records of 100 bytes on disk: the native driver (through its
// vector, as the file manager calls it) against LMDB, Berkeley DB and
// SQLite doing the same work (the engines and their setups:
// bench_engines.h).
//
// The work, in this order on a fresh file: insert N records in a shuffled
// key order; N keyed reads in another shuffled order; a scan of every record
// in key order; N/2 rewrites of random records (each a read that holds the
// record, then the rewrite); N/2 deletes of random records (the native
// driver holds each record first, as its callers must). Each change is its
// own call or transaction.
//
// The engines do not promise the same durability: the report starts with
// what each one's change has reached when its call returns and what a
// killed process leaves (none forces anything to the disk). The caches of
// SQLite and Berkeley DB are 2 MB each (SQLite's default); LMDB and the
// native driver read through the operating system's page cache.
//
// Each round does the whole work once for every engine, in an order that
// turns by one engine from round to round, each in a fresh work directory
// deleted afterwards. The report gives, per size and phase, each engine's
// CPU time (user and system, of the process, while the phase ran) as the
// median and the fastest of the rounds, and the native driver's ratio to
// every other engine, of the medians and of the fastest, with the load
// average of the machine around each round.
//
// Usage: bench_native_driver [records[,records...] [rounds]]; the defaults
// are VORN_BENCH_RECORDS (else 200,000) and VORN_BENCH_RUNS (else 3), e.g.
// "200000,1000000 3" for both sizes of the published table.
// VORN_BENCH_ENGINES=a,b runs only the engines whose names start with a or
// b, and reports per operation their wall time, CPU time (user and
// system) and minor page faults; VORN_BENCH_TRACE_PHASES=1 writes a line
// "== phase NAME" to standard error as each phase starts, where a system
// call trace can cut the run into phases (bench/syscalls_per_phase.sh).
// For a profile of one phase (VORN_BENCH_PERF_PHASE, its number, 2, the
// scan, unless told): VORN_BENCH_PERF_FD=N writes "enable" to descriptor N
// as the phase starts and "disable" as it ends, which is what
// `perf stat|record --control fd:N -D -1` waits for; under
// `valgrind --tool=callgrind --instr-atstart=no` the phase alone is
// instrumented, so the instructions callgrind counts are the phase's
// (repeatable on a busy machine, where times are not). VORN_BENCH_SCANS=K
// scans K times in a row and reports the fastest (a profile of scans alone
// gets more samples, and a comparison of builds less noise).
// VORN_BENCH_INSERT_SORTED=1 inserts in key order instead of a shuffled one:
// the native driver's records then lie in the data file in key order, and
// its scan against the shuffled insert shows what reading the records out of
// file order costs.
#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_engines.h"

namespace {

using namespace vorn::bench;

constexpr int kPhases = kWorkPhases;
const char* const* const kPhaseNames = kWorkPhaseNames;
using Work = WorkOrders;

// What a phase cost: its wall time, the process's CPU time in user and
// system mode, and the minor page faults it took.
struct PhaseCost {
  double wall = 0, user = 0, system = 0;
  long faults = 0;
  double cpu() const { return user + system; }
};
using PhaseCosts = std::array<PhaseCost, kPhases>;

struct Meter {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  rusage before = usage();

  static rusage usage() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) std::abort();
    return u;
  }
  static double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
  PhaseCost cost() const {
    const rusage now = usage();
    return {seconds_since(start), seconds(now.ru_utime) - seconds(before.ru_utime),
            seconds(now.ru_stime) - seconds(before.ru_stime), now.ru_minflt - before.ru_minflt};
  }
};

bool engine_selected(const EngineInfo& engine) {
  static const std::vector<EngineKind> chosen = engines_chosen();
  return std::find(chosen.begin(), chosen.end(), engine.kind) != chosen.end();
}

void write_line(int fd, const std::string& line) {
  if (::write(fd, line.data(), line.size()) < 0) std::abort();
}

int profiled_phase() {
  static const char* const named = std::getenv("VORN_BENCH_PERF_PHASE");
  static const int profiled = named ? std::atoi(named) : 2;
  return profiled;
}

// The profiler's control descriptor, when the phase profiled is phase.
int perf_control(int phase) {
  static const int fd = bench_setting(0, nullptr, 1, "VORN_BENCH_PERF_FD", -1);
  return phase == profiled_phase() ? fd : -1;
}

// The start of a phase, and the end of the one before (-1 after the last).
void mark_phase(int phase) {
  static int current = -1;
  if (current >= 0 && current == profiled_phase()) CALLGRIND_STOP_INSTRUMENTATION;
  if (current >= 0 && perf_control(current) >= 0) write_line(perf_control(current), "disable\n");
  current = phase;
  if (phase < 0) return;
  if (perf_control(phase) >= 0) write_line(perf_control(phase), "enable\n");
  static const bool marking = std::getenv("VORN_BENCH_TRACE_PHASES") != nullptr;
  if (marking) write_line(2, std::string("== phase ") + kPhaseNames[phase] + "\n");
  if (phase == profiled_phase()) CALLGRIND_START_INSTRUMENTATION;
}

// The whole work on one engine in a fresh directory; exits on a wrong answer.
PhaseCosts run_engine(const EngineInfo& info, const Work& work) {
  WorkDir dir;
  std::unique_ptr<Engine> engine = make_engine(info.kind, dir.path(), true, work.records);
  PhaseCosts costs{};
  auto fail = [&](const char* phase, int n) {
    std::fprintf(stderr, "%s: %s failed at record %d\n", info.name, phase, n);
    std::exit(1);
  };
  auto timed = [&](int phase, const std::vector<int>& order, auto&& operation) {
    mark_phase(phase);
    const Meter meter;
    for (int n : order)
      if (!operation(n)) fail(kPhaseNames[phase], n);
    costs[static_cast<size_t>(phase)] = meter.cost();
  };
  timed(0, work.insert_order, [&](int n) { return engine->insert(n, 'i'); });
  timed(1, work.read_order, [&](int n) { return engine->read(n); });
  mark_phase(2);
  static const int scans = bench_setting(0, nullptr, 1, "VORN_BENCH_SCANS", 1);
  for (int i = 0; i < scans; ++i) {
    const Meter meter;
    const int seen = engine->scan(-1, INT_MAX);
    const PhaseCost c = meter.cost();
    if (i == 0 || c.cpu() < costs[2].cpu()) costs[2] = c;
    if (seen != work.records) fail("scan", seen);
  }
  timed(3, work.rewrite_order, [&](int n) { return engine->rewrite(n, 'r'); });
  timed(4, work.delete_order, [&](int n) { return engine->remove(n); });
  mark_phase(-1);
  return costs;
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Spread {
  double median, low;
};
Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  const double median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  return {median, v.front()};
}

// Every round's costs of each engine, by the engine's place in kEngines.
using Rounds = std::vector<std::array<PhaseCosts, kEngineKinds>>;

template <typename Measure>
Spread spread_of(const Rounds& rounds, int engine, int phase, Measure&& measure) {
  std::vector<double> v;
  for (const auto& round : rounds) v.push_back(measure(round[static_cast<size_t>(engine)][static_cast<size_t>(phase)]));
  return spread_of(v);
}

double cpu_of(const PhaseCost& c) { return c.cpu(); }

void print_durability() {
  std::printf("Engines (what a change has reached when its call returns, what a killed process leaves):\n");
  for (const EngineInfo& e : kEngines)
    if (engine_selected(e)) std::printf("- %s: %s. Durability: %s.\n", e.name, e.setup, e.durability);
}

// Per phase, each engine's CPU time, median (fastest), and the native
// driver's ratios to the others.
void print_tables(const Rounds& rounds, const Work& work) {
  std::vector<int> shown;
  for (int e = 0; e < kEngineKinds; ++e)
    if (engine_selected(kEngines[e])) shown.push_back(e);
  std::printf("\nCPU seconds, median of the rounds (fastest):\n\n| Work |");
  for (int e : shown) std::printf(" %s |", kEngines[e].name);
  std::printf("\n|---|");
  for (size_t i = 0; i < shown.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (int p = 0; p < kPhases; ++p) {
    std::printf("| %s %d |", kPhaseNames[p], work.phase_count(p));
    for (int e : shown) {
      const Spread s = spread_of(rounds, e, p, cpu_of);
      std::printf(" %.3f (%.3f) |", s.median, s.low);
    }
    std::printf("\n");
  }
  std::printf("\nnative / engine, of the medians (of the fastest); below 1 the native driver is faster:\n\n| Work |");
  for (int e : shown)
    if (e != 0) std::printf(" %s |", kEngines[e].name);
  std::printf("\n|---|");
  for (size_t i = 1; i < shown.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (int p = 0; p < kPhases; ++p) {
    const Spread native = spread_of(rounds, 0, p, cpu_of);
    std::printf("| %s |", kPhaseNames[p]);
    for (int e : shown) {
      if (e == 0) continue;
      const Spread s = spread_of(rounds, e, p, cpu_of);
      std::printf(" %.2f (%.2f) |", native.median / s.median, native.low / s.low);
    }
    std::printf("\n");
  }
}

// Per operation, the median of the rounds: wall time, CPU time in user and
// system mode, minor page faults.
void print_per_operation(const Rounds& rounds, const Work& work) {
  std::printf("\nPer operation, median of the rounds:\n\n| Engine | Work | wall us | user us | system us | faults |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (int e = 0; e < kEngineKinds; ++e) {
    if (!engine_selected(kEngines[e])) continue;
    for (int p = 0; p < kPhases; ++p) {
      const double ops = work.phase_count(p);
      const auto per = [&](auto&& measure) { return spread_of(rounds, e, p, measure).median / ops; };
      std::printf("| %s | %s | %.2f | %.2f | %.2f | %.2f |\n", kEngines[e].name, kPhaseNames[p],
                  per([](const PhaseCost& c) { return c.wall; }) * 1e6,
                  per([](const PhaseCost& c) { return c.user; }) * 1e6,
                  per([](const PhaseCost& c) { return c.system; }) * 1e6,
                  per([](const PhaseCost& c) { return static_cast<double>(c.faults); }));
    }
  }
}

// The sizes of the records argument (or VORN_BENCH_RECORDS): a comma list.
std::vector<int> sizes(int argc, char** argv) {
  const char* text = argc > 1 ? argv[1] : std::getenv("VORN_BENCH_RECORDS");
  std::vector<int> out;
  for (const char* at = text; at && *at;) {
    char* end = nullptr;
    const long n = std::strtol(at, &end, 10);
    if (end == at || n <= 0 || n >= 100000000 || (*end && *end != ',')) {
      std::fprintf(stderr, "records: a comma list of counts from 1 to 99,999,999, not %s\n", text);
      std::exit(2);
    }
    out.push_back(static_cast<int>(n));
    at = *end ? end + 1 : end;
  }
  if (out.empty()) out.push_back(200000);
  return out;
}

void run_size(int records, int round_count) {
  Work work(records);
  if (std::getenv("VORN_BENCH_INSERT_SORTED")) std::sort(work.insert_order.begin(), work.insert_order.end());
  Rounds rounds(static_cast<size_t>(round_count));
  std::printf("\n## %d records of %d bytes, %d rounds; load average (1 min) before each engine:\n\n", records,
              kRecordLength, round_count);
  for (int r = 0; r < round_count; ++r) {
    std::printf("round %d:", r + 1);
    for (int i = 0; i < kEngineKinds; ++i) {
      const int e = (i + r) % kEngineKinds;
      if (!engine_selected(kEngines[e])) continue;
      std::printf(" %s %.1f,", kEngines[e].name, load_average());
      std::fflush(stdout);
      rounds[static_cast<size_t>(r)][static_cast<size_t>(e)] = run_engine(kEngines[e], work);
    }
    std::printf(" after %.1f\n", load_average());
  }
  if (engine_selected(kEngines[0])) print_tables(rounds, work);
  if (std::getenv("VORN_BENCH_ENGINES")) print_per_operation(rounds, work);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> records = sizes(argc, argv);
  const int round_count = bench_setting(argc, argv, 2, "VORN_BENCH_RUNS", 3);
  print_durability();
  for (int n : records) run_size(n, round_count);
  return 0;
}
