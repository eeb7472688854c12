// Keyed records of 100 bytes on disk, in one run on one machine: the native
// driver (through its vector, as the file manager calls it) against SQLite
// and Berkeley DB's B-tree doing the same work.
//
// For each engine, in this order: insert N records in a shuffled key order,
// N keyed reads in another shuffled order, a scan of every record in key
// order, and N/2 rewrites of random records (each a read with hold, then
// the rewrite). N is 1,000,000, or VORN_BENCH_RECORDS.
//
// Durability is the same everywhere: every operation's change reaches the
// operating system (its page cache) when the operation ends, and nothing is
// forced to the disk. The native driver writes through at every call.
// SQLite runs with journal_mode=OFF and synchronous=OFF, one implicit
// transaction per statement. Berkeley DB runs in an environment with
// transactions, one auto-committed transaction per operation, its log
// written but not flushed (DB_TXN_WRITE_NOSYNC). The caches of SQLite and
// Berkeley DB are 2 MB each (SQLite's default).
#include <benchmark/benchmark.h>
#include <db.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/file_description.h"
#include "core/pool_memory.h"
#include "files/descriptor_cache.h"
#include "files/file_status.h"
#include "files/key_structures.h"
#include "files/native_driver.h"

namespace {

using namespace vorn;

constexpr int kRecordLength = 100;
constexpr int kKeyLength = 8;

int record_count() {
  static const int n = [] {
    const char* text = std::getenv("VORN_BENCH_RECORDS");
    const int v = text ? std::atoi(text) : 0;
    return v > 0 ? v : 1000000;
  }();
  return n;
}

std::vector<int> shuffled(unsigned seed, int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}
const std::vector<int>& insert_order() { static const auto v = shuffled(1, record_count()); return v; }
const std::vector<int>& read_order() { static const auto v = shuffled(2, record_count()); return v; }
const std::vector<int>& rewrite_order() { static const auto v = shuffled(3, record_count() / 2); return v; }

void make_record(int n, uint8_t* r, uint8_t fill) {
  char key[kKeyLength + 1];
  std::snprintf(key, sizeof key, "%08d", n);
  std::memcpy(r, key, kKeyLength);
  std::memset(r + kKeyLength, fill, kRecordLength - kKeyLength);
  put_u32(r, kKeyLength, static_cast<uint32_t>(n));
}

const std::string& work_dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

// ---- the native driver

struct NativeBench {
  key_seg segment{0, 0, kKeyLength, kSegChars, ' '};
  kdb key{};
  std::vector<uint64_t> key_area;
  uint8_t lfn[40] = {};
  pfb physical;
  lfb logical;
  sarb owner;
  STRM stream;
  uint8_t buffer[kRecordLength] = {};
  uint8_t key_buffer[kKeyLength] = {};
  arb* a = &owner.embedded;

  NativeBench() {
    ctl_fill_defaults();
    mm_init();
    u_init();
    put_text(lfn, kLfnRecord.field("application"), "BEN");
    put_text(lfn, kLfnRecord.field("version"), "00");
    put_text(lfn, kLfnRecord.field("file_name"), "RECORDS");
    put_text(lfn, kLfnRecord.field("database"), "DB1");
    put_text(lfn, kLfnRecord.field("target_application"), "   ");
    put_text(lfn, kLfnRecord.field("target_version"), "00");
    put_uint(lfn, kLfnRecord.field("directory_kind"), kDirData);
    kd_init(key, 0, '+', 0, &segment, 1);
    fdb fd;
    fd_init(fd, kDiskFile, kRecordLength, 0, &key, 1);
    key_area.assign(key_section_size(fd) / 8 + 1, 0);
    fm_bld_key_section(fd, key_area.data(), key_area.size() * 8, mm_system_pool(), physical.key_section);
    physical.vector = &u_vector;
    physical.record_length = kRecordLength;
    physical.organisation = fd.org;
    logical.physical = &physical;
    logical.lfn = lfn;
    logical.options = kOptionOpenAfterCreate;
    const txt_desc root{static_cast<uint16_t>(work_dir().size()), work_dir().c_str()};
    u_vector.fms_alloc_fi(&logical, nullptr, &root, nullptr, nullptr);
    u_vector.fms_bind(&logical, nullptr, nullptr);
    owner.access = a;
    owner.current = &stream;
    a->owner = &owner;
    a->record = buffer;
    a->buffer_size = a->record_length = kRecordLength;
    a->lock_wait = 0xFFFFFFFF;
    stream.owner = &owner;
    stream.file = &logical;
    logical.master = a;
    u_vector.fms_attach(a, &stream);
    if (!u_vector.fms_create(a, &stream)) std::abort();
  }
  ~NativeBench() {
    a->mode = 0;
    u_vector.fms_close(a, &stream);
    u_vector.fms_detach(a, &stream);
    u_vector.fms_unbind(&logical);
    u_vector.fms_free_id(&physical);
    fd_cache_shutdown();
  }
  bool read(int n, uint16_t mode) {
    std::snprintf(reinterpret_cast<char*>(key_buffer), sizeof key_buffer + 1, "%08d", n);
    a->key = key_buffer;
    a->key_length = kKeyLength;
    a->key_number = 0;
    a->mode = static_cast<uint16_t>(mode | arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual);
    return u_vector.fms_read(a, &stream);
  }
};

std::unique_ptr<NativeBench> native;

void Native_Insert(benchmark::State& state) {
  for (auto _ : state) {
    native = std::make_unique<NativeBench>();
    for (int n : insert_order()) {
      make_record(n, native->buffer, 'i');
      native->a->mode = 0;
      if (!u_vector.fms_write(native->a, &native->stream)) state.SkipWithError("write failed");
    }
  }
  state.SetItemsProcessed(record_count());
}

void Native_RandomRead(benchmark::State& state) {
  for (auto _ : state)
    for (int n : read_order())
      if (!native->read(n, 0) || get_u32(native->buffer, kKeyLength) != static_cast<uint32_t>(n))
        state.SkipWithError("read failed");
  state.SetItemsProcessed(record_count());
}

void Native_Scan(benchmark::State& state) {
  int seen = 0;
  for (auto _ : state) {
    native->a->mode = arb_mode::kFirst;
    u_vector.fms_start(native->a, &native->stream);
    native->a->mode = 0;
    while (u_vector.fms_rdnxt(native->a, &native->stream)) ++seen;
  }
  if (seen != record_count()) state.SkipWithError("scan short");
  state.SetItemsProcessed(record_count());
}

void Native_RandomRewrite(benchmark::State& state) {
  for (auto _ : state) {
    for (int n : rewrite_order()) {
      if (!native->read(n, arb_mode::kHold)) state.SkipWithError("hold failed");
      make_record(n, native->buffer, 'r');
      native->a->mode = 0;
      if (!u_vector.fms_rewrite(native->a, &native->stream)) state.SkipWithError("rewrite failed");
    }
  }
  native.reset();
  state.SetItemsProcessed(static_cast<int64_t>(rewrite_order().size()));
}

// ---- SQLite

struct SqliteBench {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* scan = nullptr;
  sqlite3_stmt* update = nullptr;
  SqliteBench() {
    const std::string path = work_dir() + "/bench.sqlite";
    std::remove(path.c_str());
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE records(k BLOB PRIMARY KEY, r BLOB)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT r FROM records WHERE k = ?", -1, &select, nullptr);
    sqlite3_prepare_v2(db, "SELECT r FROM records ORDER BY k", -1, &scan, nullptr);
    sqlite3_prepare_v2(db, "UPDATE records SET r = ? WHERE k = ?", -1, &update, nullptr);
  }
  ~SqliteBench() {
    for (sqlite3_stmt* s : {insert, select, scan, update}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  bool read(int n, uint8_t* out) {
    char key[kKeyLength + 1];
    std::snprintf(key, sizeof key, "%08d", n);
    sqlite3_bind_blob(select, 1, key, kKeyLength, SQLITE_STATIC);
    const bool ok = sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 0) == kRecordLength;
    if (ok) std::memcpy(out, sqlite3_column_blob(select, 0), kRecordLength);
    sqlite3_reset(select);
    return ok;
  }
};

std::unique_ptr<SqliteBench> sqlite;

void SQLite_Insert(benchmark::State& state) {
  uint8_t r[kRecordLength];
  for (auto _ : state) {
    sqlite = std::make_unique<SqliteBench>();
    for (int n : insert_order()) {
      make_record(n, r, 'i');
      sqlite3_bind_blob(sqlite->insert, 1, r, kKeyLength, SQLITE_STATIC);
      sqlite3_bind_blob(sqlite->insert, 2, r, kRecordLength, SQLITE_STATIC);
      if (sqlite3_step(sqlite->insert) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(sqlite->insert);
    }
  }
  state.SetItemsProcessed(record_count());
}

void SQLite_RandomRead(benchmark::State& state) {
  uint8_t r[kRecordLength];
  for (auto _ : state)
    for (int n : read_order())
      if (!sqlite->read(n, r) || get_u32(r, kKeyLength) != static_cast<uint32_t>(n)) state.SkipWithError("read failed");
  state.SetItemsProcessed(record_count());
}

void SQLite_Scan(benchmark::State& state) {
  int seen = 0;
  uint8_t r[kRecordLength];
  for (auto _ : state) {
    while (sqlite3_step(sqlite->scan) == SQLITE_ROW) {
      std::memcpy(r, sqlite3_column_blob(sqlite->scan, 0), kRecordLength);
      ++seen;
    }
    sqlite3_reset(sqlite->scan);
  }
  if (seen != record_count()) state.SkipWithError("scan short");
  state.SetItemsProcessed(record_count());
}

void SQLite_RandomRewrite(benchmark::State& state) {
  uint8_t r[kRecordLength];
  for (auto _ : state) {
    for (int n : rewrite_order()) {
      if (!sqlite->read(n, r)) state.SkipWithError("read failed");
      make_record(n, r, 'r');
      sqlite3_bind_blob(sqlite->update, 1, r, kRecordLength, SQLITE_STATIC);
      sqlite3_bind_blob(sqlite->update, 2, r, kKeyLength, SQLITE_STATIC);
      if (sqlite3_step(sqlite->update) != SQLITE_DONE) state.SkipWithError("update failed");
      sqlite3_reset(sqlite->update);
    }
  }
  sqlite.reset();
  state.SetItemsProcessed(static_cast<int64_t>(rewrite_order().size()));
}

// ---- Berkeley DB

struct BdbBench {
  DB_ENV* env = nullptr;
  DB* db = nullptr;
  BdbBench() {
    const std::string home = work_dir() + "/bdb";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    db_env_create(&env, 0);
    env->set_cachesize(env, 0, 2 * 1024 * 1024, 1);
    env->set_flags(env, DB_TXN_WRITE_NOSYNC, 1);
    env->set_lg_bsize(env, 4 * 1024 * 1024);
    if (env->open(env, home.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_LOG | DB_PRIVATE, 0) != 0)
      std::abort();
    env->log_set_config(env, DB_LOG_AUTO_REMOVE, 1);
    db_create(&db, env, 0);
    if (db->open(db, nullptr, "records.db", nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0644) != 0) std::abort();
  }
  ~BdbBench() {
    db->close(db, 0);
    env->close(env, 0);
  }
  bool read(int n, uint8_t* out) {
    char key[kKeyLength + 1];
    std::snprintf(key, sizeof key, "%08d", n);
    DBT k{}, d{};
    k.data = key;
    k.size = kKeyLength;
    d.data = out;
    d.ulen = kRecordLength;
    d.flags = DB_DBT_USERMEM;
    return db->get(db, nullptr, &k, &d, 0) == 0;
  }
  bool put(uint8_t* r) {
    DBT k{}, d{};
    k.data = r;
    k.size = kKeyLength;
    d.data = r;
    d.size = kRecordLength;
    return db->put(db, nullptr, &k, &d, 0) == 0;
  }
};

std::unique_ptr<BdbBench> bdb;

void BerkeleyDB_Insert(benchmark::State& state) {
  uint8_t r[kRecordLength];
  for (auto _ : state) {
    bdb = std::make_unique<BdbBench>();
    for (int n : insert_order()) {
      make_record(n, r, 'i');
      if (!bdb->put(r)) state.SkipWithError("put failed");
    }
  }
  state.SetItemsProcessed(record_count());
}

void BerkeleyDB_RandomRead(benchmark::State& state) {
  uint8_t r[kRecordLength];
  for (auto _ : state)
    for (int n : read_order())
      if (!bdb->read(n, r) || get_u32(r, kKeyLength) != static_cast<uint32_t>(n)) state.SkipWithError("get failed");
  state.SetItemsProcessed(record_count());
}

void BerkeleyDB_Scan(benchmark::State& state) {
  int seen = 0;
  uint8_t r[kRecordLength];
  for (auto _ : state) {
    DBC* cursor = nullptr;
    bdb->db->cursor(bdb->db, nullptr, &cursor, 0);
    DBT k{}, d{};
    d.data = r;
    d.ulen = kRecordLength;
    d.flags = DB_DBT_USERMEM;
    while (cursor->get(cursor, &k, &d, DB_NEXT) == 0) ++seen;
    cursor->close(cursor);
  }
  if (seen != record_count()) state.SkipWithError("scan short");
  state.SetItemsProcessed(record_count());
}

void BerkeleyDB_RandomRewrite(benchmark::State& state) {
  uint8_t r[kRecordLength];
  for (auto _ : state) {
    for (int n : rewrite_order()) {
      if (!bdb->read(n, r)) state.SkipWithError("get failed");
      make_record(n, r, 'r');
      if (!bdb->put(r)) state.SkipWithError("put failed");
    }
  }
  bdb.reset();
  state.SetItemsProcessed(static_cast<int64_t>(rewrite_order().size()));
}

// Each step runs once, in the order registered: every engine's insert
// before its reads.
#define VORN_STEP(f) BENCHMARK(f)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
VORN_STEP(Native_Insert);
VORN_STEP(Native_RandomRead);
VORN_STEP(Native_Scan);
VORN_STEP(Native_RandomRewrite);
VORN_STEP(SQLite_Insert);
VORN_STEP(SQLite_RandomRead);
VORN_STEP(SQLite_Scan);
VORN_STEP(SQLite_RandomRewrite);
VORN_STEP(BerkeleyDB_Insert);
VORN_STEP(BerkeleyDB_RandomRead);
VORN_STEP(BerkeleyDB_Scan);
VORN_STEP(BerkeleyDB_RandomRewrite);

}  // namespace
