// The native-driver benchmark's work on PostgreSQL through ODBC: the same
// 100-byte records (an 8-character key, the number as a u32, fill bytes),
// the same phases in the same orders (bench/native_bench_file.h), done by
// the native driver and by the SQL driver on a PostgreSQL table, both
// through their driver vectors as the file manager calls them, in one run.
//
// Phases: insert N records in a shuffled key order; N keyed reads in
// another shuffled order; a scan of every record in key order; N/2
// rewrites of random records (a read that holds the record, then the
// rewrite); N/2 deletes (held first). On PostgreSQL every hold is a row lock
// taken in a transaction of its own ("select ... for update"), and every
// change is committed when the call returns (the server runs with the
// settings bench/sql_driver.sh gives it).
//
// Usage (normally through bench/sql_driver.sh, which starts a private
// PostgreSQL cluster and points ODBC at it):
//   bench_sql_driver [records [runs]]
// with VORN_BENCH_DSN, VORN_BENCH_USER and VORN_BENCH_PASSWORD naming the
// data source and its login; records default to VORN_BENCH_RECORDS (else
// 20,000), runs to VORN_BENCH_RUNS (else 3). The engines take turns in an
// order that changes from run to run; the report gives each phase's median
// time with the fastest and slowest run, operations per second, and the
// ratio of the medians.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

using Work = WorkOrders;

using PhaseTimes = std::array<double, kWorkPhases>;

// The whole work on one file; a step that fails ends the program.
template <typename File>
PhaseTimes run_work(File& file, const Work& work, const char* engine) {
  PhaseTimes t{};
  auto check = [&](bool ok, int phase, int n) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s of record %d failed\n", engine, kWorkPhaseNames[phase], n);
    std::exit(1);
  };
  auto start = std::chrono::steady_clock::now();
  for (int n : work.insert_order) check(file.write(n, 'i'), 0, n);
  t[0] = seconds_since(start);
  start = std::chrono::steady_clock::now();
  for (int n : work.read_order) check(file.read(n), 1, n);
  t[1] = seconds_since(start);
  start = std::chrono::steady_clock::now();
  check(file.scan() == work.records, 2, work.records);
  t[2] = seconds_since(start);
  start = std::chrono::steady_clock::now();
  for (int n : work.rewrite_order) check(file.rewrite(n, 'r'), 3, n);
  t[3] = seconds_since(start);
  start = std::chrono::steady_clock::now();
  for (int n : work.delete_order) check(file.remove(n), 4, n);
  t[4] = seconds_since(start);
  return t;
}

class NativeScan {
 public:
  explicit NativeScan(const std::string& dir) : file_(dir, NativeBenchFile::Mode::kCreate) {}
  bool write(int n, uint8_t fill) { return file_.write(n, fill); }
  bool read(int n) { return file_.read(n); }
  int scan() { return file_.scan(-1, 1 << 30); }
  bool rewrite(int n, uint8_t fill) { return file_.rewrite(n, fill); }
  bool remove(int n) { return file_.remove(n); }

 private:
  NativeBenchFile file_;
};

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

}  // namespace

int main(int argc, char** argv) {
  const int records = bench_setting(argc, argv, 1, "VORN_BENCH_RECORDS", 20000);
  const int run_count = bench_setting(argc, argv, 2, "VORN_BENCH_RUNS", 3);
  if (env("VORN_BENCH_DSN").empty()) {
    std::fprintf(stderr, "VORN_BENCH_DSN names no data source (run bench/sql_driver.sh)\n");
    return 2;
  }
  sb_init();
  sql_field_source.read = read_fields;
  const Work work(records);
  std::vector<std::array<PhaseTimes, 2>> runs(static_cast<size_t>(run_count));
  std::printf("%d records of %d bytes, %d runs; load average (1 min) before each engine:\n", records, kRecordLength,
              run_count);
  for (int r = 0; r < run_count; ++r) {
    std::printf("run %d:", r + 1);
    for (int i = 0; i < 2; ++i) {
      const int engine = (i + r) % 2;
      std::printf(" %s %.1f,", engine ? "postgres" : "native", load_average());
      std::fflush(stdout);
      WorkDir dir;
      if (engine == 0) {
        NativeScan file(dir.path());
        runs[static_cast<size_t>(r)][0] = run_work(file, work, "native");
      } else {
        SqlBenchFile file(dir.path());
        runs[static_cast<size_t>(r)][1] = run_work(file, work, "postgres");
      }
    }
    std::printf(" after %.1f\n", load_average());
  }
  std::printf("\nTimes: median of the runs (fastest-slowest), operations per second of the median; ratio of the "
              "medians, above 1 PostgreSQL is slower.\n");
  std::printf("| phase | native driver | PostgreSQL via ODBC | ratio |\n|---|---|---|---|\n");
  for (int p = 0; p < kWorkPhases; ++p) {
    Spread s[2];
    for (int e = 0; e < 2; ++e) {
      std::vector<double> v;
      for (const auto& run : runs) v.push_back(run[static_cast<size_t>(e)][static_cast<size_t>(p)]);
      s[e] = spread_of(v);
    }
    std::printf("| %s |", kWorkPhaseNames[p]);
    for (const Spread& e : s)
      std::printf(" %.3f s (%.3f-%.3f), %.0f/s |", e.median, e.low, e.high, work.phase_count(p) / e.median);
    std::printf(" %.1f |\n", s[1].median / s[0].median);
  }
  sb_shutdown();
  return 0;
}
