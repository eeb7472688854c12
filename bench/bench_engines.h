// The engines the native-file benchmarks measure, behind one interface: the
// native driver (native_bench_file.h), LMDB, Berkeley DB in three setups and
// SQLite in two. Every engine stores the same 100-byte records under the
// same 8-byte keys, and each change is its own call or transaction.
//
// What each engine's change has reached when its call returns, and what a
// killed process leaves, is in kEngines[].durability: the benchmarks print
// it with their figures, since the engines do not all promise the same.
#pragma once

#include <db.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native_bench_file.h"

namespace vorn::bench {

// Puts several storage libraries behind one small set of record operations, so that a benchmark
// can drive any of them with the same loop. engines_chosen turns an environment variable into a
// list of kinds, make_engine builds the object for one kind, and its constructor leaves the store
// open and ready for calls. A failure during setup ends the process through engine_failed, while a
// failure of a single operation comes back as false or as a smaller count. The SQLite, Berkeley DB
// and LMDB engines build keys and records in member buffers that the next call overwrites, so one
// object serves one call at a time. Destroying the object closes the store.
class Engine {
 public:
  // make_engine hands engines out as unique_ptr<Engine>; without a virtual destructor the derived
  // one, which closes the store, would not run.
  virtual ~Engine() = default;
  virtual bool insert(int n, uint8_t fill) = 0;
  virtual bool read(int n) = 0;  // true when the record read is n's
  // Reads up to count records in key order from the first key not below
  // n's (from the first record for n < 0); the number read.
  virtual int scan(int n, int count) = 0;
  // A read of n's record, then its rewrite (held, or in one transaction).
  virtual bool rewrite(int n, uint8_t fill) = 0;
  virtual bool remove(int n) = 0;
};

// The values double as indexes into kEngines (see engine_info), so the order here and the order of
// the table must stay the same.
enum class EngineKind { native, lmdb, berkeley_bare, berkeley_fair, sqlite_fair, sqlite_today, berkeley_today };
// Must equal the number of enumerators. If it were larger than the table's list, the extra entries
// would be zero-filled and their null names would reach strncasecmp in engines_chosen.
constexpr int kEngineKinds = 7;

struct EngineInfo {
  EngineKind kind;
  const char* name;
  const char* setup;
  const char* durability;
};

// Entry i must describe the kind whose value is i. A new kind needs its enumerator, the count, an
// entry at the same position and a case in make_engine.
inline constexpr EngineInfo kEngines[kEngineKinds] = {
    {EngineKind::native, "native", "the native driver through its vector, as the file manager calls it",
     "each change is written to the OS (pwrite, or a store into the file's shared mapping) before the call "
     "returns, its rollback journal first; a killed process loses no change a call returned, and one it left "
     "half made is put back by the next writer; nothing is forced to the disk"},
    {EngineKind::lmdb, "LMDB",
     "mapped, multi-process (lock file), one writer at a time, MDB_NOSYNC, a write transaction per change",
     "the commit writes the transaction's pages and the meta page to the OS (pwrite) without fsync; a killed "
     "process loses no committed change (copy-on-write: a half-made transaction is never seen); a system crash "
     "can lose or corrupt the last transactions"},
    {EngineKind::berkeley_bare, "Berkeley DB (no env)",
     "a B-tree without an environment: no log, no locks, no transactions, a private 2 MB cache",
     "a change stays in the process's own cache until the page is evicted or the file closed; a killed process "
     "loses every change still cached and can leave the file inconsistent; no other process may share the file"},
    {EngineKind::berkeley_fair, "Berkeley DB (fair)",
     "a B-tree in a transactional environment with its regions in files and locking (DB_INIT_LOCK), joinable "
     "by other processes, an auto-committed transaction per change, a 2 MB cache",
     "the commit writes the log record to the OS (DB_TXN_WRITE_NOSYNC), the data pages stay cached; a killed "
     "process loses no committed change once the environment is recovered (DB_RECOVER)"},
    {EngineKind::sqlite_fair, "SQLite (fair)",
     "a WITHOUT ROWID table (records in the key's B-tree), journal_mode=OFF, synchronous=OFF, a 2 MB cache",
     "each statement's pages are written to the OS when it ends, without fsync; a process killed inside a "
     "statement can leave the database corrupt (no journal)"},
    {EngineKind::sqlite_today, "SQLite (today)", "a rowid table with the key as a separate primary-key index, "
     "otherwise as the fair setup",
     "as SQLite (fair)"},
    {EngineKind::berkeley_today, "Berkeley DB (today)",
     "as Berkeley DB (fair) in a private environment without locks (DB_PRIVATE): no other process can join it",
     "the log reaches the OS at each commit as in the fair setup; the cache is the process's own memory"},
};

// The engines VORN_BENCH_ENGINES names, a comma list of name beginnings
// (case-insensitive; "Berkeley" names every Berkeley DB setup); every engine
// without it. Exits on a name no engine starts with.
inline std::vector<EngineKind> engines_chosen() {
  // A null pointer (variable not set) chooses the whole table in its own order; a variable that is
  // set but empty goes through the loop below instead.
  const char* only = std::getenv("VORN_BENCH_ENGINES");
  std::vector<EngineKind> out;
  for (const EngineInfo& e : kEngines)
    if (!only) out.push_back(e.kind);
  const std::string list = only ? only : "";
  // With "LMDB,native" (11 characters) the first turn takes 0 to 4 and moves to 5; the second
  // finds no comma, so min turns npos into 11, and at becomes 12, which ends the loop. The <= lets
  // an empty piece after a trailing comma be seen, and it is refused like an unknown name.
  for (size_t at = 0; only && at <= list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    // Blanks are not trimmed: "LMDB, SQLite" yields " SQLite", which matches no engine and exits.
    const std::string name = list.substr(at, comma - at);
    bool named = false;
    for (const EngineInfo& e : kEngines) {
      // Only the length of the typed name is compared, so "sqlite" picks both SQLite setups and
      // "sqlite (t" just the second. An empty name would match every entry at length 0, hence the
      // separate test.
      if (name.empty() || strncasecmp(e.name, name.c_str(), name.size()) != 0) continue;
      named = true;
      // Overlapping names add a kind once, at its first mention: "lmdb,sqlite,lmdb" gives LMDB and
      // then the two SQLite setups.
      if (std::find(out.begin(), out.end(), e.kind) == out.end()) out.push_back(e.kind);
    }
    if (!named) {
      std::fprintf(stderr, "VORN_BENCH_ENGINES: no engine is named %s\n", name.c_str());
      std::exit(2);
    }
    at = comma + 1;
  }
  return out;
}

// Relies on the table being in enumerator order; there is no range check.
inline const EngineInfo& engine_info(EngineKind kind) { return kEngines[static_cast<int>(kind)]; }

// Leaves through exit, so the destructors of local objects, and of the engine under construction,
// do not run. The status is 1, against 2 for a bad engine name.
[[noreturn]] inline void engine_failed(const char* engine, const char* what, const char* detail) {
  std::fprintf(stderr, "%s: %s failed: %s\n", engine, what, detail);
  std::exit(1);
}

class NativeEngine : public Engine {
 public:
  // The one engine for which create makes a difference: it selects the mode in which the file is
  // opened.
  NativeEngine(const std::string& dir, bool create)
      : file_(dir, create ? NativeBenchFile::Mode::kCreate : NativeBenchFile::Mode::kOpen) {}
  bool insert(int n, uint8_t fill) override { return file_.write(n, fill); }
  bool read(int n) override { return file_.read(n); }
  int scan(int n, int count) override { return file_.scan(n, count); }
  bool rewrite(int n, uint8_t fill) override { return file_.rewrite(n, fill); }
  bool remove(int n) override { return file_.remove(n); }

 private:
  NativeBenchFile file_;
};

class SqliteEngine : public Engine {
 public:
  SqliteEngine(const std::string& dir, bool fair) {
    if (sqlite3_open((dir + "/bench.sqlite").c_str(), &db_) != SQLITE_OK)
      engine_failed("SQLite", "open", sqlite3_errmsg(db_));
    // Runs before the table is made and the statements are prepared, so every write, the table's
    // creation included, is done under these settings.
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    exec(fair ? "CREATE TABLE IF NOT EXISTS records(k BLOB PRIMARY KEY, r BLOB) WITHOUT ROWID"
              : "CREATE TABLE IF NOT EXISTS records(k BLOB PRIMARY KEY, r BLOB)");
    // The statements are compiled once and reused, which keeps SQL parsing out of each operation.
    // They need the table to exist already, so they come after the CREATE.
    insert_ = prepare("INSERT INTO records VALUES(?, ?)");
    select_ = prepare("SELECT r FROM records WHERE k = ?");
    scan_ = prepare("SELECT r FROM records ORDER BY k");
    scan_from_ = prepare("SELECT r FROM records WHERE k >= ? ORDER BY k");
    update_ = prepare("UPDATE records SET r = ? WHERE k = ?");
    delete_ = prepare("DELETE FROM records WHERE k = ?");
  }
  ~SqliteEngine() override {
    // sqlite3_close refuses to close a connection that still has statements, so they are finalized
    // first.
    for (sqlite3_stmt* s : {insert_, select_, scan_, scan_from_, update_, delete_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  bool insert(int n, uint8_t fill) override {
    make_record(n, record_, fill);
    // The key is the first kKeyLength bytes of the record itself. SQLITE_STATIC makes SQLite keep
    // the pointer without copying, so record_ must not change until the statement has been
    // stepped; each method binds again before its next step.
    sqlite3_bind_blob(insert_, 1, record_, kKeyLength, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 2, record_, kRecordLength, SQLITE_STATIC);
    return step_done(insert_);
  }
  bool read(int n) override {
    key_text(n, key_);
    sqlite3_bind_blob(select_, 1, key_, kKeyLength, SQLITE_STATIC);
    const bool ok = sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_bytes(select_, 0) == kRecordLength;
    // The blob belongs to the statement and is gone after the reset, so it is copied out first.
    if (ok) std::memcpy(record_, sqlite3_column_blob(select_, 0), kRecordLength);
    sqlite3_reset(select_);
    // Compares the number stored right behind the key with n, so a record filed under the wrong
    // key counts as a failed read.
    return ok && get_u32(record_, kKeyLength) == static_cast<uint32_t>(n);
  }
  int scan(int n, int count) override {
    sqlite3_stmt* s = scan_;
    if (n >= 0) {
      key_text(n, key_);
      s = scan_from_;
      sqlite3_bind_blob(s, 1, key_, kKeyLength, SQLITE_STATIC);
    }
    int seen = 0;
    // The count is tested first, so no row beyond the last wanted one is fetched.
    while (seen < count && sqlite3_step(s) == SQLITE_ROW) {
      std::memcpy(record_, sqlite3_column_blob(s, 0), kRecordLength);
      ++seen;
    }
    // A scan usually stops before the last row; the reset ends the statement's read and lets it
    // start from the beginning next time.
    sqlite3_reset(s);
    return seen;
  }
  bool rewrite(int n, uint8_t fill) override {
    if (!read(n)) return false;
    make_record(n, record_, fill);
    sqlite3_bind_blob(update_, 1, record_, kRecordLength, SQLITE_STATIC);
    sqlite3_bind_blob(update_, 2, record_, kKeyLength, SQLITE_STATIC);
    // An UPDATE that matches no row also ends with SQLITE_DONE, so the change count is what shows
    // that the record was there. remove needs the same test.
    return step_done(update_) && sqlite3_changes(db_) == 1;
  }
  bool remove(int n) override {
    key_text(n, key_);
    sqlite3_bind_blob(delete_, 1, key_, kKeyLength, SQLITE_STATIC);
    return step_done(delete_) && sqlite3_changes(db_) == 1;
  }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) engine_failed("SQLite", sql, sqlite3_errmsg(db_));
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) engine_failed("SQLite", sql, sqlite3_errmsg(db_));
    return s;
  }
  // For statements that return no rows. The reset is needed after success and failure alike,
  // before the statement can be bound and run again; a duplicate key on insert ends here as false.
  static bool step_done(sqlite3_stmt* s) {
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr, *select_ = nullptr, *scan_ = nullptr, *scan_from_ = nullptr, *update_ = nullptr,
               *delete_ = nullptr;
  uint8_t record_[kRecordLength] = {};
  char key_[kKeyLength + 1] = {};
};

class BerkeleyEngine : public Engine {
 public:
  enum class Setup { joinable, private_environment, no_environment };

  BerkeleyEngine(const std::string& dir, Setup setup) {
    if (setup == Setup::no_environment) {
      check("db_create", db_create(&db_, nullptr, 0));
      // Zero gigabytes plus 2 MB, in one cache region. It has to be set before the open.
      check("set_cachesize", db_->set_cachesize(db_, 0, 2 * 1024 * 1024, 1));
      check("open", db_->open(db_, nullptr, (dir + "/records.db").c_str(), nullptr, DB_BTREE, DB_CREATE, 0644));
      // env_ stays null in this setup, and the destructor relies on that.
      return;
    }
    check("db_env_create", db_env_create(&env_, 0));
    env_->set_cachesize(env_, 0, 2 * 1024 * 1024, 1);
    env_->set_flags(env_, DB_TXN_WRITE_NOSYNC, 1);
    env_->set_lg_bsize(env_, 4 * 1024 * 1024);
    // Several processes of a joinable environment can deadlock on pages: the
    // youngest waiter is refused and its operation done again.
    env_->set_lk_detect(env_, DB_LOCK_DEFAULT);
    const uint32_t subsystems = DB_CREATE | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_LOG;
    // The cache, log buffer and deadlock settings above take effect at this open, so they must
    // precede it. Only the joinable setup gets the lock subsystem; the other keeps its regions in
    // process memory.
    check("environment open", env_->open(env_, dir.c_str(),
                                         setup == Setup::joinable ? subsystems | DB_INIT_LOCK : subsystems | DB_PRIVATE,
                                         0));
    env_->log_set_config(env_, DB_LOG_AUTO_REMOVE, 1);
    check("db_create", db_create(&db_, env_, 0));
    // The name is relative to the environment's home directory, unlike the full path used without
    // an environment. Opening with DB_AUTO_COMMIT makes each later put or del without a
    // transaction handle a transaction of its own.
    check("open", db_->open(db_, nullptr, "records.db", nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0644));
  }
  ~BerkeleyEngine() override {
    // Closing with flags 0 writes the cached pages to the file, which is how the setup without a
    // log gets its changes out. The database goes before the environment it belongs to.
    db_->close(db_, 0);
    if (env_) env_->close(env_, 0);
  }
  bool insert(int n, uint8_t fill) override {
    make_record(n, record_, fill);
    // put passes no DB_NOOVERWRITE, so an existing key is replaced and the call answers true,
    // where SQLite and LMDB answer false.
    return again([&] { return put(); });
  }
  bool read(int n) override {
    key_text(n, key_);
    int result = 0;
    again([&] {
      DBT k = key_dbt(), d = record_dbt();
      return result = db_->get(db_, nullptr, &k, &d, 0);
    });
    return result == 0 && get_u32(record_, kKeyLength) == static_cast<uint32_t>(n);
  }
  int scan(int n, int count) override {
    int seen = 0;
    again([&] {
      // A deadlock starts the whole scan again, so the count of the refused attempt is dropped.
      seen = 0;
      DBC* cursor = nullptr;
      if (int st = db_->cursor(db_, nullptr, &cursor, 0)) return st;
      DBT k{}, d = record_dbt();
      int st = 0;
      if (n >= 0) {
        key_text(n, key_);
        // DB_SET_RANGE and DB_NEXT write the key they find into the caller's memory, so the search
        // key is copied to a buffer of its own and key_ is left alone.
        std::memcpy(found_key_, key_, kKeyLength);
        k.data = found_key_;
        k.size = kKeyLength;
        k.ulen = kKeyLength;
        k.flags = DB_DBT_USERMEM;
        st = cursor->get(cursor, &k, &d, DB_SET_RANGE);
        if (st == 0) ++seen;
      }
      while (st == 0 && seen < count && (st = cursor->get(cursor, &k, &d, DB_NEXT)) == 0) ++seen;
      // Closed on every path, before again can repeat the work, so that the cursor's locks are
      // released.
      cursor->close(cursor);
      // Running out of records is the normal end of a scan. For n < 0 the first DB_NEXT on the
      // unpositioned cursor gives the first record.
      return st == DB_NOTFOUND ? 0 : st;
    });
    return seen;
  }
  bool rewrite(int n, uint8_t fill) override {
    if (!read(n)) return false;
    make_record(n, record_, fill);
    return again([&] { return put(); });
  }
  bool remove(int n) override {
    key_text(n, key_);
    return again([&] {
      DBT k = key_dbt();
      return db_->del(db_, nullptr, &k, 0);
    });
  }

 private:
  void check(const char* what, int result) {
    if (result != 0) engine_failed("Berkeley DB", what, db_strerror(result));
  }
  // Runs operation (which answers a Berkeley DB status) again while it is
  // refused as a deadlock's victim; true when it ends with 0.
  template <typename Operation>
  static bool again(Operation&& operation) {
    int st;
    while ((st = operation()) == DB_LOCK_DEADLOCK) {
    }
    return st == 0;
  }
  DBT key_dbt() {
    DBT k{};
    k.data = key_;
    k.size = kKeyLength;
    return k;
  }
  // DB_DBT_USERMEM has the library write straight into record_; a stored record longer than ulen
  // gives an error status instead of an overrun.
  DBT record_dbt() {
    DBT d{};
    d.data = record_;
    d.ulen = kRecordLength;
    d.flags = DB_DBT_USERMEM;
    return d;
  }
  int put() {
    DBT k{}, d{};
    k.data = record_;
    k.size = kKeyLength;
    d.data = record_;
    d.size = kRecordLength;
    return db_->put(db_, nullptr, &k, &d, 0);
  }
  DB_ENV* env_ = nullptr;
  DB* db_ = nullptr;
  uint8_t record_[kRecordLength] = {};
  char key_[kKeyLength + 1] = {};
  uint8_t found_key_[kKeyLength] = {};
};

class LmdbEngine : public Engine {
 public:
  // records: how many the file is meant to hold, for the map's size.
  LmdbEngine(const std::string& dir, int records) {
    check("mdb_env_create", mdb_env_create(&env_));
    // Room for the records with their copies of pages not yet reused.
    const size_t map = std::max<size_t>(size_t{256} << 20, static_cast<size_t>(records) * 2048);
    check("mdb_env_set_mapsize", mdb_env_set_mapsize(env_, map));
    check("mdb_env_set_maxreaders", mdb_env_set_maxreaders(env_, 64));
    // MDB_NOTLS ties the reader slot to the transaction object instead of the thread, which suits
    // a reader_ kept for the engine's whole life.
    check("mdb_env_open", mdb_env_open(env_, dir.c_str(), MDB_NOSYNC | MDB_NOTLS, 0644));
    MDB_txn* txn = nullptr;
    check("mdb_txn_begin", mdb_txn_begin(env_, nullptr, 0, &txn));
    check("mdb_dbi_open", mdb_dbi_open(txn, nullptr, 0, &dbi_));
    // The database handle becomes usable by later transactions only once the transaction that
    // opened it has committed.
    check("mdb_txn_commit", mdb_txn_commit(txn));
    check("mdb_txn_begin", mdb_txn_begin(env_, nullptr, MDB_RDONLY, &reader_));
    // Gives up the snapshot but keeps the slot. A reader left active would stop writers from
    // reusing freed pages, and the file would grow towards the map size.
    mdb_txn_reset(reader_);
  }
  ~LmdbEngine() override {
    // Frees the reset transaction; all transactions must be finished before the environment is
    // closed.
    mdb_txn_abort(reader_);
    mdb_env_close(env_);
  }
  bool insert(int n, uint8_t fill) override {
    make_record(n, record_, fill);
    // With MDB_NOOVERWRITE an existing key makes put answer false, so the transaction is aborted
    // and the stored record stays.
    return change([&](MDB_txn* txn) { return put(txn, MDB_NOOVERWRITE); });
  }
  bool read(int n) override {
    if (mdb_txn_renew(reader_) != 0) return false;
    const bool ok = get(reader_, n);
    mdb_txn_reset(reader_);
    return ok;
  }
  int scan(int n, int count) override {
    if (mdb_txn_renew(reader_) != 0) return 0;
    MDB_cursor* cursor = nullptr;
    int seen = 0;
    if (mdb_cursor_open(reader_, dbi_, &cursor) == 0) {
      MDB_val k = key_val(n), v{};
      // With MDB_FIRST the key is output only, so for n < 0 it does not matter what key_ still
      // holds.
      int st = mdb_cursor_get(cursor, &k, &v, n >= 0 ? MDB_SET_RANGE : MDB_FIRST);
      while (st == 0 && seen < count && v.mv_size == kRecordLength) {
        std::memcpy(record_, v.mv_data, kRecordLength);
        ++seen;
        st = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
      }
      mdb_cursor_close(cursor);
    }
    mdb_txn_reset(reader_);
    return seen;
  }
  bool rewrite(int n, uint8_t fill) override {
    return change([&](MDB_txn* txn) {
      // The read uses the write transaction itself, so no other writer can change the record
      // between the check and the put.
      if (!get(txn, n)) return false;
      make_record(n, record_, fill);
      return put(txn, 0);
    });
  }
  bool remove(int n) override {
    return change([&](MDB_txn* txn) {
      MDB_val k = key_val(n);
      return mdb_del(txn, dbi_, &k, nullptr) == 0;
    });
  }

 private:
  void check(const char* what, int result) {
    if (result != 0) engine_failed("LMDB", what, mdb_strerror(result));
  }
  // One write transaction: committed when work answers true.
  template <typename Work>
  bool change(Work&& work) {
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(env_, nullptr, 0, &txn) != 0) return false;
    if (!work(txn)) {
      mdb_txn_abort(txn);
      return false;
    }
    // The commit frees the transaction even when it fails, so there is no abort after it.
    return mdb_txn_commit(txn) == 0;
  }
  MDB_val key_val(int n) {
    if (n >= 0) key_text(n, key_);
    return MDB_val{kKeyLength, key_};
  }
  bool get(MDB_txn* txn, int n) {
    MDB_val k = key_val(n), v{};
    if (mdb_get(txn, dbi_, &k, &v) != 0 || v.mv_size != kRecordLength) return false;
    // v points into the map and is valid only while the transaction lasts, so the bytes are copied
    // before the caller resets or commits it.
    std::memcpy(record_, v.mv_data, kRecordLength);
    return get_u32(record_, kKeyLength) == static_cast<uint32_t>(n);
  }
  bool put(MDB_txn* txn, unsigned flags) {
    MDB_val k{kKeyLength, record_}, v{kRecordLength, record_};
    return mdb_put(txn, dbi_, &k, &v, flags) == 0;
  }
  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
  MDB_txn* reader_ = nullptr;  // reset between reads, renewed for each
  uint8_t record_[kRecordLength] = {};
  char key_[kKeyLength + 1] = {};
};

// The engine of kind on the files in dir: made there when create, else
// opened (those whose files other processes can share); records is the
// number of records the work will hold.
inline std::unique_ptr<Engine> make_engine(EngineKind kind, const std::string& dir, bool create, int records) {
  switch (kind) {
    case EngineKind::native: return std::make_unique<NativeEngine>(dir, create);
    case EngineKind::lmdb: return std::make_unique<LmdbEngine>(dir, records);
    case EngineKind::berkeley_bare:
      return std::make_unique<BerkeleyEngine>(dir, BerkeleyEngine::Setup::no_environment);
    case EngineKind::berkeley_fair: return std::make_unique<BerkeleyEngine>(dir, BerkeleyEngine::Setup::joinable);
    case EngineKind::sqlite_fair: return std::make_unique<SqliteEngine>(dir, true);
    case EngineKind::sqlite_today: return std::make_unique<SqliteEngine>(dir, false);
    case EngineKind::berkeley_today:
      return std::make_unique<BerkeleyEngine>(dir, BerkeleyEngine::Setup::private_environment);
  }
  // Reached only by a value outside the enumeration, since every enumerator returns above.
  std::abort();
}

}  // namespace vorn::bench
