// One reader's walk through a query's result (the read-next of the query
// driver): the pointer records in order, each positioned on its record of
// the primary file, with group starts and ends between them when the reader
// asked for levels (query_events.h tells what the reader sees).
//
// States: 1 first record, 2 group starts, 3 the record, 4 next record,
// 5 group ends, 6 end of result. A pointer record whose record cannot be
// read any more (deleted since the sort) is skipped; its break level still
// closes the groups it would have closed, so starts and ends stay paired.
#pragma once

#include <cstdint>
#include <functional>

#include "files/driver_interface/access_block.h"
#include "runtime/types/query/pointer_file.h"

namespace vorn {

struct QueryStreamState {
  uint8_t state = 1;
  bool levels_wanted = false;
  uint16_t break_level = 0;    // where the groups break after the current record
  uint16_t current_level = 0;  // next level to open, or the current record's
  uint64_t next_pointer = 0;   // number of the next pointer record to fetch
  uint64_t delivered = 0;      // pointer records fetched (the progress counter)
};

// What the walk asks of its query.
struct QueryStreamSource {
  uint8_t levels = 0;  // number of break levels
  // The next pointer record after number `index`: 0 with the record, or the
  // status that ends the walk (200360, 200450: end of result).
  std::function<uint32_t(uint64_t index, PointerRecord* record)> fetch;
  // Positions the primary file on the record (the caller's buffer gets it);
  // false when the record cannot be read.
  std::function<bool(const PointerRecord& record, arb& caller)> position;
};

// The read-next: true with a group event or a record in the caller's access
// block, false at the end (200360) or with the failure's status.
bool pb_rdnxt_step(QueryStreamState& stream, const QueryStreamSource& source, arb& caller);

// Back to the first record (a read-next with the first bit).
void restart_query_stream(QueryStreamState& stream);

}  // namespace vorn
