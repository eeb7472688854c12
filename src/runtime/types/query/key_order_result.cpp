#include "runtime/types/query/key_order_result.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/file_description.h"
#include "runtime/types/query/sort_keys.h"

namespace vorn {

namespace {

const kdb* key_numbered(const PfbKeys& keys, uint16_t number) {
  for (uint16_t k = 0; k < keys.key_count; ++k)
    if (keys.keys[k].key_no == number) return &keys.keys[k];
  return nullptr;
}

// A record left out of an index (the null record of a key that loads none)
// would be missing from the walk, or from the selection's read of key 0.
bool keeps_every_record(const kdb& key) { return !(key.flags & kKeyLoadNull); }

void append_segments(const kdb& key, KeyBytes& out) {
  for (uint8_t i = 0; i < key.seg_count; ++i) {
    out.segments.push_back({key.segs[i].offset, key.segs[i].length});
    out.length += key.segs[i].length;
  }
}

bool in_key(const KeyBytes& key, uint32_t offset, uint32_t length) {
  return std::any_of(key.segments.begin(), key.segments.end(), [&](const KeyBytes::Segment& s) {
    return offset >= s.record_offset && offset + length <= s.record_offset + s.length;
  });
}

// The sort elements before the sequence are the key's leading segments.
bool sorts_on_leading_segments(const kdb& key, const std::vector<SortElement>& elements) {
  if (elements.size() < 2 || elements.back().key_type != sort_key_type::kSequence) return false;
  const size_t fields = elements.size() - 1;
  if (fields > key.seg_count) return false;
  for (size_t i = 0; i < fields; ++i) {
    const SortElement& e = elements[i];
    if (e.key_type == sort_key_type::kSequence || e.field_offset != key.segs[i].offset ||
        e.field_length != key.segs[i].length)
      return false;
  }
  return true;
}

std::optional<KeyBytes> bytes_of(const kdb& key, const kdb& primary) {
  KeyBytes out;
  out.key_number = key.key_no;
  append_segments(key, out);
  out.lead_length = out.length;
  if (key.flags & kKeyDup) append_segments(primary, out);
  if (out.length > 255) return std::nullopt;
  return out;
}

}  // namespace

std::optional<KeyBytes> key_for_query(const PfbKeys& keys, const QueryPlan& plan,
                                      const std::vector<SelectionTest>& tests) {
  const kdb* primary = key_numbered(keys, 0);
  if (!primary || (primary->flags & kKeyDup) || !keeps_every_record(*primary)) return std::nullopt;
  for (uint16_t k = 0; k < keys.key_count; ++k) {
    const kdb& key = keys.keys[k];
    if (key.key_no == 0 || !keeps_every_record(key) || !sorts_on_leading_segments(key, plan.elements)) continue;
    std::optional<KeyBytes> bytes = bytes_of(key, *primary);
    if (!bytes) continue;
    const bool tests_in_key = std::all_of(tests.begin(), tests.end(), [&](const SelectionTest& t) {
      return in_key(*bytes, t.left.offset, t.left.length) &&
             (!t.right_field || in_key(*bytes, t.right_field->offset, t.right_field->length));
    });
    if (!tests_in_key) continue;
    KeyBytes lead = *bytes;
    lead.segments.resize(key.seg_count);
    bytes->lead_decides = std::all_of(tests.begin(), tests.end(), [&](const SelectionTest& t) {
      return in_key(lead, t.left.offset, t.left.length) &&
             (!t.right_field || in_key(lead, t.right_field->offset, t.right_field->length));
    });
    return bytes;
  }
  return std::nullopt;
}

// Pointer records gathered before they go to the pointer file.
constexpr uint64_t kBlockRecords = 4096;

KeyOrderResult::KeyOrderResult(const QueryPlan& plan, KeyBytes key, uint32_t record_length, uint32_t position_length,
                               size_t run_memory, SortFiles files)
    : plan_(plan), key_(std::move(key)), files_(std::move(files)) {
  uint32_t key_length = 0;
  for (const auto& element : plan.elements) key_length = std::max(key_length, element.key_offset + key_part_length(element));
  shape_ = SortShape{key_length, position_length, plan.levels, key_byte_levels(plan.elements, key_length)};
  compared_length_ = plan.elements.back().key_offset;
  no_break_ = static_cast<uint16_t>(plan.levels + 1);
  capacity_ = std::max<size_t>(2, run_memory / std::max<uint32_t>(key_length + position_length, 1));
  image_.assign(record_length, 0);
  sort_key_.assign(key_length, 0);
  previous_key_.assign(key_length, 0);
  previous_lead_.assign(key_.lead_length, 0);
  last_lead_.assign(key_.lead_length, 0);
  previous_position_.assign(position_length, 0);
  pointers_ = std::make_unique<PointerFile>(position_length);
  block_.assign(kBlockRecords * pointers_->record_length(), 0);
}

KeyOrderResult::~KeyOrderResult() {
  if (pointers_) pointers_->remove();
}

bool KeyOrderResult::flush() {
  if (in_block_ == 0) return true;
  // A result larger than one of the sort's runs lies on disk, as the sort's
  // would: what was kept in memory so far moves there first.
  if (!pointers_->on_disk() && pointers_->count() + in_block_ > capacity_) {
    auto disk = std::make_unique<PointerFile>(shape_.position_length);
    if (!disk->use_disk(files_.name(files_.query_id))) return false;
    PointerRecord record;
    for (uint64_t i = 0; i < pointers_->count(); ++i)
      if (!pointers_->read(i, &record) || !disk->append(record.before, record.after, record.position.data()))
        return false;
    pointers_->remove();
    pointers_ = std::move(disk);
  }
  const bool ok = pointers_->append_records(block_.data(), in_block_);
  in_block_ = 0;
  return ok;
}

// A position of a native file is a record number's four bytes: copied as
// one word, where a copy of a length known only at run time is a call. This
// and the functions below to add_entry are the work of every entry of a
// walk: inline in the loop over a run.
[[gnu::always_inline]] inline void KeyOrderResult::copy_position(uint8_t* to, const uint8_t* position) const {
  if (shape_.position_length == 4)
    std::memcpy(to, position, 4);
  else
    std::memcpy(to, position, shape_.position_length);
}

[[gnu::always_inline]] inline bool KeyOrderResult::append(uint16_t before, uint16_t after, const uint8_t* position) {
  if (in_block_ == kBlockRecords && !flush()) return false;
  // The record's layout (pointer_file.h); its padding stays zero in the block.
  uint8_t* out = block_.data() + in_block_ * pointers_->record_length();
  put_u16(out, 0, before);
  put_u16(out, 2, after);
  copy_position(out + 4, position);
  ++in_block_;
  return true;
}

// The included entry before this one goes out with the level between them.
[[gnu::always_inline]] inline bool KeyOrderResult::include(uint16_t level, const uint8_t* position) {
  if (have_previous_) {
    if (!append(before_, level, previous_position_.data())) {
      failed_ = true;
      return false;
    }
    before_ = level;
  }
  copy_position(previous_position_.data(), position);
  have_previous_ = true;
  return true;
}

// The entry's leading bytes are those of the entry before: judged as it
// was, and when included, equal in sort key (no break) and in leading
// bytes to the included entry before it.
[[gnu::always_inline]] inline bool KeyOrderResult::add_as_before(const uint8_t* position, QueryCounters& counters) {
  switch (last_) {
    case Verdict::kExcludedByEvents: ++counters.excluded_by_events; return true;
    case Verdict::kExcludedBySelection: ++counters.excluded_by_selection; return true;
    default: break;
  }
  ++counters.included;
  return include(no_break_, position);
}

bool KeyOrderResult::add_judged(const uint8_t* key, const uint8_t* position, QueryCounters& counters) {
  uint32_t at = 0;
  for (const KeyBytes::Segment& s : key_.segments) {
    if (s.record_offset + s.length > image_.size()) return false;
    std::memcpy(image_.data() + s.record_offset, key + at, s.length);
    at += s.length;
  }
  const QueryCounters before = counters;
  if (!select_record(plan_, image_.data(), counters)) {
    last_ = counters.excluded_by_events != before.excluded_by_events ? Verdict::kExcludedByEvents
                                                                     : Verdict::kExcludedBySelection;
    return true;
  }
  last_ = Verdict::kIncluded;
  // A value the sort key cannot be made of fails the sort with its own
  // report: the caller's sort meets it again.
  if (!build_sort_key(plan_.elements, image_.data(), counters.included, plan_.collating, sort_key_.data()))
    return false;
  uint16_t level = 0;
  if (have_previous_) {
    const int order = std::memcmp(previous_key_.data(), sort_key_.data(), compared_length_);
    if (order > 0 || (order == 0 && std::memcmp(previous_lead_.data(), key, key_.lead_length) != 0)) return false;
    level = sort_break_level(shape_, previous_key_.data(), sort_key_.data());
  }
  if (!include(level, position)) return false;
  previous_key_.swap(sort_key_);
  std::memcpy(previous_lead_.data(), key, key_.lead_length);
  return true;
}

namespace {

// Whether the n bytes at a and b are the same: a key's leading segments are
// a few bytes, compared inline (a call to memcmp costs more).
[[gnu::always_inline]] inline bool same_lead_bytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  // A code of two bytes (a region, a state) is the common lead.
  if (n == 2) return get_u16(a, 0) == get_u16(b, 0);
  for (; n >= 8; a += 8, b += 8, n -= 8)
    if (std::memcmp(a, b, 8) != 0) return false;
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return false;
  return true;
}

}  // namespace

// The entry's key holds at least the key's bytes and its position is the
// result's length: the caller checked.
[[gnu::always_inline]] inline bool KeyOrderResult::add_entry(const uint8_t* key, const uint8_t* position, QueryCounters& counters) {
  const bool same_lead = key_.lead_decides && last_ != Verdict::kNone &&
                         same_lead_bytes(last_lead_.data(), key, key_.lead_length);
  if (same_lead) return add_as_before(position, counters);
  std::memcpy(last_lead_.data(), key, key_.lead_length);
  return add_judged(key, position, counters);
}

bool KeyOrderResult::add(const uint8_t* key, uint32_t key_length, const uint8_t* position,
                         uint16_t position_length, QueryCounters& counters) {
  if (key_length < key_.length || position_length != shape_.position_length) return false;
  return add_entry(key, position, counters);
}

// The entries from *at on with the lead of the included entry before (the
// lead deciding): each is included with no break and sends the one before
// it out, as include(no_break_) would, with the result's state kept in
// locals (the records are bytes, whose stores the compiler must otherwise
// assume to change any member). *at ends past the stretch; false when a
// block could not be written.
bool KeyOrderResult::add_stretch(const KeyEntries& entries, uint32_t* at, QueryCounters& counters) {
  const uint32_t record_length = pointers_->record_length();
  const uint32_t position_length = entries.position_length;
  const uint8_t* lead = last_lead_.data();
  const uint32_t lead_length = key_.lead_length;
  const uint16_t no_break = no_break_;
  uint8_t* block = block_.data();
  uint64_t in_block = in_block_;
  uint16_t before = before_;
  const uint8_t* previous = previous_position_.data();
  uint32_t i = *at;
  const uint8_t* key = entries.keys + size_t(i) * entries.key_stride;
  const uint8_t* position = entries.positions + size_t(i) * position_length;
  bool ok = true;
  for (; i < entries.count && same_lead_bytes(lead, key, lead_length);
       ++i, key += entries.key_stride, position += position_length) {
    if (in_block == kBlockRecords) {
      in_block_ = in_block;
      ok = flush();
      in_block = in_block_;
      if (!ok) break;
    }
    uint8_t* out = block + in_block * record_length;
    put_u16(out, 0, before);
    put_u16(out, 2, no_break);
    copy_position(out + 4, previous);
    ++in_block;
    before = no_break;
    previous = position;
    ++counters.included;
  }
  in_block_ = in_block;
  before_ = before;
  if (previous != previous_position_.data()) copy_position(previous_position_.data(), previous);
  *at = i;
  if (!ok) failed_ = true;
  return ok;
}

bool KeyOrderResult::add_entries(const KeyEntries& entries, QueryCounters& counters) {
  if (entries.key_length < key_.length || entries.position_length != shape_.position_length) return false;
  for (uint32_t i = 0; i < entries.count;) {
    const uint8_t* key = entries.keys + size_t(i) * entries.key_stride;
    if (key_.lead_decides && last_ == Verdict::kIncluded && have_previous_ &&
        same_lead_bytes(last_lead_.data(), key, key_.lead_length)) {
      if (!add_stretch(entries, &i, counters)) return false;
      continue;
    }
    if (!add_entry(key, entries.positions + size_t(i) * entries.position_length, counters)) return false;
    ++i;
  }
  return true;
}

std::unique_ptr<PointerFile> KeyOrderResult::finish() {
  if ((have_previous_ && !append(before_, 0, previous_position_.data())) || !flush() || !pointers_->finish()) {
    failed_ = true;
    return nullptr;
  }
  return std::move(pointers_);
}

}  // namespace vorn
