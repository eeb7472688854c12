// Several processes working on one native file at once: how the total
// throughput grows with the number of processes (1, 2, 4, 8).
//
// The file starts with N records (the native driver's benchmark file,
// native_bench_file.h). Each process opens it itself (its own descriptors,
// its own locks) and does K operations, drawn at random: 60 % keyed reads,
// 20 % rewrites (a read that holds the record, then the rewrite), 10 %
// inserts of keys of its own, 10 % short scans (a start at a random key and
// 20 reads in key order). All processes start together; the time is from
// the start until the last one ends, and the throughput is every process's
// operations over that time. A process that sees a wrong answer counts it
// as an error; the report shows the errors, which must be 0.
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

#include "native_bench_file.h"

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
int work(const std::string& root, int records, int operations, int first_own_key, unsigned seed, unsigned only) {
  NativeBenchFile file(root, NativeBenchFile::Mode::kOpen);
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
    else if (pick < 9) ok = file.write(next_own_key++, 'w');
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
Round run_round(const std::string& root, int records, int operations, int processes, int round, unsigned only) {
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
          work(root, records, operations, first_own_key, static_cast<unsigned>(round * 16 + p), only);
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const unsigned kind = only_kind(args);
  const int records = argument(args, 1, 100000);
  const int operations = argument(args, 2, 20000);
  const int runs = argument(args, 3, 3);
  const int only = argument(args, 4, 0);
  WorkDir dir;
  {
    NativeBenchFile file(dir.path(), NativeBenchFile::Mode::kCreate);
    for (int n : shuffled(1, records))
      if (!file.write(n, 'i')) std::abort();
  }
  if (kind == kMixed)
    std::printf("%d records; %d operations per process (60%% reads, 20%% rewrites, 10%% inserts, 10%% scans of 20); "
                "median of %d runs (fastest-slowest)\n\n",
                records, operations, runs);
  else
    std::printf("%d records; %d operations per process, every one a %s; median of %d runs (fastest-slowest)\n\n",
                records, operations, kKinds[kind], runs);
  std::printf("| Processes | operations | time | operations/s | against 1 process | errors |\n");
  std::printf("|---|---|---|---|---|---|\n");
  double single = 0;
  int round = 0;
  for (int processes : {1, 2, 4, 8}) {
    if (only > 0 && processes != only) continue;
    std::vector<double> seconds;
    int errors = 0;
    for (int r = 0; r < runs; ++r) {
      const Round result = run_round(dir.path(), records, operations, processes, round++, kind);
      seconds.push_back(result.seconds);
      errors += result.errors;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double throughput = processes * static_cast<double>(operations) / median;
    if (single == 0) single = throughput;
    std::printf("| %d | %d | %.2f s (%.2f-%.2f) | %.0f | %.2f | %d |\n", processes, processes * operations, median,
                seconds.front(), seconds.back(), throughput, throughput / single, errors);
    std::fflush(stdout);
  }
  return 0;
}
