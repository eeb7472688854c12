// A query's result built from the entries of one key of its primary file,
// in the key's order, instead of reading every record and sorting.
//
// The sort orders by the sort fields and then by the sequence element, the
// order of selection, which is the order of key 0. A key with duplicates
// carries key 0's segments after its own, so its entries come in the order
// of their own segments and then of key 0. Where the sort fields are that
// key's leading segments, the key's entries hold every byte the sort and
// the selection look at, and the key leaves no record out, the result can
// be built from the entries alone: a record image holding only the key's
// bytes is judged and keyed as the record itself would be.
//
// Whether the key's byte order is the sort's (the collating table, blanks
// that the sort puts first, a numeric field's null value, descending
// fields) is not assumed but checked on the way: each included entry's sort
// key must be greater than the one before, or equal with equal leading
// segments (its order then is key 0's, as the sort's). The first entry that
// breaks it stops the build, and the caller sorts as always.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "files/driver_interface/key_walk.h"
#include "files/keys/key_structures.h"
#include "runtime/types/query/query_definition.h"
#include "runtime/types/query/query_sort.h"

namespace vorn {

// Where a key's bytes come from in the record: its segments one after
// another.
struct KeyBytes {
  struct Segment {
    uint32_t record_offset = 0;
    uint32_t length = 0;
  };
  uint16_t key_number = 0;
  std::vector<Segment> segments;
  uint32_t length = 0;       // of all the segments
  uint32_t lead_length = 0;  // of the key's own segments, before key 0's
  // Whether the key's own segments hold every field the selection tests
  // (the sort fields are its leading segments): entries with the same
  // leading bytes are then judged alike and sort alike.
  bool lead_decides = false;
};

// The key of the file whose entries can give the query's result, or none:
// see the header's comment. The plan's sort elements (the sequence last)
// must be the key's leading segments, same offset and length; every field a
// selection line tests must lie in the key's bytes; neither the key nor key
// 0 may leave a record out (null records), and key 0 must be unique.
std::optional<KeyBytes> key_for_query(const PfbKeys& keys, const QueryPlan& plan,
                                      const std::vector<SelectionTest>& tests);

// The result built from the key's entries as they come.
class KeyOrderResult {
 public:
  // run_memory as the sort's: a result that outgrows one run goes to the
  // sort's pointer file name on disk.
  KeyOrderResult(const QueryPlan& plan, KeyBytes key, uint32_t record_length, uint32_t position_length,
                 size_t run_memory, SortFiles files);
  ~KeyOrderResult();
  KeyOrderResult(const KeyOrderResult&) = delete;
  KeyOrderResult& operator=(const KeyOrderResult&) = delete;

  // Takes the next entry; false when the key's order is not the sort's
  // here, or the entry cannot be taken: the result is then to be thrown
  // away (failed() says it could not be written).
  bool add(const uint8_t* key, uint32_t key_length, const uint8_t* position, uint16_t position_length,
           QueryCounters& counters);
  // Takes a run of entries, each as add would, and false where add would
  // be false for one of them (the rest are not taken).
  bool add_entries(const KeyEntries& entries, QueryCounters& counters);
  // The pointer file after the last entry; null on a write failure.
  std::unique_ptr<PointerFile> finish();
  bool failed() const { return failed_; }

 private:
  // How the entry before this one was judged.
  enum class Verdict : uint8_t { kNone, kIncluded, kExcludedByEvents, kExcludedBySelection };

  bool add_entry(const uint8_t* key, const uint8_t* position, QueryCounters& counters);
  bool add_stretch(const KeyEntries& entries, uint32_t* at, QueryCounters& counters);
  bool add_judged(const uint8_t* key, const uint8_t* position, QueryCounters& counters);
  bool add_as_before(const uint8_t* position, QueryCounters& counters);
  bool include(uint16_t level, const uint8_t* position);
  bool append(uint16_t before, uint16_t after, const uint8_t* position);
  void copy_position(uint8_t* to, const uint8_t* position) const;
  bool flush();

  const QueryPlan& plan_;
  KeyBytes key_;
  SortShape shape_;
  uint32_t compared_length_;  // of the sort key, without the sequence element
  uint16_t no_break_;
  size_t capacity_;
  SortFiles files_;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> sort_key_, previous_key_;
  std::vector<uint8_t> previous_lead_, previous_position_;
  std::vector<uint8_t> last_lead_;  // of the entry before, included or not
  Verdict last_ = Verdict::kNone;
  bool have_previous_ = false;
  uint16_t before_ = 0;
  bool failed_ = false;
  // Pointer records written a block at a time.
  std::vector<uint8_t> block_;
  uint64_t in_block_ = 0;
  std::unique_ptr<PointerFile> pointers_;
};

}  // namespace vorn
