// The first read of a query: every record of the query's primary file read
// once, passed through the query's event points and its compiled selection,
// and the selected ones sorted into the pointer file (get_pcf_rec and the
// sort's first use).
//
// Per record: event point 7 may exclude it ("0") or select it without the
// selection ("1"); else the selection decides; then event point 8 may still
// exclude it. A selected record's key is built from the record buffer with
// the included count as its sequence element, and its position is the one
// the read left in the access block.
//
// A read that fails because another holds the record still delivers it
// (200520, 200530); the end of the file ends the selection; any other failed
// read ends it with that status, and nothing half-sorted is handed on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "runtime/types/query/pointer_file.h"
#include "runtime/types/query/query_sort.h"
#include "runtime/types/query/selection_code.h"
#include "runtime/types/query/sort_keys.h"

namespace vorn {

struct QueryCounters {
  uint32_t included = 0;
  uint32_t excluded_by_events = 0;
  uint32_t excluded_by_selection = 0;
  uint32_t delivered = 0;
};

struct QueryPlan {
  std::vector<SortElement> elements;  // with their key offsets; the sequence element last
  uint8_t levels = 0;
  std::optional<CollatingTable> collating;
  SelectionCode selection;
  // Tests one selection line on the record in the buffer.
  std::function<bool(uint32_t line, const uint8_t* record)> test_line;
  // Runs event point 7 or 8 on the record: ' ' goes on, '0' excludes, '1'
  // (point 7 only) selects without the selection. Empty: no event points.
  std::function<char(int point, const uint8_t* record)> event_point;
};

struct QuerySelectionResult {
  std::unique_ptr<PointerFile> pointers;  // null on failure
  uint32_t status = 0;                    // the failing status
  std::string error;                      // a work-file failure's text
};

// Judges one record by the plan's event points and selection, and counts
// it: true when it is included.
bool select_record(const QueryPlan& plan, const uint8_t* record, QueryCounters& counters);

// Reads the primary file from where it stands to its end through read_next
// (fm_rdnxt on the access block) and sorts what the plan selects.
QuerySelectionResult select_and_sort(arb& primary, const std::function<bool(arb&)>& read_next, const QueryPlan& plan,
                                     size_t run_memory, const SortFiles& files, QueryCounters& counters);

// Positions the alternate access block on the record a pointer record
// names (by its address) and hands the record and the status to the
// caller's access block (pb_pos_pcf); false when it cannot be read.
bool position_on_record(arb& alternate, const std::function<bool(arb&)>& read_by_address, const PointerRecord& record,
                        arb& caller);

}  // namespace vorn
