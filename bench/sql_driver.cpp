// The SQL driver against its peers, the same work in one run: 100-byte
// records (an 8-character key, the number as a u32, fill bytes), the same
// phases in the same orders (bench/native_bench_file.h), the SQL driver
// called through its driver vector as the file manager calls it.
//
// Phases: insert N records in a shuffled key order; N keyed reads in
// another shuffled order; a scan of every record in key order; a
// read-and-rewrite pass over every record in key order (each read with a
// hold, then rewritten); N/2 rewrites of random records (a read that holds
// the record, then the rewrite); N/2 deletes (held first). Every change is
// committed when the call returns.
//
// Two setups:
// - SQLite (no VORN_BENCH_DSN): the SQL driver over unixODBC and SQLite's
//   ODBC driver against the sqlite3 C API running the same statements on a
//   database file of its own (each statement prepared once, as a program
//   written for SQLite would): insert, the keyed read's select, one select
//   in key order for the scan, and for a rewrite or delete the keyed read
//   then the update or delete by key. Both with "synchronous = off" (a
//   committed change reaches the operating system, not the disk). Figures:
//   the process's CPU time per phase (user and system: SQLite runs in the
//   process), fastest and median of the rounds, and the ratio of each.
// - PostgreSQL (VORN_BENCH_DSN, VORN_BENCH_USER, VORN_BENCH_PASSWORD name a
//   data source and its login; bench/sql_driver.sh starts a private
//   cluster): the native driver against the SQL driver on a PostgreSQL
//   table. Every hold is a row lock taken in a transaction of its own
//   ("select ... for update"). Figures: wall time (the work is the
//   server's, in another process), median, fastest and slowest round.
//
// Usage: bench_sql_driver [records [runs]]; records default to
// VORN_BENCH_RECORDS (else 20,000), runs to VORN_BENCH_RUNS (else 3). The
// engines take turns in an order that changes from round to round.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/resource.h>

#include "core/system_records.h"
#include "native_bench_file.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_driver.h"
#include "sql/sql_streams.h"

namespace {

using namespace vorn;
using namespace vorn::bench;


std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool read_fields(const lfb*, std::vector<SqlField>& out) {
  out.assign(3, SqlField{});
  out[0].name = "KEY";
  out[0].length = kKeyLength;
  out[1].name = "N";
  out[1].data_type = kFieldBinary;
  out[1].is_signed = false;
  out[1].offset = kKeyLength;
  out[1].length = 4;
  out[2].name = "FILL";
  out[2].offset = kKeyLength + 4;
  out[2].length = kRecordLength - kKeyLength - 4;
  return true;
}

// The benchmark's file as a table "records" of the data source, through the
// SQL driver's vector.
class SqlBenchFile {
 public:
  explicit SqlBenchFile(const std::string& root) {
    std::memset(lfn_, ' ', sizeof lfn_);
    put_u32(lfn_, 4, 0);
    std::memcpy(lfn_ + 8, "BEN00RECORDS DB1", 16);
    lfn_[kLfnRecord.field("directory_kind").offset] = kDirData;
    kdb_ = kdb{0, '+', kKeyLength, 0, 1, &segment_};
    physical_.key_section.keys = &kdb_;
    physical_.key_section.key_count = 1;
    physical_.record_length = kRecordLength;
    physical_.vector = &sb_vector;
    logical_.physical = &physical_;
    logical_.lfn = lfn_;
    std::string group = "dsn=" + env("VORN_BENCH_DSN") + ":";
    if (!env("VORN_BENCH_USER").empty())
      group += "login_name=" + env("VORN_BENCH_USER") + ":login_pwd=" + env("VORN_BENCH_PASSWORD") + ":";
    std::memset(settings_, ' ', sizeof settings_);
    const FieldLayout& field = kSysdflt.field("fms_group");
    std::memcpy(settings_ + field.offset, group.data(), std::min<size_t>(group.size(), field.length));
    std::memset(directory_, ' ', sizeof directory_);
    const txt_desc text_root{static_cast<uint16_t>(root.size()), root.c_str()};
    owner_.access = a_;
    owner_.current = &stream_;
    a_->owner = &owner_;
    a_->record = buffer;
    a_->buffer_size = a_->record_length = kRecordLength;
    a_->lock_wait = 0xFFFFFFFF;
    stream_.owner = &owner_;
    stream_.file = &logical_;
    if (!sb_alloc_fi(&logical_, nullptr, &text_root, directory_, settings_) ||
        !sb_bind(&logical_, directory_, settings_) || !sb_vector.fms_attach(a_, &stream_))
      fail("allocate");
    sb_vector.fms_scratch(a_, &stream_);  // a table left by an earlier run
    if (!sb_vector.fms_create(a_, &stream_) || !sb_vector.fms_open(a_, &stream_)) fail("create");
  }
  ~SqlBenchFile() {
    sb_vector.fms_detach(a_, &stream_);
    a_->mode = 0;
    sb_vector.fms_scratch(a_, &stream_);
    sb_unbind(&logical_);
    sb_free_id(&physical_);
  }
  SqlBenchFile(const SqlBenchFile&) = delete;
  SqlBenchFile& operator=(const SqlBenchFile&) = delete;

  bool write(int n, uint8_t fill) {
    make_record(n, buffer, fill);
    a_->mode = 0;
    return sb_vector.fms_write(a_, &stream_);
  }
  bool read(int n, bool hold = false) {
    key_text(n, key_);
    a_->key = reinterpret_cast<uint8_t*>(key_);
    a_->key_length = kKeyLength;
    a_->key_number = 0;
    a_->mode = static_cast<uint16_t>((hold ? arb_mode::kHold : 0) | arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual);
    return sb_vector.fms_read(a_, &stream_) && get_u32(buffer, kKeyLength) == static_cast<uint32_t>(n);
  }
  bool rewrite(int n, uint8_t fill) {
    if (!read(n, true)) return false;
    make_record(n, buffer, fill);
    a_->mode = 0;
    return sb_vector.fms_rewrite(a_, &stream_);
  }
  bool remove(int n) {
    if (!read(n, true)) return false;
    a_->mode = 0;
    return sb_vector.fms_del(a_, &stream_);
  }
  int scan() {
    a_->mode = arb_mode::kFirst;
    a_->key_number = 0;
    if (!sb_vector.fms_start(a_, &stream_)) return 0;
    int seen = 0;
    a_->mode = 0;
    while (sb_vector.fms_rdnxt(a_, &stream_)) ++seen;
    return seen;
  }
  int pass(uint8_t fill) { return read_and_rewrite_pass(sb_vector, a_, &stream_, fill); }

  uint8_t buffer[kRecordLength] = {};

 private:
  void fail(const char* step) const {
    std::fprintf(stderr, "SQL table: %s failed (status %u): %s\n", step, a_->status, last_system_error_text().c_str());
    std::exit(1);
  }
  key_seg segment_{0, 0, kKeyLength, kSegChars, ' '};
  kdb kdb_{};
  uint8_t lfn_[40];
  uint8_t settings_[kSysdflt.size];
  uint8_t directory_[kSysdir.size];
  pfb physical_;
  lfb logical_;
  sarb owner_;
  STRM stream_;
  char key_[kKeyLength + 1] = {};
  arb* a_ = &owner_.embedded;
};

// The same work through the sqlite3 C API: the statements the SQL driver
// runs, each prepared once and reused, on a database file of its own.
class DirectSqliteFile {
 public:
  explicit DirectSqliteFile(const std::string& dir) {
    if (sqlite3_open((dir + "/direct.db").c_str(), &db_) != SQLITE_OK) fail("open");
    run("pragma synchronous = off");
    run("create table \"records\" (\"key\" varchar(8), \"n\" bigint, \"fill\" varchar(88))");
    run("create unique index \"records_0\" on \"records\" (\"key\")");
    insert_ = prepare("insert into \"records\" (\"key\", \"n\", \"fill\") values ( ?, ?, ? )");
    read_ = prepare("select * from \"records\" where( \"key\" = ? ) order by \"key\" limit 1");
    scan_ = prepare("select * from \"records\" order by \"key\"");
    update_ = prepare("update \"records\" set \"key\" = ?, \"n\" = ?, \"fill\" = ? where( \"key\" = ? )");
    delete_ = prepare("delete from \"records\" where( \"key\" = ? )");
  }
  ~DirectSqliteFile() {
    for (sqlite3_stmt* s : {insert_, read_, scan_, update_, delete_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  DirectSqliteFile(const DirectSqliteFile&) = delete;
  DirectSqliteFile& operator=(const DirectSqliteFile&) = delete;

  bool write(int n, uint8_t fill) {
    make_record(n, buffer, fill);
    bind_record(insert_, 1);
    return step_done(insert_);
  }
  bool read(int n) {
    key_text(n, key_);
    sqlite3_bind_text(read_, 1, key_, kKeyLength, SQLITE_STATIC);
    const bool found = sqlite3_step(read_) == SQLITE_ROW;
    if (found) take_row(read_);
    sqlite3_reset(read_);
    return found && get_u32(buffer, kKeyLength) == static_cast<uint32_t>(n);
  }
  bool rewrite(int n, uint8_t fill) {
    if (!read(n)) return false;
    make_record(n, buffer, fill);
    bind_record(update_, 1);
    sqlite3_bind_text(update_, 4, key_, kKeyLength, SQLITE_STATIC);
    return step_done(update_) && sqlite3_changes(db_) == 1;
  }
  bool remove(int n) {
    if (!read(n)) return false;
    sqlite3_bind_text(delete_, 1, key_, kKeyLength, SQLITE_STATIC);
    return step_done(delete_) && sqlite3_changes(db_) == 1;
  }
  int scan() {
    int seen = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      take_row(scan_);
      ++seen;
    }
    sqlite3_reset(scan_);
    return seen;
  }
  // The rows in key order, each updated by its key as the select goes on.
  int pass(uint8_t fill) {
    int done = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      take_row(scan_);
      std::memcpy(key_, buffer, kKeyLength);
      make_record(static_cast<int>(get_u32(buffer, kKeyLength)), buffer, fill);
      bind_record(update_, 1);
      sqlite3_bind_text(update_, 4, key_, kKeyLength, SQLITE_STATIC);
      if (!step_done(update_) || sqlite3_changes(db_) != 1) break;
      ++done;
    }
    sqlite3_reset(scan_);
    return done;
  }

  uint8_t buffer[kRecordLength] = {};

 private:
  void fail(const char* step) const {
    std::fprintf(stderr, "direct SQLite: %s failed: %s\n", step, sqlite3_errmsg(db_));
    std::exit(1);
  }
  void run(const char* text) {
    if (sqlite3_exec(db_, text, nullptr, nullptr, nullptr) != SQLITE_OK) fail(text);
  }
  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, text, -1, &s, nullptr) != SQLITE_OK) fail(text);
    return s;
  }
  // The record's fields as the driver sends them: texts and the number.
  void bind_record(sqlite3_stmt* s, int first) {
    sqlite3_bind_text(s, first, reinterpret_cast<const char*>(buffer), kKeyLength, SQLITE_STATIC);
    sqlite3_bind_int64(s, first + 1, get_u32(buffer, kKeyLength));
    sqlite3_bind_text(s, first + 2, reinterpret_cast<const char*>(buffer) + kKeyLength + 4,
                      kRecordLength - kKeyLength - 4, SQLITE_STATIC);
  }
  bool step_done(sqlite3_stmt* s) {
    const bool done = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return done;
  }
  void take_row(sqlite3_stmt* s) {
    std::memcpy(buffer, sqlite3_column_text(s, 0), std::min(kKeyLength, sqlite3_column_bytes(s, 0)));
    put_u32(buffer, kKeyLength, static_cast<uint32_t>(sqlite3_column_int64(s, 1)));
    const int fill = std::min(kRecordLength - kKeyLength - 4, sqlite3_column_bytes(s, 2));
    std::memcpy(buffer + kKeyLength + 4, sqlite3_column_text(s, 2), static_cast<size_t>(fill));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr, *read_ = nullptr, *scan_ = nullptr, *update_ = nullptr, *delete_ = nullptr;
  char key_[kKeyLength + 1] = {};
};

class NativeScan {
 public:
  explicit NativeScan(const std::string& dir) : file_(dir, NativeBenchFile::Mode::kCreate) {}
  bool write(int n, uint8_t fill) { return file_.write(n, fill); }
  bool read(int n) { return file_.read(n); }
  int scan() { return file_.scan(-1, 1 << 30); }
  bool rewrite(int n, uint8_t fill) { return file_.rewrite(n, fill); }
  bool remove(int n) { return file_.remove(n); }
  int pass(uint8_t fill) { return file_.pass(fill); }

 private:
  NativeBenchFile file_;
};

using Work = WorkOrders;

// What a phase took: wall time, and the process's CPU time (user and
// system).
struct PhaseTime {
  double wall = 0, cpu = 0;
};
// The shared phases, and after the scan a read-and-rewrite pass: every
// record in key order read with a hold and rewritten.
constexpr int kPhases = kWorkPhases + 1;
const char* const kPhaseNames[kPhases] = {kWorkPhaseNames[0], kWorkPhaseNames[1], kWorkPhaseNames[2],
                                          "read-and-rewrite pass", kWorkPhaseNames[3], kWorkPhaseNames[4]};
using PhaseTimes = std::array<PhaseTime, kPhases>;
constexpr int kPassPhase = 3;

// The operations of phase p: the pass goes over every record.
double operations(const WorkOrders& work, int p) {
  if (p == kPassPhase) return work.records;
  return work.phase_count(p < kPassPhase ? p : p - 1);
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class PhaseClock {
 public:
  PhaseClock() : wall_(std::chrono::steady_clock::now()), cpu_(cpu_seconds()) {}
  PhaseTime elapsed() const { return {seconds_since(wall_), cpu_seconds() - cpu_}; }

 private:
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// The whole work on one file; a step that fails ends the program.
template <typename File>
PhaseTimes run_work(File& file, const Work& work, const char* engine) {
  PhaseTimes t{};
  auto check = [&](bool ok, int phase, int n) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s of record %d failed\n", engine, kPhaseNames[phase], n);
    std::exit(1);
  };
  PhaseClock clock;
  for (int n : work.insert_order) check(file.write(n, 'i'), 0, n);
  t[0] = clock.elapsed();
  clock = PhaseClock();
  for (int n : work.read_order) check(file.read(n), 1, n);
  t[1] = clock.elapsed();
  clock = PhaseClock();
  check(file.scan() == work.records, 2, work.records);
  t[2] = clock.elapsed();
  clock = PhaseClock();
  check(file.pass('p') == work.records, kPassPhase, work.records);
  t[kPassPhase] = clock.elapsed();
  clock = PhaseClock();
  for (int n : work.rewrite_order) check(file.rewrite(n, 'r'), 4, n);
  t[4] = clock.elapsed();
  clock = PhaseClock();
  for (int n : work.delete_order) check(file.remove(n), 5, n);
  t[5] = clock.elapsed();
  return t;
}

struct Spread {
  double median, low, high;
};

Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return {v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2, v.front(), v.back()};
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One setup: its two engines (the reference first, the SQL driver second)
// and how its figures are read.
struct Setup {
  const char* names[2];
  bool cpu;  // CPU time (both engines in the process), else wall time
  PhaseTimes (*run)(int engine, const Work& work, const std::string& dir);
};

// Engine 0 the reference (a Reference file), 1 the SQL driver.
template <typename Reference>
PhaseTimes run_engine(int engine, const Work& work, const std::string& dir, const char* reference,
                      const char* driver) {
  if (engine == 0) {
    Reference file(dir);
    return run_work(file, work, reference);
  }
  SqlBenchFile file(dir);
  return run_work(file, work, driver);
}

PhaseTimes run_postgres_setup(int engine, const Work& work, const std::string& dir) {
  return run_engine<NativeScan>(engine, work, dir, "native", "postgres");
}

PhaseTimes run_sqlite_setup(int engine, const Work& work, const std::string& dir) {
  return run_engine<DirectSqliteFile>(engine, work, dir, "direct SQLite", "SQL driver on SQLite");
}

// Points the driver manager at SQLite's ODBC driver and a data source
// "vorn_bench" on a database file in dir, with the durability the direct
// peer gets.
void use_sqlite_source(const std::string& dir) {
  const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  if (FILE* f = std::fopen((dir + "/odbcinst.ini").c_str(), "w")) {
    std::fprintf(f, "[VornSQLite]\nDriver=%s\nDontDLClose=1\n", driver);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((dir + "/odbc.ini").c_str(), "w")) {
    std::fprintf(f, "[vorn_bench]\nDriver=VornSQLite\nDatabase=%s/odbc.db\nSyncPragma=OFF\n", dir.c_str());
    std::fclose(f);
  }
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  setenv("VORN_BENCH_DSN", "vorn_bench", 1);
}

void report(const Setup& setup, const Work& work, const std::vector<std::array<PhaseTimes, 2>>& runs) {
  if (setup.cpu) {
    std::printf("\nCPU time of the process (user and system) per phase: fastest and median of the rounds, "
                "microseconds per operation; ratios above 1: the SQL driver is slower.\n");
    std::printf("| phase | %s fastest | median | SQL driver fastest | median | ratio fastest | ratio median |\n"
                "|---|---|---|---|---|---|---|\n",
                setup.names[0]);
  } else {
    std::printf("\nTimes: median of the runs (fastest-slowest), operations per second of the median; ratio of the "
                "medians, above 1 the SQL driver is slower.\n");
    std::printf("| phase | %s | %s | ratio |\n|---|---|---|---|\n", setup.names[0], setup.names[1]);
  }
  for (int p = 0; p < kPhases; ++p) {
    Spread s[2];
    for (int e = 0; e < 2; ++e) {
      std::vector<double> v;
      for (const auto& run : runs) {
        const PhaseTime& t = run[static_cast<size_t>(e)][static_cast<size_t>(p)];
        v.push_back(setup.cpu ? t.cpu : t.wall);
      }
      s[e] = spread_of(v);
    }
    const double per_op = 1e6 / operations(work, p);
    std::printf("| %s |", kPhaseNames[p]);
    if (setup.cpu) {
      for (const Spread& e : s) std::printf(" %.2f | %.2f |", e.low * per_op, e.median * per_op);
      std::printf(" %.2f | %.2f |\n", s[1].low / s[0].low, s[1].median / s[0].median);
    } else {
      for (const Spread& e : s)
        std::printf(" %.3f s (%.3f-%.3f), %.0f/s |", e.median, e.low, e.high, operations(work, p) / e.median);
      std::printf(" %.1f |\n", s[1].median / s[0].median);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int records = bench_setting(argc, argv, 1, "VORN_BENCH_RECORDS", 20000);
  const int run_count = bench_setting(argc, argv, 2, "VORN_BENCH_RUNS", 3);
  WorkDir odbc_dir;
  const bool postgres = !env("VORN_BENCH_DSN").empty();
  if (!postgres) use_sqlite_source(odbc_dir.path());
  const Setup setup = postgres ? Setup{{"native driver", "PostgreSQL via ODBC"}, false, run_postgres_setup}
                               : Setup{{"direct SQLite", "SQL driver on SQLite"}, true, run_sqlite_setup};
  sb_init();
  sql_field_source.read = read_fields;
  const Work work(records);
  std::vector<std::array<PhaseTimes, 2>> runs(static_cast<size_t>(run_count));
  std::printf("%s against %s: %d records of %d bytes, %d rounds; load average (1 min) before each engine:\n",
              setup.names[1], setup.names[0], records, kRecordLength, run_count);
  for (int r = 0; r < run_count; ++r) {
    std::printf("round %d:", r + 1);
    for (int i = 0; i < 2; ++i) {
      const int engine = (i + r) % 2;
      std::printf(" %s %.1f,", setup.names[engine], load_average());
      std::fflush(stdout);
      WorkDir dir;
      runs[static_cast<size_t>(r)][static_cast<size_t>(engine)] = setup.run(engine, work, dir.path());
    }
    std::printf(" after %.1f\n", load_average());
  }
  report(setup, work, runs);
  sb_shutdown();
  return 0;
}
