// Keyed records of 100 bytes on disk: the native driver (through its
// vector, as the file manager calls it) against SQLite and Berkeley DB doing
// the same work, each engine in two setups.
//
// The work, in this order on a fresh file: insert N records in a shuffled
// key order; N keyed reads in another shuffled order; a scan of every record
// in key order; N/2 rewrites of random records (each a read that holds the
// record, then the rewrite); N/2 deletes of random records (the native
// driver holds each record first, as its callers must).
//
// Durability is the same everywhere: each operation's change has reached the
// operating system (its page cache) when the call returns, and nothing is
// forced to the disk. The native driver writes through at every call.
// SQLite runs with journal_mode=OFF and synchronous=OFF, one implicit
// transaction per statement. Berkeley DB runs a B-tree in a transactional
// environment, one auto-committed transaction per operation, its log written
// but not flushed (DB_TXN_WRITE_NOSYNC). The caches of SQLite and Berkeley
// DB are 2 MB each (SQLite's default).
//
// The two setups of the other engines:
//   fair   SQLite's table is declared WITHOUT ROWID (the records live in the
//          key's B-tree, as in a keyed file); Berkeley DB's environment has
//          its regions in files and its lock subsystem on (DB_INIT_LOCK), so
//          that another process could join it, as every native file can be
//          shared between running copies.
//   today  the setup of the first measurement: a rowid table with the key as
//          a separate primary-key index, and a private environment without
//          locking (DB_PRIVATE), which no other process can join.
// The native driver has one setup.
//
// Each run does the whole work once for every engine and setup, in an order
// that turns by one engine from run to run, each in a fresh work directory
// deleted afterwards. The report gives, per phase, the median time of the
// runs with the fastest and slowest, the ratios of the medians, and the
// load average of the machine around each run.
//
// Usage: bench_native_driver [records [runs]]; the defaults are
// VORN_BENCH_RECORDS (else 200,000) and VORN_BENCH_RUNS (else 3).
// VORN_BENCH_ENGINES=text runs only the engines whose name starts with text
// and reports their times alone; VORN_BENCH_TRACE_PHASES=1 writes a line
// "== phase NAME" to standard error as each phase starts, where a system
// call trace can cut the run into phases (bench/syscalls_per_phase.sh).
// For a profile of one phase: VORN_BENCH_PERF_FD=N writes "enable" to
// descriptor N as the phase named by VORN_BENCH_PERF_PHASE (its number, 2,
// the scan, unless told) starts and "disable" as it ends, which is what
// `perf stat|record --control fd:N -D -1` waits for; VORN_BENCH_SCANS=K
// scans K times in a row and reports the fastest (a profile of scans alone
// gets more samples, and a comparison of builds less noise).
// VORN_BENCH_INSERT_SORTED=1 inserts in key order instead of a shuffled one:
// the native driver's records then lie in the data file in key order, and
// its scan against the shuffled insert shows what reading the records out of
// file order costs.
#include <db.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native_bench_file.h"

namespace {

using namespace vorn::bench;
using vorn::get_u32;

constexpr int kPhases = kWorkPhases;
const char* const* const kPhaseNames = kWorkPhaseNames;
using Work = WorkOrders;

class Engine {
 public:
  virtual ~Engine() = default;
  virtual bool insert(int n) = 0;
  virtual bool read(int n) = 0;  // the record is n's
  virtual int scan() = 0;        // records seen
  virtual bool rewrite(int n) = 0;
  virtual bool remove(int n) = 0;
};

class NativeEngine : public Engine {
 public:
  explicit NativeEngine(const std::string& dir) : file_(dir, NativeBenchFile::Mode::kCreate) {}
  bool insert(int n) override { return file_.write(n, 'i'); }
  bool read(int n) override { return file_.read(n); }
  int scan() override { return file_.scan(-1, 1 << 30); }
  bool rewrite(int n) override { return file_.rewrite(n, 'r'); }
  bool remove(int n) override { return file_.remove(n); }

 private:
  NativeBenchFile file_;
};

class SqliteEngine : public Engine {
 public:
  SqliteEngine(const std::string& dir, bool fair) {
    sqlite3_open((dir + "/bench.sqlite").c_str(), &db_);
    sqlite3_exec(db_, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db_,
                 fair ? "CREATE TABLE records(k BLOB PRIMARY KEY, r BLOB) WITHOUT ROWID"
                      : "CREATE TABLE records(k BLOB PRIMARY KEY, r BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO records VALUES(?, ?)", -1, &insert_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT r FROM records WHERE k = ?", -1, &select_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT r FROM records ORDER BY k", -1, &scan_, nullptr);
    sqlite3_prepare_v2(db_, "UPDATE records SET r = ? WHERE k = ?", -1, &update_, nullptr);
    sqlite3_prepare_v2(db_, "DELETE FROM records WHERE k = ?", -1, &delete_, nullptr);
  }
  ~SqliteEngine() override {
    for (sqlite3_stmt* s : {insert_, select_, scan_, update_, delete_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  bool insert(int n) override {
    make_record(n, record_, 'i');
    sqlite3_bind_blob(insert_, 1, record_, kKeyLength, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 2, record_, kRecordLength, SQLITE_STATIC);
    return step_done(insert_);
  }
  bool read(int n) override {
    key(n);
    sqlite3_bind_blob(select_, 1, key_, kKeyLength, SQLITE_STATIC);
    const bool ok = sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_bytes(select_, 0) == kRecordLength;
    if (ok) std::memcpy(record_, sqlite3_column_blob(select_, 0), kRecordLength);
    sqlite3_reset(select_);
    return ok && get_u32(record_, kKeyLength) == static_cast<uint32_t>(n);
  }
  int scan() override {
    int seen = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      std::memcpy(record_, sqlite3_column_blob(scan_, 0), kRecordLength);
      ++seen;
    }
    sqlite3_reset(scan_);
    return seen;
  }
  bool rewrite(int n) override {
    if (!read(n)) return false;
    make_record(n, record_, 'r');
    sqlite3_bind_blob(update_, 1, record_, kRecordLength, SQLITE_STATIC);
    sqlite3_bind_blob(update_, 2, record_, kKeyLength, SQLITE_STATIC);
    return step_done(update_) && sqlite3_changes(db_) == 1;
  }
  bool remove(int n) override {
    key(n);
    sqlite3_bind_blob(delete_, 1, key_, kKeyLength, SQLITE_STATIC);
    return step_done(delete_) && sqlite3_changes(db_) == 1;
  }

 private:
  void key(int n) { key_text(n, key_); }
  static bool step_done(sqlite3_stmt* s) {
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr, *select_ = nullptr, *scan_ = nullptr, *update_ = nullptr, *delete_ = nullptr;
  uint8_t record_[kRecordLength] = {};
  char key_[kKeyLength + 1] = {};
};

class BerkeleyEngine : public Engine {
 public:
  BerkeleyEngine(const std::string& dir, bool fair) {
    db_env_create(&env_, 0);
    env_->set_cachesize(env_, 0, 2 * 1024 * 1024, 1);
    env_->set_flags(env_, DB_TXN_WRITE_NOSYNC, 1);
    env_->set_lg_bsize(env_, 4 * 1024 * 1024);
    const uint32_t subsystems = DB_CREATE | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_LOG;
    if (env_->open(env_, dir.c_str(), fair ? subsystems | DB_INIT_LOCK : subsystems | DB_PRIVATE, 0) != 0)
      std::abort();
    env_->log_set_config(env_, DB_LOG_AUTO_REMOVE, 1);
    db_create(&db_, env_, 0);
    if (db_->open(db_, nullptr, "records.db", nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0644) != 0) std::abort();
  }
  ~BerkeleyEngine() override {
    db_->close(db_, 0);
    env_->close(env_, 0);
  }
  bool insert(int n) override {
    make_record(n, record_, 'i');
    return put();
  }
  bool read(int n) override {
    key(n);
    DBT k = key_dbt(), d{};
    d.data = record_;
    d.ulen = kRecordLength;
    d.flags = DB_DBT_USERMEM;
    return db_->get(db_, nullptr, &k, &d, 0) == 0 && get_u32(record_, kKeyLength) == static_cast<uint32_t>(n);
  }
  int scan() override {
    int seen = 0;
    DBC* cursor = nullptr;
    db_->cursor(db_, nullptr, &cursor, 0);
    DBT k{}, d{};
    d.data = record_;
    d.ulen = kRecordLength;
    d.flags = DB_DBT_USERMEM;
    while (cursor->get(cursor, &k, &d, DB_NEXT) == 0) ++seen;
    cursor->close(cursor);
    return seen;
  }
  bool rewrite(int n) override {
    if (!read(n)) return false;
    make_record(n, record_, 'r');
    return put();
  }
  bool remove(int n) override {
    key(n);
    DBT k = key_dbt();
    return db_->del(db_, nullptr, &k, 0) == 0;
  }

 private:
  void key(int n) { key_text(n, key_); }
  DBT key_dbt() {
    DBT k{};
    k.data = key_;
    k.size = kKeyLength;
    return k;
  }
  bool put() {
    DBT k{}, d{};
    k.data = record_;
    k.size = kKeyLength;
    d.data = record_;
    d.size = kRecordLength;
    return db_->put(db_, nullptr, &k, &d, 0) == 0;
  }
  DB_ENV* env_ = nullptr;
  DB* db_ = nullptr;
  uint8_t record_[kRecordLength] = {};
  char key_[kKeyLength + 1] = {};
};

// The engines and setups measured, in the order of the first run.
enum EngineKind { kNative, kSqliteFair, kBerkeleyFair, kSqliteToday, kBerkeleyToday, kEngineKinds };
const char* const kEngineNames[kEngineKinds] = {"native", "SQLite (fair)", "Berkeley DB (fair)", "SQLite (today)",
                                                "Berkeley DB (today)"};

std::unique_ptr<Engine> make_engine(EngineKind kind, const std::string& dir) {
  switch (kind) {
    case kNative: return std::make_unique<NativeEngine>(dir);
    case kSqliteFair: return std::make_unique<SqliteEngine>(dir, true);
    case kBerkeleyFair: return std::make_unique<BerkeleyEngine>(dir, true);
    case kSqliteToday: return std::make_unique<SqliteEngine>(dir, false);
    default: return std::make_unique<BerkeleyEngine>(dir, false);
  }
}

using PhaseTimes = std::array<double, kPhases>;

bool engine_selected(EngineKind kind) {
  const char* only = std::getenv("VORN_BENCH_ENGINES");
  return !only || std::strncmp(kEngineNames[kind], only, std::strlen(only)) == 0;
}

void write_line(int fd, const std::string& line) {
  if (::write(fd, line.data(), line.size()) < 0) std::abort();
}

// The profiler's control descriptor, when the phase profiled is phase.
int perf_control(int phase) {
  static const int fd = bench_setting(0, nullptr, 1, "VORN_BENCH_PERF_FD", -1);
  static const char* const named = std::getenv("VORN_BENCH_PERF_PHASE");
  static const int profiled = named ? std::atoi(named) : 2;
  return phase == profiled ? fd : -1;
}

// The start of a phase, and the end of the one before (-1 after the last).
void mark_phase(int phase) {
  static int current = -1;
  if (current >= 0 && perf_control(current) >= 0) write_line(perf_control(current), "disable\n");
  current = phase;
  if (phase < 0) return;
  if (perf_control(phase) >= 0) write_line(perf_control(phase), "enable\n");
  static const bool marking = std::getenv("VORN_BENCH_TRACE_PHASES") != nullptr;
  if (marking) write_line(2, std::string("== phase ") + kPhaseNames[phase] + "\n");
}

// The whole work on one engine in a fresh directory; exits on a wrong answer.
PhaseTimes run_engine(EngineKind kind, const Work& work) {
  WorkDir dir;
  std::unique_ptr<Engine> engine = make_engine(kind, dir.path());
  PhaseTimes times{};
  auto fail = [&](const char* phase, int n) {
    std::fprintf(stderr, "%s: %s failed at record %d\n", kEngineNames[kind], phase, n);
    std::exit(1);
  };
  auto timed = [&](int phase, const std::vector<int>& order, auto&& operation) {
    mark_phase(phase);
    const auto start = std::chrono::steady_clock::now();
    for (int n : order)
      if (!operation(n)) fail(kPhaseNames[phase], n);
    times[static_cast<size_t>(phase)] = seconds_since(start);
  };
  timed(0, work.insert_order, [&](int n) { return engine->insert(n); });
  timed(1, work.read_order, [&](int n) { return engine->read(n); });
  mark_phase(2);
  static const int scans = bench_setting(0, nullptr, 1, "VORN_BENCH_SCANS", 1);
  for (int i = 0; i < scans; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int seen = engine->scan();
    const double t = seconds_since(start);
    times[2] = i == 0 ? t : std::min(times[2], t);
    if (seen != work.records) fail("scan", seen);
  }
  timed(3, work.rewrite_order, [&](int n) { return engine->rewrite(n); });
  timed(4, work.delete_order, [&](int n) { return engine->remove(n); });
  mark_phase(-1);
  return times;
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct Spread {
  double median, low, high;
};
Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  const double median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  return {median, v.front(), v.back()};
}

void print_table(const std::vector<std::array<PhaseTimes, kEngineKinds>>& runs, EngineKind sqlite,
                 EngineKind berkeley, const Work& work, const char* title) {
  std::printf("\n%s\n\n", title);
  std::printf("| Work | native | %s | %s | native / SQLite | native / Berkeley DB |\n", kEngineNames[sqlite],
              kEngineNames[berkeley]);
  std::printf("|---|---|---|---|---|---|\n");
  for (int p = 0; p < kPhases; ++p) {
    Spread s[kEngineKinds];
    for (EngineKind e : {kNative, sqlite, berkeley}) {
      std::vector<double> v;
      for (const auto& run : runs) v.push_back(run[e][static_cast<size_t>(p)]);
      s[e] = spread_of(v);
    }
    std::printf("| %s %d |", kPhaseNames[p], work.phase_count(p));
    for (EngineKind e : {kNative, sqlite, berkeley})
      std::printf(" %.3f s (%.3f-%.3f) |", s[e].median, s[e].low, s[e].high);
    std::printf(" %.2f | %.2f |\n", s[kNative].median / s[sqlite].median, s[kNative].median / s[berkeley].median);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int records = bench_setting(argc, argv, 1, "VORN_BENCH_RECORDS", 200000);
  const int run_count = bench_setting(argc, argv, 2, "VORN_BENCH_RUNS", 3);
  Work work(records);
  if (std::getenv("VORN_BENCH_INSERT_SORTED")) std::sort(work.insert_order.begin(), work.insert_order.end());
  std::vector<std::array<PhaseTimes, kEngineKinds>> runs(static_cast<size_t>(run_count));
  std::printf("%d records of %d bytes, %d runs; load average (1 min) before each engine:\n", records, kRecordLength,
              run_count);
  for (int r = 0; r < run_count; ++r) {
    std::printf("run %d:", r + 1);
    for (int i = 0; i < kEngineKinds; ++i) {
      const auto kind = static_cast<EngineKind>((i + r) % kEngineKinds);
      if (!engine_selected(kind)) continue;
      std::printf(" %s %.1f,", kEngineNames[kind], load_average());
      std::fflush(stdout);
      runs[static_cast<size_t>(r)][kind] = run_engine(kind, work);
    }
    std::printf(" after %.1f\n", load_average());
  }
  if (std::getenv("VORN_BENCH_ENGINES")) {
    for (int e = 0; e < kEngineKinds; ++e) {
      if (!engine_selected(static_cast<EngineKind>(e))) continue;
      for (int p = 0; p < kPhases; ++p) {
        std::vector<double> v;
        for (const auto& run : runs) v.push_back(run[static_cast<size_t>(e)][static_cast<size_t>(p)]);
        std::printf("%s, %s: %.3f s\n", kEngineNames[e], kPhaseNames[p], spread_of(v).median);
      }
    }
    return 0;
  }
  std::printf("\nTimes: median of the runs (fastest-slowest); ratios of the medians, below 1 the native driver is "
              "faster.\n");
  print_table(runs, kSqliteFair, kBerkeleyFair, work, "Fair setup (SQLite WITHOUT ROWID, Berkeley DB joinable):");
  print_table(runs, kSqliteToday, kBerkeleyToday, work,
              "Today's setup (SQLite rowid table, Berkeley DB private environment):");
  return 0;
}
