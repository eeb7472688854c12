// The cost of starting vorn, measured from outside as a user meets it,
// beside the start of `sqlite3 :memory: .quit`:
//
//   vorn -u        the engine starts (control block, system files, user
//                  check, runtime) and prints its usage
//   first screen   vorn on a freshly seeded data root with the headless
//                  terminal and an empty key file: it starts, shows its
//                  first menu, finds the input used up and ends (74)
//   sqlite3        sqlite3 :memory: .quit
//
// Each run is a child process; its CPU time (user and system), peak
// resident size and minor page faults come from wait4. The cases take
// turns in every round so that all of them meet the same load. Printed:
// the median and the fastest CPU time of each, its median peak size and
// faults, and vorn's ratios to sqlite3 of both CPU figures and of the size.
//
// Usage: bench_startup [runs [vorn program]]   (default 20 runs of the vorn
// built beside it; the ratios of one run count, the times themselves follow
// the machine's load, printed too)
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double cpu_ms = 0;
  double rss_mb = 0;
  long faults = 0;
};

struct Case {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  int expected_status = 0;
  std::vector<Sample> samples;
};

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Runs argv with env (its output to /dev/null); the child's resources, or
// exits the benchmark when it cannot start or ends otherwise than expected.
Sample run_once(Case& c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = c_strings(c.argv);
  std::vector<char*> env = c_strings(c.env);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != c.expected_status) {
    std::fprintf(stderr, "bench_startup: %s ended with status %d, not %d\n", c.name.c_str(),
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.expected_status);
    std::exit(2);
  }
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return Sample{ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss / 1024.0, usage.ru_minflt};
}

template <typename Get>
double median_of(const std::vector<Sample>& samples, Get get) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(get(s));
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double fastest(const std::vector<Sample>& samples) {
  double best = samples.front().cpu_ms;
  for (const Sample& s : samples) best = std::min(best, s.cpu_ms);
  return best;
}

// A data root seeded by vornseed and an empty key file, in a fresh
// directory that the benchmark removes at its end.
std::string prepare_root() {
  char pattern[] = "/tmp/vorn-startup-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("bench_startup: mkdtemp");
    std::exit(2);
  }
  const std::string dir = pattern;
  const std::string seed = std::string(VORNSEED_BINARY) + " " + dir + "/root >/dev/null 2>&1";
  if (std::system(seed.c_str()) != 0) {
    std::fprintf(stderr, "bench_startup: %s failed\n", seed.c_str());
    std::exit(2);
  }
  std::ofstream(dir + "/keys").flush();
  return dir;
}

std::vector<std::string> vorn_env(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + dir, "VORN_INI=" + dir + "/vorn.ini",
          "VORNPATH=" + dir + "/root", "VORN_TERMINAL=headless", "TERM=vorn-test", "VORN_KEY_FILE=" + dir + "/keys"};
}

void print_case(const Case& c) {
  std::printf("%-14s CPU median %7.2f ms  fastest %7.2f ms  peak RSS %5.1f MB  minor faults %5.0f\n", c.name.c_str(),
              median_of(c.samples, [](const Sample& s) { return s.cpu_ms; }), fastest(c.samples),
              median_of(c.samples, [](const Sample& s) { return s.rss_mb; }),
              median_of(c.samples, [](const Sample& s) { return static_cast<double>(s.faults); }));
}

void print_ratio(const Case& c, const Case& peer) {
  auto cpu = [](const Sample& s) { return s.cpu_ms; };
  auto rss = [](const Sample& s) { return s.rss_mb; };
  std::printf("%-14s / %s: CPU median %.2f, fastest %.2f, peak RSS %.2f\n", c.name.c_str(), peer.name.c_str(),
              median_of(c.samples, cpu) / median_of(peer.samples, cpu), fastest(c.samples) / fastest(peer.samples),
              median_of(c.samples, rss) / median_of(peer.samples, rss));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string vorn = argc > 2 ? argv[2] : VORN_BINARY;
  const std::string dir = prepare_root();
  const std::vector<std::string> env = vorn_env(dir);
  std::vector<Case> cases = {
      {"vorn -u", {vorn, "-u"}, env, 1, {}},
      {"first screen", {vorn}, env, 74, {}},
      {"sqlite3", {"sqlite3", ":memory:", ".quit"}, env, 0, {}},
  };
  const std::string load_before = load_average();
  for (int round = 0; round < runs; ++round)
    for (Case& c : cases) c.samples.push_back(run_once(c));
  std::printf("%d runs of each, in turn; load average before %s, after %s\n", runs, load_before.c_str(),
              load_average().c_str());
  for (const Case& c : cases) print_case(c);
  print_ratio(cases[0], cases[2]);
  print_ratio(cases[1], cases[2]);
  std::filesystem::remove_all(dir);
  return 0;
}
