// The SQL driver's streams: reading a table in key order through cursors,
// keyed reads, writes, and the holds that rewrites and deletes need.
//
// Every stream (STRM) of an SQL file has a stream block. Its position is the
// row last read, kept as that row's key in the order the stream reads (the
// key, then the primary key after it when the key allows duplicates, so
// that every row has its own place and duplicates come in primary-key
// order, as in native files). The arb's position is the row's primary key.
//
// Cursors are windows: a select in key order of at most n rows from the
// position on ("limit n"), n growing from 1 after a keyed read or 16 after
// a start to 4096, so that a keyed read costs one short select and a long
// scan few selects. A window's rows are fetched in blocks
// (sql_row_blocks.h). When a window is used up the next one starts after the
// row last read. A change made through any stream of this process (write,
// rewrite, delete) ends every open window of the table, so reading on sees
// it, except the window of the stream that rewrote or deleted the row it
// read last without moving it in its order: what that window still holds
// lies after the row. Changes of other processes are seen from the next
// window on.
//
// A read-next with a hold that cannot hold its row (200520, 200530) leaves
// the stream on that row: the next read-next tries it again, or, with mode
// 0x2000, goes on after it.
//
// Holds and row locks: sql_row_locks.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/driver_interface/driver_vector.h"
#include "sql/sql_row_blocks.h"
#include "sql/sql_rows.h"

namespace vorn {

struct SqlRowLock;

struct SqlStream {
  SqlTable* table = nullptr;
  STRM* strm = nullptr;
  SqlStatement* cursor = nullptr;
  enum class At : uint8_t { kNowhere, kStart, kRow } at = At::kNowhere;
  uint8_t key_number = 0;
  SqlKey walk;                       // the order of reading: key_number's parts, then the primary key's
  SqlKeySearch start;                // after a start or keyed read: where the first window begins
  std::vector<uint8_t> start_key;
  std::vector<uint8_t> position;     // the walk form of the row last read
  std::vector<uint8_t> row_key;      // the primary key of the row last read (the arb's position)
  std::vector<uint8_t> row;          // the stream's record copy, the table's record size
  SqlRowBlock block;                 // the open window's rows fetched and not yet read
  uint32_t window = 0;               // the open window's limit
  uint32_t fetched = 0;              // rows fetched from it
  uint32_t next_window = 16;
  uint64_t changes_seen = 0;         // the table's change count when the window opened
  bool held = false;
  std::vector<uint8_t> held_key;     // the primary key of the held row
  bool hold_failed = false;          // read-next stopped on a row it could not hold
  bool row_fresh = false;            // s.row came from a select this very call ran: a hold need not read it again
};

// What the driver keeps per table for its streams.
struct SqlTableStreams {
  std::vector<SqlStream*> streams;
  uint64_t changes = 0;                     // writes, rewrites and deletes through this process
  std::map<std::string, std::unique_ptr<SqlRowLock>> locks;  // by primary key: rows held by streams of this process
};

// Fills the stream slots of the driver vector: 2, 4, 6, 7, 13-16, 19, 21, 22.
void sb_stream_slots(fms_vector& vector);
// Frees the table's stream data (the table is being freed): holds end.
void sb_forget_streams(SqlTable& table);

SqlTableStreams& sb_streams_of(SqlTable& table);
// The record size the driver reads into: the record length, or more when
// fields reach further.
size_t sb_record_size(const SqlTable& table);

}  // namespace vorn
