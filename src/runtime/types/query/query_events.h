// What a reader of a query stream sees: the group events of a read-next.
//
// A process whose primary file is opened with a query scope reads it with
// the ordinary read-next (fm_rdnxt / pi_readnext). When the scope asked for
// break levels, the query driver reports, besides the records, where groups
// start and end; each result lies in the caller's access block:
//
//   status word   level_word   read-next   meaning
//   200620        L            true        a group of level L starts
//   200350        L            true        a record (inside the groups opened)
//   200370        L            true        the group of level L ends
//   200360        -            false       the result is exhausted
//   other         -            false       the read failed with that status
//
// Level 0 is the whole result; level n is the n-th break field of the sort.
// Every group that starts also ends, innermost first, and the whole result
// is one group of level 0 even when it is empty of breaks. A reader that did
// not ask for levels gets only 200350 and then 200360.
//
// For three records under two break levels, where the second break field
// changes between records 1 and 2 and the first between 2 and 3:
//   start 0, start 1, start 2, record, end 2, start 2, record, end 2, end 1,
//   start 1, start 2, record, end 2, end 1, end 0, end of result.
//
// Active queries belong to recovery levels: leaving a level (core_hooks
// .pb_release, which the recovery levels call on every unwind) ends every
// query of that level and of the levels inside it, with its work files.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"

namespace vorn {

namespace query_status {
constexpr uint32_t kGroupStart = 200620;
constexpr uint32_t kRecord = 200350;
constexpr uint32_t kGroupEnd = 200370;
constexpr uint32_t kEndOfResult = 200360;
constexpr uint32_t kNotBuilt = 200650;  // the opener's status when the query cannot be built
}  // namespace query_status

enum class QueryEventKind : uint8_t { kGroupStart, kRecord, kGroupEnd, kEndOfResult, kFailure };

struct QueryEvent {
  QueryEventKind kind = QueryEventKind::kFailure;
  uint16_t level = 0;   // for group starts, group ends and records
  uint32_t status = 0;  // the access block's status as it came back
};

// Reads the outcome of one read-next on a query stream from its access block
// (read_ok is what the read-next returned). A plain file read that succeeds
// with status 0 counts as a record of level 0.
QueryEvent query_event(const arb& access, bool read_ok);

// Puts a result into the access block as the driver does; tests that feed a
// reader group events by hand use it too.
void set_query_event(arb& access, uint32_t status, uint16_t level);

// Ends every active query of the recovery level and of the levels inside it.
void pb_release(uint32_t level);

}  // namespace vorn
