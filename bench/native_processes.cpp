// Several processes working on one native file at once, and on one LMDB and
// one Berkeley DB store the same way: how the total throughput grows with
// the number of processes (1, 2, 4, 8), and the native driver's against the
// others'.
//
// The file starts with N records (the benchmark records of
// native_bench_file.h; the engines and their durability: bench_engines.h).
// Berkeley DB runs in its joinable transactional environment (with locking
// and deadlock detection): without an environment it has no locks, and
// processes sharing its file would corrupt it. Each process opens the file
// itself (its own descriptors, its own locks) and does K operations, drawn
// at random: 60 % keyed reads,
// 20 % rewrites (a read that holds the record, then the rewrite), 10 %
// inserts of keys of its own, 10 % short scans (a start at a random key and
// 20 reads in key order). All processes start together; the time is from
// the start until the last one ends, and the throughput is every process's
// operations over that time. A process that sees a wrong answer counts it
// as an error; the report shows the errors, which must be 0. The engines
// take turns at each number of processes; VORN_BENCH_ENGINES=a,b runs only
// those whose names start with a or b. The column "native / engine" is the
// native driver's throughput over the engine's: above 1 it is faster.
//
// Usage: bench_native_processes [--only read|rewrite|insert|scan]
//                               [records [operations [runs [processes]]]];
// the defaults are 100,000 records, 20,000 operations per process and 3 runs
// (the median run is reported with the fastest and slowest), with 1, 2, 4
// and 8 processes, or only the number of processes given (for strace and
// perf of one shape). --only makes every operation of that one kind, to see
// how each kind alone grows with processes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "bench_engines.h"

namespace {

using namespace vorn::bench;

int argument(const std::vector<char*>& args, size_t index, int fallback) {
  const int v = args.size() > index ? std::atoi(args[index]) : 0;
  return v > 0 ? v : fallback;
}

// The kinds of operation, by the tenths of the mix they take: pick (0-9)
// below 6 reads, below 8 rewrites, below 9 inserts, else scans.
constexpr unsigned kMixed = 10;  // the mix itself (no --only)
constexpr unsigned kPickOf[] = {0, 6, 8, 9};  // read, rewrite, insert, scan
constexpr const char* kKinds[] = {"read", "rewrite", "insert", "scan"};

// The operations of one process; the number of wrong answers.
int work(EngineKind engine, const std::string& root, int records, int operations, int first_own_key, unsigned seed,
         unsigned only) {
  const std::unique_ptr<Engine> store = make_engine(engine, root, false, records);
  Engine& file = *store;
  std::mt19937 rng(seed);
  int errors = 0;
  int next_own_key = first_own_key;
  for (int i = 0; i < operations; ++i) {
    const int n = static_cast<int>(rng() % static_cast<unsigned>(records));
    const unsigned drawn = rng() % 10;
    const unsigned pick = only == kMixed ? drawn : kPickOf[only];
    bool ok;
    if (pick < 6) ok = file.read(n);
    else if (pick < 8) ok = file.rewrite(n, static_cast<uint8_t>('a' + drawn));
    else if (pick < 9) ok = file.insert(next_own_key++, 'w');
    else ok = file.scan(n, 20) == 20 || n > records - 20;
    if (!ok) ++errors;
  }
  return errors;
}

struct Round {
  double seconds;
  int errors;
};

// One round with the given number of processes.
Round run_round(EngineKind engine, const std::string& root, int records, int operations, int processes, int round,
                unsigned only) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) std::abort();
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      // Keys of its own for the inserts, above every preloaded key.
      const int first_own_key = 10000000 + round * 1000000 + p * 100000;
      char c = 'r';
      if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(255);
      const int errors =
          work(engine, root, records, operations, first_own_key, static_cast<unsigned>(round * 16 + p), only);
      _exit(std::min(errors, 254));
    }
    children.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);
  for (int p = 0; p < processes; ++p) {
    char c;
    if (read(ready[0], &c, 1) != 1) std::abort();
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string signal(static_cast<size_t>(processes), 'g');
  if (write(go[1], signal.data(), signal.size()) != static_cast<ssize_t>(signal.size())) std::abort();
  int errors = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    errors += WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }
  const double seconds = seconds_since(start);
  close(ready[0]);
  close(go[1]);
  return {seconds, errors};
}

// The kind --only names (kMixed without it); exits on a kind it does not know.
unsigned only_kind(std::vector<char*>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (std::strcmp(args[i], "--only") != 0) continue;
    const std::string kind = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    for (unsigned k = 0; k < std::size(kKinds); ++k)
      if (kind == kKinds[k]) return k;
    std::fprintf(stderr, "--only: read, rewrite, insert or scan, not %s\n", kind.c_str());
    std::exit(2);
  }
  return kMixed;
}

// One engine's runs at one number of processes.
struct Row {
  std::vector<double> seconds;
  int errors = 0;
  double throughput = 0;  // of the median run
};

// The engines measured: VORN_BENCH_ENGINES's that several processes can
// share, else native, LMDB and Berkeley DB (fair).
std::vector<EngineKind> engines() {
  if (!std::getenv("VORN_BENCH_ENGINES")) return {EngineKind::native, EngineKind::lmdb, EngineKind::berkeley_fair};
  std::vector<EngineKind> out = engines_chosen();
  std::erase_if(out, [](EngineKind e) { return e == EngineKind::berkeley_bare || e == EngineKind::berkeley_today; });
  if (out.empty()) {
    std::fprintf(stderr, "VORN_BENCH_ENGINES: no engine named there can be shared by several processes\n");
    std::exit(2);
  }
  return out;
}

// A fresh store of engine with records records, in its own directory.
std::unique_ptr<WorkDir> preloaded(EngineKind engine, int records) {
  auto dir = std::make_unique<WorkDir>();
  const std::unique_ptr<Engine> store = make_engine(engine, dir->path(), true, records);
  for (int n : shuffled(1, records))
    if (!store->insert(n, 'i')) engine_failed(engine_info(engine).name, "preload", "an insert was refused");
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const unsigned kind = only_kind(args);
  const int records = argument(args, 1, 100000);
  const int operations = argument(args, 2, 20000);
  const int runs = argument(args, 3, 3);
  const int only = argument(args, 4, 0);
  const std::vector<EngineKind> measured = engines();
  std::vector<std::unique_ptr<WorkDir>> dirs;
  for (EngineKind e : measured) dirs.push_back(preloaded(e, records));
  for (EngineKind e : measured)
    std::printf("- %s: %s. Durability: %s.\n", engine_info(e).name, engine_info(e).setup, engine_info(e).durability);
  if (kind == kMixed)
    std::printf("\n%d records; %d operations per process (60%% reads, 20%% rewrites, 10%% inserts, 10%% scans of 20); "
                "median of %d runs (fastest-slowest)\n\n",
                records, operations, runs);
  else
    std::printf("\n%d records; %d operations per process, every one a %s; median of %d runs (fastest-slowest)\n\n",
                records, operations, kKinds[kind], runs);
  std::printf("| Processes | engine | operations | time | operations/s | against 1 process | native / engine (throughput) | errors |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  std::vector<double> single(measured.size(), 0);
  int round = 0;
  for (int processes : {1, 2, 4, 8}) {
    if (only > 0 && processes != only) continue;
    std::vector<Row> rows(measured.size());
    for (size_t i = 0; i < measured.size(); ++i) {
      // The engines take turns, starting one further at each count.
      const size_t e = (i + static_cast<size_t>(processes)) % measured.size();
      for (int r = 0; r < runs; ++r) {
        const Round result = run_round(measured[e], dirs[e]->path(), records, operations, processes, round++, kind);
        rows[e].seconds.push_back(result.seconds);
        rows[e].errors += result.errors;
      }
      std::sort(rows[e].seconds.begin(), rows[e].seconds.end());
      rows[e].throughput = processes * static_cast<double>(operations) / rows[e].seconds[rows[e].seconds.size() / 2];
      if (single[e] == 0) single[e] = rows[e].throughput;
    }
    const double native = measured[0] == EngineKind::native ? rows[0].throughput : 0;
    for (size_t e = 0; e < measured.size(); ++e) {
      const Row& row = rows[e];
      std::printf("| %d | %s | %d | %.2f s (%.2f-%.2f) | %.0f | %.2f | ", processes, engine_info(measured[e]).name,
                  processes * operations, row.seconds[row.seconds.size() / 2], row.seconds.front(), row.seconds.back(),
                  row.throughput, row.throughput / single[e]);
      if (native > 0) std::printf("%.2f | %d |\n", native / row.throughput, row.errors);
      else std::printf("- | %d |\n", row.errors);
    }
    std::fflush(stdout);
  }
  return 0;
}
