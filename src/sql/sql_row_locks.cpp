#include "sql/sql_row_locks.h"

#include <cstring>
#include <utility>

#include "files/status/file_status.h"
#include "sql/sql_log.h"

namespace vorn {

namespace {

constexpr uint32_t kWaitForever = 0xFFFFFFFF;

bool fail(arb* a, uint32_t status) {
  a->status = status;
  return false;
}

bool server_locks(const SqlTable& table) { return table.source && table.source->dbms == "PostgreSQL"; }

std::string key_text(const std::vector<uint8_t>& key) { return std::string(key.begin(), key.end()); }

SqlKeySearch primary_key(const std::vector<uint8_t>& key) {
  SqlKeySearch where;
  where.match = SqlKeyMatch::kEqual;
  where.value = key.data();
  where.length = static_cast<uint16_t>(key.size());
  return where;
}

// Reads the row of key into row, on the statement given (a row lock's
// transaction) or the table's own; suffix ends the select (" for update").
bool read_row(SqlTable& table, SqlStatement* statement, const std::vector<uint8_t>& key, const std::string& suffix,
              std::vector<uint8_t>& row, uint32_t& status) {
  const bool found = sb_select_one(table, primary_key(key), suffix, row.data(), status, statement);
  if (!found && status == kFmNotFound) status = kFmKeyNotFound;
  return found;
}

// PostgreSQL: the row locked in a transaction of its own connection.
bool lock_on_server(arb* a, SqlTable& table, const std::vector<uint8_t>& key, std::vector<uint8_t>& row,
                    SqlStatement*& transaction) {
  transaction = sb_private_stmt(table.source);
  if (!transaction) return fail(a, kFmOtherError);
  std::string suffix = " for update";
  if (a->lock_wait == 0) {
    suffix += " nowait";
  } else if (a->lock_wait != kWaitForever) {
    // Hundredths of a second. Waiting until the lock is free is the
    // server's default (lock_timeout 0), and "set local" ends with the
    // transaction.
    const uint64_t ms = uint64_t{a->lock_wait} * 10;
    if (!sb_exec(transaction, "set local lock_timeout = " + std::to_string(ms))) {
      const uint32_t status = sb_error(transaction);
      sb_free_private_stmt(transaction);
      return fail(a, status);
    }
  }
  uint32_t status = 0;
  if (read_row(table, transaction, key, suffix, row, status)) return true;
  sb_free_private_stmt(transaction);
  transaction = nullptr;
  return fail(a, status);
}

// Ends the lock's transaction; while streams still hold the row, it is
// locked again (waiting as a says) so that it stays theirs. False, with
// status, when the commit asked for failed: the change did not happen.
bool after_change(arb* a, SqlTable& table, const std::vector<uint8_t>& key, SqlRowLock& lock, bool commit,
                  uint32_t& status) {
  if (!lock.transaction) return true;
  uint32_t end_status = 0;
  const bool ended = sb_end_transaction(lock.transaction, commit, &end_status);
  if (!ended) sb_log(sql_log_class::kErrors, "%s of a held row of %s failed (%u)\n", commit ? "commit" : "rollback",
                     table.table_name.c_str(), end_status);
  const bool committed = ended || !commit;
  if (!committed) status = end_status;
  if (lock.holders <= 1) return committed;
  sb_free_private_stmt(lock.transaction);
  std::vector<uint8_t> row(sb_record_size(table));
  const uint32_t held_status = a->status;
  if (!lock_on_server(a, table, key, row, lock.transaction)) {
    // The other holders lost the row: their rewrites will say so.
    sb_log(sql_log_class::kErrors, "row lock of %s lost after a change (%u)\n", table.table_name.c_str(), a->status);
    lock.transaction = nullptr;
    lock.lost = a->status;
  }
  a->status = held_status;
  return committed;
}

void free_lock(SqlTableStreams& streams, const std::string& key) {
  auto it = streams.locks.find(key);
  if (it == streams.locks.end()) return;
  sb_free_private_stmt(it->second->transaction);
  streams.locks.erase(it);
}

// Without server locks: inside one write transaction, the row is read
// again and changed only when it is still as held.
bool change_if_unchanged(arb* a, SqlTable& table, SqlRowLock& lock, const std::vector<uint8_t>& key,
                         const uint8_t* record, int64_t& rows) {
  uint32_t status = 0;
  // Each of these texts keeps a statement of the table prepared.
  auto run = [&](const char* text) {
    SqlStatement* statement = sb_table_statement(table, text, status);
    if (!statement) return false;
    if (sb_exec(statement, text)) return true;
    status = sb_error(statement);
    return false;
  };
  if (!run("begin immediate")) return fail(a, status);
  std::vector<uint8_t> now(sb_record_size(table));
  bool ok = read_row(table, nullptr, key, "", now, status);
  if (ok && now != lock.image) status = kFmLocked;  // another process changed it since the hold
  ok = ok && now == lock.image;
  ok = ok && (record ? sb_update_row(table, record, primary_key(key), rows, status)
                     : sb_delete_row(table, primary_key(key), rows, status));
  const uint32_t change_status = status;
  const bool ended = run(ok ? "commit" : "rollback");
  if (!ok) status = change_status;
  if (!(ok && ended)) return fail(a, status);
  if (record) std::memcpy(lock.image.data(), record, std::min(lock.image.size(), sb_record_size(table)));
  return true;
}

}  // namespace

bool sb_hold(arb* a, SqlStream& s) {
  SqlTable& table = *s.table;
  sb_release_hold(s);
  SqlTableStreams& streams = sb_streams_of(table);
  const std::string key = key_text(s.row_key);
  auto it = streams.locks.find(key);
  uint32_t status = 0;
  if (it != streams.locks.end()) {
    // Another stream of this process holds the row: share it, unless asked
    // not to take over holds.
    if (a->mode & arb_mode::kRefuseHeld) return fail(a, kFmHeldByOther);
    sb_log(sql_log_class::kLockTakeover, "%p - sharing lock of row with %u holders\n", static_cast<void*>(&s),
           it->second->holders);
    SqlRowLock& lock = *it->second;
    if (!read_row(table, lock.transaction, s.row_key, "", s.row, status)) return fail(a, status);
    ++lock.holders;
  } else {
    auto lock = std::make_unique<SqlRowLock>();
    if (server_locks(table)) {
      if (!lock_on_server(a, table, s.row_key, s.row, lock->transaction)) return false;
    } else {
      // A row this call has just selected is as current as a read again
      // would make it; the change compares with it either way.
      if (!s.row_fresh && !read_row(table, nullptr, s.row_key, "", s.row, status)) return fail(a, status);
      lock->image = s.row;
    }
    lock->holders = 1;
    streams.locks[key] = std::move(lock);
  }
  s.held = true;
  s.held_key = s.row_key;
  a->status = 0;
  return true;
}

void sb_release_hold(SqlStream& s) {
  if (!s.held || !s.table) return;
  s.held = false;
  SqlTableStreams& streams = sb_streams_of(*s.table);
  const std::string key = key_text(s.held_key);
  auto it = streams.locks.find(key);
  sb_log(sql_log_class::kRecordCalls, "releasing %p - holders %u\n", static_cast<void*>(&s),
         it == streams.locks.end() ? 0u : it->second->holders);
  if (it == streams.locks.end()) return;
  if (--it->second->holders == 0) free_lock(streams, key);
}

bool sb_change_held(arb* a, SqlStream& s, const uint8_t* record) {
  if (!s.held) return fail(a, kFmNotHeld);
  SqlTable& table = *s.table;
  SqlTableStreams& streams = sb_streams_of(table);
  auto it = streams.locks.find(key_text(s.held_key));
  if (it == streams.locks.end() || (server_locks(table) && !it->second->transaction)) {
    const uint32_t status = it != streams.locks.end() && it->second->lost ? it->second->lost : kFmNotHeld;
    sb_release_hold(s);
    return fail(a, status);
  }
  SqlRowLock& lock = *it->second;
  int64_t rows = 0;
  uint32_t status = 0;
  bool ok;
  if (lock.transaction) {
    SqlStatement* change = sb_private_second(lock.transaction);
    ok = change && (record ? sb_update_row(table, record, primary_key(s.held_key), rows, status, change)
                           : sb_delete_row(table, primary_key(s.held_key), rows, status, change));
    if (!change) status = kFmOtherError;
    const bool committed = after_change(a, table, s.held_key, lock, ok && rows > 0, status);
    ok = ok && committed;
    if (!ok) a->status = status;
  } else {
    ok = change_if_unchanged(a, table, lock, s.held_key, record, rows);
  }
  // A change that meets no row did not happen.
  if (ok && rows <= 0) {
    ok = false;
    a->status = kFmKeyNotFound;
  }
  if (ok) {
    ++streams.changes;
    a->status = 0;
  }
  sb_release_hold(s);
  return ok;
}

void sb_drop_row_locks(SqlTableStreams& streams) {
  for (auto& [key, lock] : streams.locks) sb_free_private_stmt(lock->transaction);
  streams.locks.clear();
}

}  // namespace vorn
