// Holds on rows of SQL tables, and the rewrites and deletes they allow.
//
// Within one process a row's holds are counted: every stream of the
// process that reads the row with a hold shares one row lock, and the last
// release frees it (as for native files). A stream that asks to refuse
// rows held by another stream (arb mode 0x1000) gets 200520 instead.
//
// Between processes it depends on what the server can give:
//
// PostgreSQL: the row lock is the server's. The first hold of a row in the
//   process takes a connection of its own in manual commit and runs
//     set local lock_timeout = 'n ms'
//     select * from "t" where( pk = ? ) for update [nowait]
//   which waits for another process's lock as the arb's lock-wait word says
//   (0: not at all, all ones: until it is free, n: n hundredths of a
//   second) and gives 200530 when the wait ends first. The row is read
//   again under the lock. A rewrite or delete runs in that transaction and
//   commits it; while other streams of the process still hold the row it
//   is locked again at once. So no other process can change a held row.
//
// Other data sources (SQLite): there are no row locks to take. A hold
//   keeps the row's image (read again unless the same call has just
//   selected it, as a keyed read with a hold has); the rewrite or delete
//   runs in one write transaction ("begin immediate", waiting as the data
//   source's own busy timeout says) that reads the row again and changes it
//   only when it is still as held: a row another process changed in
//   between gives 200530, a row it deleted 200450, and nothing is lost.
//   Another process can change a held row, but never unnoticed.
//
// A rewrite or delete that meets no row gives 200450.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "sql/sql_streams.h"

namespace vorn {

struct SqlRowLock {
  uint32_t holders = 0;
  SqlStatement* transaction = nullptr;  // PostgreSQL: the connection whose transaction holds the lock
  std::vector<uint8_t> image;           // otherwise: the row as it was held
  uint32_t lost = 0;                    // why the lock could not be kept after a change (200450: the row is gone)
};

// Holds the row s last read (s.row_key) and reads it again into s.row. On
// failure s holds nothing and a->status says why: 200520, 200530, 200450
// (the row is gone), or the statement's status.
bool sb_hold(arb* a, SqlStream& s);
// Ends s's hold, if any; the last holder frees the row.
void sb_release_hold(SqlStream& s);
// Rewrites the held row with record (null: deletes it), then ends s's
// hold either way. 200580 without a hold.
bool sb_change_held(arb* a, SqlStream& s, const uint8_t* record);
// Ends every lock of the table (the table is being freed).
void sb_drop_row_locks(SqlTableStreams& streams);

}  // namespace vorn
