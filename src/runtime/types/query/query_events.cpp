/*
 * Translates between the access block's raw status and level word and the events a query reader
 * handles; a status of 200370 with level word 2 becomes the end of a level 2 group.
 */
#include "runtime/types/query/query_events.h"

namespace vorn {

QueryEvent query_event(const arb& access, bool read_ok) {
  QueryEvent event;
  event.status = access.status;
  event.level = static_cast<uint16_t>(access.driver_word);
  if (!read_ok) {
    event.kind = access.status == query_status::kEndOfResult ? QueryEventKind::kEndOfResult : QueryEventKind::kFailure;
    return event;
  }
  switch (access.status) {
    case query_status::kGroupStart: event.kind = QueryEventKind::kGroupStart; break;
    case query_status::kGroupEnd: event.kind = QueryEventKind::kGroupEnd; break;
    case query_status::kRecord: event.kind = QueryEventKind::kRecord; break;
    default:
      // A plain read-next of an ordinary file leaves no group status.
      event.kind = QueryEventKind::kRecord;
      // Without a group status the driver word is not a break level, so the value taken above is
      // dropped.
      event.level = 0;
      break;
  }
  return event;
}

void set_query_event(arb& access, uint32_t status, uint16_t level) {
  access.status = status;
  access.driver_word = level;
}

}  // namespace vorn
