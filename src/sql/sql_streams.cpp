#include "sql/sql_streams.h"

#include <algorithm>
#include <cstring>

#include "files/status/file_status.h"
#include "sql/sql_driver.h"
#include "sql/sql_log.h"
#include "sql/sql_row_locks.h"

namespace vorn {

namespace {

using namespace arb_mode;

constexpr uint32_t kLargestWindow = 4096;

SqlStream* block_of(STRM* stream) { return stream ? static_cast<SqlStream*>(stream->driver_block) : nullptr; }

// The stream's block when its table is mapped; else the status says why.
SqlStream* ready(arb* a, STRM* stream) {
  SqlStream* s = block_of(stream);
  if (s && s->table && s->table->mapped) return s;
  a->status = kFmNotFound;  // no cursor can be had
  return nullptr;
}

bool fail(arb* a, uint32_t status) {
  a->status = status;
  return false;
}

// The order a stream reads key k in: a key with duplicates is followed by
// the primary key's parts, so that every row has a place of its own.
SqlKey walk_key(const SqlTable& table, uint8_t k) {
  SqlKey walk = k < table.keys.size() ? table.keys[k] : SqlKey{};
  if (!walk.unique && !table.keys.empty())
    for (const SqlKeyPart& part : table.keys[0].parts) walk.parts.push_back(part);
  walk.unique = true;
  return walk;
}

std::vector<uint8_t> gather(const SqlKey& key, const uint8_t* record) {
  std::vector<uint8_t> out;
  for (const SqlKeyPart& part : key.parts) out.insert(out.end(), record + part.offset, record + part.offset + part.length);
  return out;
}

void close_window(SqlStream& s) {
  if (!s.cursor) return;
  sb_log(sql_log_class::kRecordCalls, "%p - dropping cursor_%u\n", static_cast<void*>(s.cursor), s.cursor->cursor_number);
  // The columns stay bound: the next window is most often the same text.
  sb_end_cursor(s.cursor);
  s.window = 0;
}

void unposition(SqlStream& s) {
  close_window(s);
  s.at = SqlStream::At::kNowhere;
}

// The stream gives up its hold, its position and its cursor statement.
void end_stream(SqlStream& s) {
  sb_release_hold(s);
  unposition(s);
  sb_free_stmt(s.cursor, __LINE__);
  s.cursor = nullptr;
}

// Opens the next window: from the start search, or after the row last read.
bool open_window(arb* a, SqlStream& s) {
  SqlTable& table = *s.table;
  close_window(s);
  if (!sb_need_stmt(s.cursor, table.source, __LINE__)) return fail(a, kFmOtherError);
  SqlKeySearch after;
  after.match = SqlKeyMatch::kGreater;
  after.walk = &s.walk;
  after.value = s.position.data();
  after.length = static_cast<uint16_t>(s.position.size());
  const SqlKeySearch& search = s.at == SqlStream::At::kStart ? s.start : after;
  uint32_t status = 0;
  if (!sb_select(table, s.cursor, search, true, status, s.next_window)) {
    s.cursor->cursor_state = kCursorNone;
    return fail(a, status);
  }
  sb_begin_block(table, s.cursor, s.block, s.next_window);
  s.window = s.next_window;
  s.fetched = 0;
  s.next_window = std::min(s.next_window * 4, kLargestWindow);
  s.changes_seen = sb_streams_of(table).changes;
  return true;
}

// The next row in the stream's order into s.row; status 200360 after the
// last one.
bool next_row(arb* a, SqlStream& s) {
  SqlTable& table = *s.table;
  s.row_fresh = false;
  for (;;) {
    const bool stale = s.window && s.changes_seen != sb_streams_of(table).changes;
    if (!s.window || stale) {
      if (!open_window(a, s)) return false;
      s.row_fresh = true;
    }
    uint32_t status = 0;
    if (sb_next_block_row(table, s.cursor, s.block, s.row.data(), status)) {
      ++s.fetched;
      return true;
    }
    const bool used_up = status == kFmNotFound && s.fetched == s.window;
    close_window(s);
    if (!used_up) return fail(a, status);
    if (s.at == SqlStream::At::kStart && s.fetched == 0) return fail(a, kFmNotFound);
  }
}

// The row in s.row becomes the one last read, and the caller's record.
void deliver(arb* a, SqlStream& s) {
  const SqlTable& table = *s.table;
  s.at = SqlStream::At::kRow;
  s.position = gather(s.walk, s.row.data());
  s.row_key = table.keys.empty() ? std::vector<uint8_t>{} : gather(table.keys[0], s.row.data());
  if (a->mode & kLocate) {
    a->record = s.row.data();
    a->buffer_size = static_cast<uint16_t>(std::min<size_t>(s.row.size(), 0xFFFF));
  } else {
    std::memcpy(a->record, s.row.data(), std::min<size_t>(a->buffer_size, table.record_length));
  }
  a->record_length = table.record_length;
  a->position = s.row_key.data();
  a->position_length = static_cast<uint16_t>(s.row_key.size());
  a->status = 0;
}

// With the hold bit the row just read is held (and read again under the
// hold); a failed hold leaves the stream on the row, holding nothing.
bool hold_if_asked(arb* a, SqlStream& s) {
  if (!(a->mode & kHold)) return true;
  if (!sb_hold(a, s)) return false;
  deliver(a, s);
  return true;
}

// The key argument of a read or start: the key buffer, or key k gathered
// from the record.
void set_start(arb* a, SqlStream& s) {
  SqlTable& table = *s.table;
  s.key_number = a->key_number;
  s.walk = walk_key(table, s.key_number);
  s.start = SqlKeySearch{};
  s.start.walk = &s.walk;
  if (a->mode & kFirst) return;
  const SqlKey key = s.key_number < table.keys.size() ? table.keys[s.key_number] : SqlKey{};
  if (a->mode & kKeyFromBuffer) {
    uint16_t full = 0;
    for (const SqlKeyPart& part : key.parts) full = static_cast<uint16_t>(full + part.length);
    const uint16_t length = a->key_length ? std::min(a->key_length, full) : full;
    s.start_key.assign(a->key, a->key + length);
  } else {
    s.start_key = gather(key, a->record);
  }
  s.start.match = (a->mode & kKeyEqual) ? SqlKeyMatch::kEqual
                  : (a->mode & kGreater) ? SqlKeyMatch::kGreater
                                         : SqlKeyMatch::kGreaterOrEqual;
  s.start.value = s.start_key.data();
  s.start.length = static_cast<uint16_t>(s.start_key.size());
}

// A read by record address: the row whose primary key the arb's position
// holds, without moving the stream's sequence.
bool read_by_address(arb* a, SqlStream& s) {
  SqlTable& table = *s.table;
  if (!a->position || a->position_length != table.primary_key_length) return fail(a, kFmKeyNotFound);
  SqlKeySearch where;
  where.match = SqlKeyMatch::kEqual;
  where.value = a->position;
  where.length = a->position_length;
  uint32_t status = 0;
  if (!sb_select_one(table, where, "limit 1 ", s.row.data(), status))
    return fail(a, status == kFmNotFound ? kFmKeyNotFound : status);
  s.row_fresh = true;
  const std::vector<uint8_t> position = s.position;
  const SqlStream::At at = s.at;
  deliver(a, s);
  if (!hold_if_asked(a, s)) return false;
  s.position = position;
  s.at = at;
  return true;
}

bool sql_attach(arb* a, STRM* stream) {
  SqlTable* table = sb_table_of(stream->file);
  if (!table) return fail(a, kFmOtherError);
  auto s = std::make_unique<SqlStream>();
  s->table = table;
  s->strm = stream;
  s->row.assign(sb_record_size(*table), 0);
  sb_streams_of(*table).streams.push_back(s.get());
  // The stream owns its block from here on; detach takes it back.
  stream->driver_block = s.release();
  a->position = nullptr;
  a->position_length = table->primary_key_length;
  return true;
}

bool sql_detach(arb*, STRM* stream) {
  const std::unique_ptr<SqlStream> s(block_of(stream));
  if (!s) return true;
  if (s->table) {
    end_stream(*s);
    std::erase(sb_streams_of(*s->table).streams, s.get());
  }
  stream->driver_block = nullptr;
  return true;
}

// The physical open: the field map, when it is not built yet.
bool sql_open(arb* a, STRM* stream) {
  SqlStream* s = block_of(stream);
  if (!s || !s->table) return fail(a, kFmOtherError);
  SqlTable& table = *s->table;
  lfb* file = stream->file;
  if (!table.source) table.source = sb_data_source(table.login);
  if (!table.mapped) {
    table.fields.clear();
    if (!sql_field_source.read || !sql_field_source.read(file, table.fields)) return fail(a, kFmNoStructFile);
    uint32_t status = 0;
    if (!sb_map_fields(table, status) && !table.mapped) return fail(a, status ? status : kFmFileNotFound);
  }
  s->row.assign(sb_record_size(table), 0);
  ++table.opens;
  file->physical->opened = 1;
  stream->state = kStrmStartPending;
  a->status = 0;
  return true;
}

bool sql_close(arb* a, STRM* stream) {
  SqlStream* s = block_of(stream);
  if (!s || !s->table) return fail(a, kFmOtherError);
  SqlTable& table = *s->table;
  pfb* physical = stream->file->physical;
  const bool all = (a->mode & kCloseAll) || (table.users <= 1 && !(a->mode & kCloseLogical));
  if (all) {
    for (SqlStream* other : sb_streams_of(table).streams) {
      end_stream(*other);
    }
    sb_release_table(table);
    table.opens = 0;
    physical->opened = 0;
  } else if (table.opens > 0) {
    --table.opens;
  }
  a->status = 0;
  if ((a->mode & kRemoveFile) && !physical->opened) {
    uint32_t status = 0;
    if (!sb_drop_table(table, status)) return fail(a, status);
  }
  return true;
}

bool sql_start(arb* a, STRM* stream) {
  SqlStream* s = ready(a, stream);
  if (!s) return false;
  sb_log(sql_log_class::kRecordCalls, "%p - start key %d mode %04x\n", static_cast<void*>(s), a->key_number, a->mode);
  close_window(*s);
  set_start(a, *s);
  s->at = SqlStream::At::kStart;
  s->next_window = 16;
  a->status = 0;
  const bool equal = s->start.match == SqlKeyMatch::kEqual;
  if (!(a->mode & kStartMustFind) && !equal) return true;
  // Look for a row without moving the sequence: a start that must find one
  // fails without it, and a start on an equal key only places the stream,
  // so reading on goes past the rows that share the key, as in native files.
  uint32_t status = 0;
  std::vector<uint8_t> row(s->row.size());
  const bool found = sb_select_one(*s->table, s->start, "limit 1 ", row.data(), status);
  if (found && equal) s->start.match = SqlKeyMatch::kGreaterOrEqual;
  if (found || !(a->mode & kStartMustFind)) return true;
  s->at = SqlStream::At::kNowhere;
  return fail(a, status);
}

// The next read-next begins at the row last read again (a read-next that
// could not hold it is tried again, unless the caller skips held rows).
void read_row_again(SqlStream& s) {
  close_window(s);
  s.start_key = s.position;
  s.start = SqlKeySearch{SqlKeyMatch::kGreaterOrEqual, 0, s.start_key.data(),
                         static_cast<uint16_t>(s.start_key.size()), &s.walk};
  s.at = SqlStream::At::kStart;
  s.next_window = 16;
}

bool sql_rdnxt(arb* a, STRM* stream) {
  SqlStream* s = ready(a, stream);
  if (!s) return false;
  sb_release_hold(*s);
  if (s->at == SqlStream::At::kNowhere) return fail(a, kFmNotPositioned);
  if (s->hold_failed && !(a->mode & kSkipHeld)) read_row_again(*s);
  s->hold_failed = false;
  if (!next_row(a, *s)) {
    sb_log(sql_log_class::kRecordCalls, "%p - failed - status %u\n", static_cast<void*>(s), a->status);
    unposition(*s);
    return false;
  }
  deliver(a, *s);
  if (hold_if_asked(a, *s)) return true;
  s->hold_failed = a->status == kFmHeldByOther || a->status == kFmLocked;
  return false;
}

bool sql_read(arb* a, STRM* stream) {
  SqlStream* s = ready(a, stream);
  if (!s) return false;
  sb_release_hold(*s);
  if (a->mode & kByAddress) return read_by_address(a, *s);
  close_window(*s);
  set_start(a, *s);
  s->at = SqlStream::At::kStart;
  s->next_window = 1;
  if (!next_row(a, *s)) {
    if (a->status == kFmNotFound) a->status = kFmKeyNotFound;
    unposition(*s);
    return false;
  }
  s->next_window = 16;
  deliver(a, *s);
  return hold_if_asked(a, *s);
}

// The caller's record at the table's record size (a shorter record is
// filled from the default record).
const uint8_t* full_record(arb* a, SqlStream& s) {
  const SqlTable& table = *s.table;
  const size_t length = a->record_length ? std::min<size_t>(a->record_length, s.row.size()) : table.record_length;
  // After a read in locate mode the caller's record is s.row itself: keep
  // its bytes before the row is filled from the default record.
  std::vector<uint8_t> caller(a->record, a->record + length);
  std::fill(s.row.begin(), s.row.end(), 0);
  if (table.default_record) std::memcpy(s.row.data(), table.default_record, table.record_length);
  std::memcpy(s.row.data(), caller.data(), length);
  return s.row.data();
}

bool sql_write(arb* a, STRM* stream) {
  SqlStream* s = ready(a, stream);
  if (!s) return false;
  SqlTable& table = *s->table;
  const uint8_t* record = full_record(a, *s);
  uint32_t status = 0;
  if (!sb_insert_row(table, record, status)) return fail(a, status);
  ++sb_streams_of(table).changes;
  deliver(a, *s);
  return true;
}

// Whether a change of the held row (record: the rewritten record; null:
// a delete) leaves the stream's open window as true as it was: the row is
// the one the stream read last, the window had seen every change before,
// and the row keeps its place in the stream's order. The window's rows
// still to come all lie after that place, so a read-and-rewrite pass goes
// on in its window instead of selecting again after every row.
bool window_survives(SqlStream& s, const uint8_t* record) {
  if (!s.window || s.at != SqlStream::At::kRow || !s.held || s.held_key != s.row_key) return false;
  if (s.changes_seen != sb_streams_of(*s.table).changes) return false;
  return !record || gather(s.walk, record) == s.position;
}

bool change_held(arb* a, SqlStream& s, const uint8_t* record) {
  const bool keeps_window = window_survives(s, record);
  if (!sb_change_held(a, s, record)) return false;
  // Other streams of the table select again; this one reads on.
  if (keeps_window) s.changes_seen = sb_streams_of(*s.table).changes;
  return true;
}

bool sql_rewrite(arb* a, STRM* stream) {
  SqlStream* s = ready(a, stream);
  return s && change_held(a, *s, full_record(a, *s));
}

bool sql_delete(arb* a, STRM* stream) {
  SqlStream* s = ready(a, stream);
  return s && change_held(a, *s, nullptr);
}

bool sql_release(arb* a, STRM* stream) {
  if (SqlStream* s = block_of(stream)) sb_release_hold(*s);
  a->status = 0;
  return true;
}

}  // namespace

void sb_stream_slots(fms_vector& vector) {
  vector.fms_attach = sql_attach;
  vector.fms_close = sql_close;
  vector.fms_del = sql_delete;
  vector.fms_detach = sql_detach;
  vector.fms_open = sql_open;
  vector.fms_rdnxt = sql_rdnxt;
  vector.fms_read = sql_read;
  vector.fms_release = sql_release;
  vector.fms_rewrite = sql_rewrite;
  vector.fms_start = sql_start;
  vector.fms_write = sql_write;
}

SqlTableStreams& sb_streams_of(SqlTable& table) {
  if (!table.streams) table.streams.reset(new SqlTableStreams);
  return *table.streams;
}

void sb_forget_streams(SqlTable& table) {
  if (!table.streams) return;
  for (SqlStream* s : table.streams->streams) {
    end_stream(*s);
    s->table = nullptr;
  }
  sb_drop_row_locks(*table.streams);
  table.streams.reset();
}

void SqlTableStreamsDeleter::operator()(SqlTableStreams* streams) const {
  std::default_delete<SqlTableStreams>{}(streams);
}

size_t sb_record_size(const SqlTable& table) {
  size_t size = table.record_length;
  for (const SqlColumn& c : table.field_map) size = std::max<size_t>(size, c.offset + c.field.length);
  for (const SqlField& f : table.fields) size = std::max<size_t>(size, f.offset + f.length * f.count);
  return size;
}

}  // namespace vorn
