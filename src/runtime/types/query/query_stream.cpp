/*
 * Turns a query's pointer records into events, one per call, by running a state machine whose
 * place is kept between calls in the reader's QueryStreamState. A call moves through the states
 * until one has a record, a group start or a group end to report, or the walk stops. When levels
 * are wanted, current_level climbs as groups open and falls as they close, and break_level tells
 * how far the closing goes before the next fetch.
 */
#include "runtime/types/query/query_stream.h"

#include "files/status/file_status.h"
#include "runtime/types/query/query_events.h"

namespace vorn {

namespace {

enum State : uint8_t { kFirst = 1, kStarts = 2, kRecord = 3, kNext = 4, kEnds = 5, kEnd = 6 };

enum class Fetch { kPositioned, kUnreadable, kNone };

// Fetches the next pointer record and positions the primary file on it.
Fetch fetch_next(QueryStreamState& stream, const QueryStreamSource& source, arb& caller, PointerRecord* record,
                 uint32_t* status) {
  *status = source.fetch(stream.next_pointer, record);
  // A failed fetch leaves both counters alone, so a later call asks for the same number again; an
  // unreadable record is counted and passed over.
  if (*status != 0) return Fetch::kNone;
  ++stream.next_pointer;
  ++stream.delivered;
  return source.position(*record, caller) ? Fetch::kPositioned : Fetch::kUnreadable;
}

bool end_of_result(arb& caller, uint32_t status) {
  caller.status = status == kFmKeyNotFound ? kFmNotFound : status;
  return false;
}

bool report(arb& caller, uint32_t status, uint16_t level) {
  set_query_event(caller, status, level);
  return true;
}

}  // namespace

void restart_query_stream(QueryStreamState& stream) {
  stream.state = kFirst;
  stream.break_level = 0;
  stream.current_level = 0;
  stream.next_pointer = 0;
}

bool pb_rdnxt_step(QueryStreamState& stream, const QueryStreamSource& source, arb& caller) {
  uint16_t no_break = static_cast<uint16_t>(source.levels + 1);
  PointerRecord record;
  uint32_t status = 0;
  while (true) {
    switch (stream.state) {
      case kFirst: {
        Fetch got;
        // Records skipped here need no group ends, because no group has been opened yet.
        while ((got = fetch_next(stream, source, caller, &record, &status)) == Fetch::kUnreadable) {
        }
        if (got == Fetch::kNone) return end_of_result(caller, status);
        stream.current_level = 0;
        stream.break_level = record.after;
        stream.state = stream.levels_wanted ? kStarts : kRecord;
        break;
      }
      case kStarts:
        if (stream.current_level <= source.levels) {
          uint16_t level = stream.current_level++;
          return report(caller, query_status::kGroupStart, level);
        }
        stream.state = kRecord;
        break;
      case kRecord:
        stream.state = stream.levels_wanted ? kEnds : kNext;
        return report(caller, query_status::kRecord, stream.current_level);
      case kNext: {
        Fetch got = fetch_next(stream, source, caller, &record, &status);
        if (got == Fetch::kNone) {
          if (status != kFmNotFound && status != kFmKeyNotFound) return end_of_result(caller, status);
          if (!stream.levels_wanted) {
            stream.state = kEnd;
            break;
          }
          // The result ended on an unreadable record: close every group.
          stream.break_level = 0;
          stream.state = kEnds;
          break;
        }
        // A skipped record can only lower the break level. With two levels, a current level of 3
        // and a break level of 3, a skipped record with after 1 closes levels 2 and 1, and the
        // next readable record opens 1 and 2 again.
        if (got == Fetch::kUnreadable) {
          if (record.after < stream.break_level) {
            stream.break_level = record.after;
            stream.state = kEnds;
          }
          break;
        }
        if (!stream.levels_wanted) {
          stream.state = kRecord;
        } else if (stream.break_level >= no_break) {
          stream.state = kRecord;
          stream.current_level = record.before;
        } else {
          stream.state = kStarts;  // opens from the break level, where the ends left the current level
        }
        // Replaced only now, because the choice above depends on the break left by the previous
        // record.
        stream.break_level = record.after;
        break;
      }
      case kEnds:
        if (stream.current_level != stream.break_level) {
          uint16_t level = --stream.current_level;
          // Closing level 0 finishes the result without another fetch, as happens after a last
          // record whose after is 0.
          stream.state = level == 0 ? kEnd : kEnds;
          return report(caller, query_status::kGroupEnd, level);
        }
        stream.state = kNext;
        break;
      case kEnd:
        caller.status = kFmNotFound;
        return false;
      default:
        caller.status = kFmOtherError;
        return false;
    }
  }
}

}  // namespace vorn
