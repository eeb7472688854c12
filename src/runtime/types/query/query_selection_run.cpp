/*
 * Turns a primary file into sorted pointers and fetches records back through them. select_and_sort
 * pulls records through the caller's read function, has them judged and counted, and feeds the key
 * and position of the included ones to a QuerySort, whose finish yields the pointer file.
 * position_on_record takes one pointer record and reads it by address through a second access
 * block on the caller's behalf.
 */
#include "runtime/types/query/query_selection_run.h"

#include <algorithm>
#include <cstring>

#include "files/status/file_status.h"

namespace vorn {

namespace {

enum class Verdict { kExcludedByEvents, kExcludedBySelection, kIncluded };

Verdict judge(const QueryPlan& plan, const uint8_t* record) {
  char point7 = plan.event_point ? plan.event_point(7, record) : ' ';
  if (point7 == '0') return Verdict::kExcludedByEvents;
  // A '1' from point 7 skips only the selection, so point 8 can still exclude the record; a
  // selection without steps excludes nothing.
  if (point7 != '1' && !plan.selection.steps.empty()) {
    // Without a test_line function every line counts as false.
    auto line_true = [&](uint32_t line) { return plan.test_line && plan.test_line(line, record); };
    if (!run_selection(plan.selection, line_true)) return Verdict::kExcludedBySelection;
  }
  if (plan.event_point && plan.event_point(8, record) == '0') return Verdict::kExcludedByEvents;
  return Verdict::kIncluded;
}

}  // namespace

bool select_record(const QueryPlan& plan, const uint8_t* record, QueryCounters& counters) {
  switch (judge(plan, record)) {
    case Verdict::kExcludedByEvents: ++counters.excluded_by_events; return false;
    case Verdict::kExcludedBySelection: ++counters.excluded_by_selection; return false;
    case Verdict::kIncluded: break;
  }
  ++counters.included;
  return true;
}

QuerySelectionResult select_and_sort(arb& primary, const std::function<bool(arb&)>& read_next, const QueryPlan& plan,
                                     size_t run_memory, const SortFiles& files, QueryCounters& counters) {
  QuerySelectionResult result;
  uint32_t key_length = 0;
  // The key must reach the end of its furthest part, whatever the order of the elements: parts
  // ending at 4 and 12 give 12.
  for (const auto& element : plan.elements) key_length = std::max(key_length, element.key_offset + key_part_length(element));
  SortShape shape{key_length, primary.position_length, plan.levels, key_byte_levels(plan.elements, key_length)};
  QuerySort sort(shape, run_memory, files);
  std::vector<uint8_t> key(key_length);
  while (true) {
    bool read = read_next(primary);
    if (!read && primary.status != kFmHeldByOther && primary.status != kFmLocked) {
      if (primary.status == kFmNotFound) break;
      result.status = primary.status;  // a failed read ends the selection with its own status
      return result;
    }
    if (!select_record(plan, primary.record, counters)) continue;
    // select_record has already raised included, so with counters starting at zero the first
    // selected record gets 1; it stays counted even if its key cannot be built.
    if (!build_sort_key(plan.elements, primary.record, counters.included, plan.collating, key.data())) {
      result.status = kFmOtherError;
      result.error = "can't convert to greg_bin";
      return result;
    }
    if (!sort.add(key.data(), primary.position)) {
      result.status = kFmOtherError;
      result.error = sort.error();
      return result;
    }
  }
  result.pointers = sort.finish();
  if (!result.pointers) {
    result.status = kFmOtherError;
    result.error = sort.error();
  }
  return result;
}

bool position_on_record(arb& alternate, const std::function<bool(arb&)>& read_by_address, const PointerRecord& record,
                        arb& caller) {
  constexpr uint16_t kKeptBits = arb_mode::kHold | arb_mode::kShareable | arb_mode::kRefuseHeld | arb_mode::kLocate;
  // In locate mode the alternate block keeps its own record pointer; otherwise it is given the
  // caller's buffer to read into.
  if (!(caller.mode & arb_mode::kLocate)) {
    alternate.record = caller.record;
    alternate.buffer_size = caller.buffer_size;
  }
  alternate.mode = static_cast<uint16_t>((caller.mode & kKeptBits) | arb_mode::kByAddress);
  alternate.lock_wait = caller.lock_wait;
  // An empty position has no storage behind it: copy_n copies nothing
  // rather than reading through a null pointer.
  std::copy_n(record.position.begin(), std::min<size_t>(record.position.size(), alternate.position_length),
              alternate.position);
  bool ok = read_by_address(alternate);
  // The address changes only on success, while record, length and status are handed over on
  // failure too, so the caller can see why.
  if (ok) caller.record_address = alternate.record_address;
  caller.record = alternate.record;
  caller.record_length = alternate.record_length;
  caller.status = alternate.status;
  caller.os_error = alternate.os_error;
  return ok;
}

}  // namespace vorn
