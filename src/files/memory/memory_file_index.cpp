// Memory files: the key indexes. Searching a key's index (the block
// directory first, then the block, comparing key prefixes and going to the
// records only where the prefixes are equal), stepping through it, adding,
// removing and moving entries with the positions of the streams that stand
// on the key, rebuilding a stale index, and the consistency check. The
// blocks themselves are memory_file_index_blocks.cpp.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error_report.h"
#include "files/keys/key_compare.h"
#include "files/memory/memory_file.h"

namespace vorn {

namespace {

mpb* next_stream(mpb* stream) { return static_cast<mpb*>(stream->position_link.next); }

bool stream_on_key_test(void*) { return true; }

// One search key against index entries: by prefix where the search key is
// whole and the prefixes differ (or hold the whole key), else by the
// records. The record is reached only when the prefixes cannot decide: a
// search then touches no record and, in the directory, no block but the one
// it ends in (each is a likely cache miss).
class Probe {
 public:
  Probe(const MemoryKey* key, const SearchKey& search, bool greater)
      : key_(key), search_(search), greater_(greater), whole_(!search.partial),
        by_prefix_(whole_ && key->prefix_is_key),
        prefix_(whole_ ? search_prefix(key, search) : 0) {}

  // Whether the search stops at this entry: the first entry not below the
  // key (above it, with greater). slot_of() gives the entry's slot.
  // Where the prefix holds the whole key and the search key is whole, the
  // prefixes decide every comparison.
  bool prefix_decides() const { return by_prefix_; }
  uint64_t prefix() const { return prefix_; }
  bool greater() const { return greater_; }

  template <class SlotOf>
  bool stops_at(uint64_t entry_prefix, SlotOf slot_of) const {
    int c;
    if (whole_ && (prefix_ != entry_prefix || by_prefix_)) c = prefix_ < entry_prefix ? -1 : prefix_ > entry_prefix;
    else c = compare_search(key_, search_, slot_of());
    return greater_ ? c < 0 : c <= 0;
  }

 private:
  const MemoryKey* key_;
  const SearchKey& search_;
  bool greater_;
  bool whole_;
  bool by_prefix_;
  uint64_t prefix_;
};

// The first of count prefixes in ascending order (*prefix_at(i) the i-th)
// that stops a probe the prefixes decide; count when none. The halving has
// no branch on the comparisons, which the processor cannot guess: a
// mispredicted branch at every other step of both searches of a keyed read
// had cost about as much as its cache misses. Each step asks early for the
// two places the next step may compare, so that the cache misses of a
// block's first steps overlap instead of waiting for one another.
template <class PrefixAt>
uint32_t first_stop_by_prefix(const Probe& probe, uint32_t count, PrefixAt prefix_at) {
  // Prefixes below `bound` do not stop the probe.
  uint64_t bound = probe.prefix();
  if (probe.greater()) {
    if (bound == ~uint64_t{0}) return count;
    ++bound;
  }
  if (count == 0) return 0;
  uint32_t base = 0;
  for (uint32_t n = count; n > 1; n -= n / 2) {
    const uint32_t half = n / 2;
    __builtin_prefetch(prefix_at(base + (n - half) / 2));
    __builtin_prefetch(prefix_at(base + half + (n - half) / 2));
    base = *prefix_at(base + half) < bound ? base + half : base;
  }
  return base + (*prefix_at(base) < bound ? 1 : 0);
}

// The first entry of the block where the probe stops; count when none.
uint32_t search_block(const mfb* file, const Probe& probe, mib* block) {
  RecordSlot** entries = mib_entries(block);
  const uint64_t* prefixes = mib_prefixes(block);
  if (probe.prefix_decides()) return first_stop_by_prefix(probe, block->count, [&](uint32_t i) { return &prefixes[i]; });
  uint32_t low = 0, high = block->count;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (probe.stops_at(prefixes[mid], [&] { return entries[mid]; })) high = mid;
    else low = mid + 1;
  }
  return low;
}

bool at_place(const mpb* stream, const MemoryPosition& pos) {
  return stream->state != kPosSeekGreater && stream->state != kPosSeekAtLeast && stream->block == pos.block &&
         stream->mpb_ndx == pos.index;
}

void insert_entry(mfb* file, MemoryKey* key, MemoryPosition pos, RecordSlot* slot, uint64_t prefix) {
  // A stream whose removed entry's successor stands at the insertion point
  // looks its saved key up again: the new entry may come before the successor.
  for (mpb* s = static_cast<mpb*>(key->positions.first); s; s = next_stream(s))
    if (s->state == kPosRemoved && at_place(s, pos)) s->state = kPosSeekGreater;
  if (!make_room(file, key, &pos)) return;
  place_entry(file, key, pos, slot, prefix);
  ++key->entry_count;
}

void add_entry(mfb* file, MemoryKey* key, RecordSlot* slot, uint64_t prefix) {
  mib* last = last_block(key);
  if (!last && !(last = append_block(file, key))) return;
  insert_entry(file, key, {last, last->count}, slot, prefix);
}

}  // namespace

MemoryKey* key_of(mfb* file, uint8_t key_number) {
  if (key_number >= file->key_map_length) return nullptr;
  const uint8_t index = file->key_map[key_number];
  return index < file->key_count ? &file->keys[index] : nullptr;
}

uint32_t entries_in(const mfb*, const MemoryKey*, mib* block) { return block->count; }

RecordSlot* entry_at(const MemoryPosition& pos) {
  return pos.block && pos.index < pos.block->count ? mib_entries(pos.block)[pos.index] : nullptr;
}

bool is_last_entry(const MemoryKey* key, const MemoryPosition& pos) {
  return pos.block == key->blocks.last && pos.index + 1 == pos.block->count;
}

int compare_search(const MemoryKey* key, const SearchKey& search, const RecordSlot* slot) {
  if (search.partial && search.length == 0) return 0;
  CompareBlock block;
  block.first = const_cast<uint8_t*>(search.bytes);
  block.second = slot->data;
  block.first_is_key = search.key_form;
  block.partial_length = search.partial ? search.length : 0;
  block.segment_count = static_cast<uint8_t>(key->segment_count);
  block.segments = key->segments;
  return fm_cmp(&block);
}

bool entry_has_key(const mfb* file, const MemoryKey* key, const SearchKey& search, const MemoryPosition& pos) {
  const RecordSlot* entry = entry_at(pos);
  if (!entry) return false;
  if (key->prefix_is_key && !search.partial)
    return search_prefix(key, search) == mib_prefixes(pos.block)[pos.index];
  return compare_search(key, search, entry) == 0;
}

int compare_records(const MemoryKey* key, const uint8_t* a, const uint8_t* b) {
  CompareBlock block;
  block.first = const_cast<uint8_t*>(a);
  block.second = b;
  block.segment_count = static_cast<uint8_t>(key->segment_count);
  block.segments = key->segments;
  return fm_cmp(&block);
}

bool search_key(mfb* file, MemoryKey* key, const SearchKey& search, bool greater, MemoryPosition* out) {
  const Probe probe(key, search, greater);
  // The first block whose last entry stops the search.
  uint32_t low = 0, high = key->block_count;
  if (probe.prefix_decides())
    low = high = first_stop_by_prefix(probe, key->block_count, [&](uint32_t i) { return &key->directory[i].last_prefix; });
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    const IndexDirectoryEntry& entry = key->directory[mid];
    if (probe.stops_at(entry.last_prefix, [&] { return mib_entries(entry.block)[entry.block->count - 1]; }))
      high = mid;
    else low = mid + 1;
  }
  if (low == key->block_count) return false;
  mib* block = key->directory[low].block;
  *out = {block, search_block(file, probe, block)};
  return true;
}

bool find_slot_entry(mfb* file, MemoryKey* key, RecordSlot* slot, const mpb* stream, MemoryPosition* out) {
  // A stream that stands in the index names a live entry (mm_check_mfile);
  // a slot has one entry in each key.
  if (stream && stream->on_key && stream->key_number == key->key_number && stream->state != kPosSeekGreater &&
      stream->state != kPosSeekAtLeast && entry_at(stream->position()) == slot) {
    *out = stream->position();
    return true;
  }
  const SearchKey search = with_prefix(key, {slot->data, false, false, 0});
  MemoryPosition pos;
  if (!search_key(file, key, search, false, &pos)) return false;
  for (;;) {
    if (!entry_has_key(file, key, search, pos)) return false;
    if (entry_at(pos) == slot) {
      *out = pos;
      return true;
    }
    if (!mm_next_pos(file, &pos)) return false;
  }
}

bool mm_next_pos(const mfb*, MemoryPosition* pos) {
  if (pos->index + 1 < pos->block->count) {
    ++pos->index;
  } else {
    pos->block = next_block(pos->block);
    pos->index = 0;
  }
  return pos->block != nullptr;
}

void prefetch_entries_ahead(const MemoryPosition& pos) {
  // The entry `ahead` places after pos: in its block or, near the block's
  // end, in the next one (a block far shorter than the distance is passed
  // over: its entries are simply not fetched early).
  auto entry_ahead = [&pos](uint32_t ahead) -> RecordSlot* {
    const mib* block = pos.block;
    uint32_t index = pos.index + ahead;
    if (index >= block->count) {
      index -= block->count;
      block = static_cast<const mib*>(block->link.next);
      if (!block || index >= block->count) return nullptr;
    }
    return mib_entries(const_cast<mib*>(block))[index];
  };
  if (RecordSlot* slot = entry_ahead(kSlotsFetchedAhead)) __builtin_prefetch(slot);
  // This entry's slot was fetched early by an earlier read-next.
  if (RecordSlot* slot = entry_ahead(kBytesFetchedAhead)) __builtin_prefetch(slot->data);
}

bool mm_prev_pos(const mfb*, MemoryPosition* pos) {
  if (pos->index > 0) {
    --pos->index;
  } else {
    pos->block = previous_block(pos->block);
    pos->index = pos->block ? pos->block->count - 1 : 0;
  }
  return pos->block != nullptr;
}

bool key_is_maintained(const MemoryKey* key, uint16_t mode) {
  return !(mode & arb_mode::kDeleteAll) || key->positions.first || (key->flags & kKeyFlagMaintained);
}

void mm_build_index(mfb* file, MemoryKey* key) {
  std::vector<std::pair<uint64_t, RecordSlot*>> sorted;
  sorted.reserve(file->record_count);
  for (uint32_t i = 0; i < file->slots_handed_out; ++i) {
    RecordSlot* slot = slot_at(file, i);
    if (slot && slot->record_id) sorted.emplace_back(key_prefix(key, slot->data, false), slot);
  }
  // Equal keys keep the order of their slots: the order among them is not
  // defined, but it should not change from one rebuild to the next.
  std::stable_sort(sorted.begin(), sorted.end(), [key](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return compare_records(key, a.second->data, b.second->data) < 0;
  });
  key->entry_count = static_cast<uint32_t>(sorted.size());
  key->flags &= static_cast<uint8_t>(~kKeyFlagStale);

  std::vector<RecordSlot*> slots;
  std::vector<uint64_t> prefixes;
  mib* block = first_block(key);
  mib* filled = nullptr;
  for (size_t done = 0; done < sorted.size(); block = next_block(block)) {
    if (!block && !(block = append_block(file, key))) return;
    const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(block->capacity, sorted.size() - done));
    slots.resize(chunk);
    prefixes.resize(chunk);
    for (uint32_t i = 0; i < chunk; ++i) std::tie(prefixes[i], slots[i]) = sorted[done + i];
    set_block_entries(file, key, block, slots.data(), prefixes.data(), chunk);
    done += chunk;
    filled = block;
  }
  free_index_blocks_after(file, key, filled);
}

void mm_add_entry(mfb* file, MemoryKey* key, RecordSlot* slot) {
  add_entry(file, key, slot, key_prefix(key, slot->data, false));
}

void mm_ins_entry(mfb* file, MemoryKey* key, MemoryPosition pos, RecordSlot* slot) {
  insert_entry(file, key, pos, slot, key_prefix(key, slot->data, false));
}

void mm_del_entry(mfb* file, MemoryKey* key, MemoryPosition pos) {
  for (mpb* s = static_cast<mpb*>(key->positions.first); s; s = next_stream(s))
    if (at_place(s, pos)) mm_fix_pos(file, key, s);
  take_entry(file, key, pos);
  --key->entry_count;
}

// A move is a removal followed by an insertion at the new place: the streams
// that stood on the old entry continue after its old place, and every other
// stream keeps its record whichever way the entry moved. The record still
// holds its old key: the new key gives the entry's place and prefix.
void mm_move_entry(mfb* file, MemoryKey* key, MemoryPosition old_pos, RecordSlot* slot, const SearchKey& new_key) {
  mm_del_entry(file, key, old_pos);
  const uint64_t prefix = search_prefix(key, new_key);
  MemoryPosition place;
  if (search_key(file, key, new_key, (key->flags & kKeyFlagDuplicates) != 0, &place))
    insert_entry(file, key, place, slot, prefix);
  else
    add_entry(file, key, slot, prefix);
}

bool mm_check_mfile(mfb* file) {
  bool ok = true;
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    ok = ut_lnk_verify(&key->blocks, offsetof(mib, link), nullptr, "Mib list") && ok;
    ok = ut_lnk_verify(&key->positions, offsetof(mpb, position_link), stream_on_key_test, "Mp list") && ok;
    if (key->flags & kKeyFlagStale) continue;
    if (key->entry_count != file->record_count) {
      sys_err("MM", __LINE__, "entry count %u (records %u)", key->entry_count, file->record_count);
      ok = false;
    }
    uint32_t blocks = 0, seen = 0;
    const RecordSlot* previous = nullptr;
    for (mib* block = first_block(key); block; block = next_block(block)) {
      ++blocks;
      const uint32_t cnt = entries_in(file, key, block);
      for (uint32_t i = 0; i < block->capacity; ++i) {
        const RecordSlot* entry = mib_entries(block)[i];
        if ((i < cnt) != (entry != nullptr) || (entry && !entry->record_id)) {
          sys_err("MM", __LINE__, "bad index entry %u of block %u", i, block->sequence);
          return false;
        }
        if (!entry) continue;
        ++seen;
        const int order = previous ? compare_records(key, previous->data, entry->data) : -1;
        if (order > 0 || (order == 0 && !(key->flags & kKeyFlagDuplicates))) {
          sys_err("MM", __LINE__, "index out of order at entry %u", seen);
          ok = false;
        }
        previous = entry;
      }
      if (block->sequence != blocks) {
        sys_err("MM", __LINE__, "block sequence %u (expected %u)", block->sequence, blocks);
        ok = false;
      }
    }
    if (seen != key->entry_count) {
      sys_err("MM", __LINE__, "index holds %u entries (count %u)", seen, key->entry_count);
      ok = false;
    }
    ok = check_directory(file, key) && ok;
    for (mpb* s = static_cast<mpb*>(key->positions.first); s; s = next_stream(s)) {
      if (s->mpb_mfb != file) {
        sys_err("MM", __LINE__, "invalid mpb_mfb");
        ok = false;
      }
      if (s->state == kPosSeekGreater || s->state == kPosSeekAtLeast) continue;
      bool listed = false;
      for (mib* block = first_block(key); block; block = next_block(block))
        listed = listed || block == s->block;
      if (!listed) {
        sys_err("MM", __LINE__, "bad mib pointer (%d)", s->state);
        ok = false;
      } else if (s->mpb_ndx >= entries_in(file, key, s->block)) {
        sys_err("MM", __LINE__, "mpb_ndx beyond eof: %d (max %d)", static_cast<int>(s->mpb_ndx),
                static_cast<int>(entries_in(file, key, s->block)));
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace vorn
