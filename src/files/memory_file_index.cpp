// Memory files: the key indexes. Each key has a chain of index blocks (mib)
// of n slot pointers in key order, every block full but the last, and unused
// entries of the last block null. A search compares against the last entry of
// each block to find the block, then halves inside it. Adding, removing and
// moving an entry shift the entries after it and move the position of every
// stream that stands on the key.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/error_report.h"
#include "files/key_compare.h"
#include "files/memory_file.h"

namespace vorn {

namespace {

mib* next_block(mib* block) { return static_cast<mib*>(block->link.next); }
mpb* next_stream(mpb* stream) { return static_cast<mpb*>(stream->position_link.next); }

// The memset leaves all n entries null, so a new block meets the rule for unused entries before
// anything is stored in it. Sequences start at 1 and rise by one along the chain; entries_in and
// ordinal calculate with them, so blocks may be added and removed only at the end.
mib* append_block(mfb* file, MemoryKey* key) {
  const size_t size = sizeof(mib) + file->n * sizeof(RecordSlot*);
  auto* raw = static_cast<uint8_t*>(mm_alloc(file->data_pool, static_cast<uint32_t>(size)));
  std::memset(raw, 0, size);
  auto* block = new (raw) mib{};
  auto* last = static_cast<mib*>(key->blocks.last);
  block->sequence = last ? last->sequence + 1 : 1;
  ut_add_to_lst(block, &block->link, &key->blocks);
  return block;
}

void free_last_block(MemoryKey* key) {
  auto* last = static_cast<mib*>(key->blocks.last);
  ut_remove_from_lst(last, &last->link, &key->blocks);
  mm_free(last);
}

// Index of the first entry of the block that is not below the search key
// (above it, with greater); cnt when there is none.
uint32_t search_block(const MemoryKey* key, const SearchKey& search, bool greater, RecordSlot** entries, uint32_t cnt) {
  uint32_t low = 0, high = cnt;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    const int c = compare_search(key, search, entries[mid]);
    if (greater ? c < 0 : c <= 0) high = mid;
    else low = mid + 1;
  }
  return low;
}

// Passes every stream; what a stream on the list holds is checked by mm_check_mfile itself.
bool stream_on_key_test(void*) { return true; }

}  // namespace

// Goes through key_map to the place in keys. A number past the map, or one mapped to a place at or
// above key_count, gives null.
MemoryKey* key_of(mfb* file, uint8_t key_number) {
  if (key_number >= file->key_map_length) return nullptr;
  const uint8_t index = file->key_map[key_number];
  return index < file->key_count ? &file->keys[index] : nullptr;
}

// Only the last block needs calculating: with n 4 and 10 entries, block 3 holds 10 - 2 * 4 = 2. A
// block just appended to a full index gives 0 until entry_count is raised.
uint32_t entries_in(const mfb* file, const MemoryKey* key, mib* block) {
  if (block != key->blocks.last) return file->n;
  return key->entry_count - (block->sequence - 1) * file->n;
}

// Null for a position off the chain and also for an unused entry of the last block, so callers can
// use it as the test for the end of the index.
RecordSlot* entry_at(const MemoryPosition& pos) { return pos.block ? mib_entries(pos.block)[pos.index] : nullptr; }

// Counts from 0 over the whole index, which lets positions in different blocks be compared as
// numbers. Unlike entry_at, it needs a position with a block.
uint32_t ordinal(const mfb* file, const MemoryPosition& pos) { return (pos.block->sequence - 1) * file->n + pos.index; }

int compare_search(const MemoryKey* key, const SearchKey& search, const RecordSlot* slot) {
  // An empty partial key matches every entry. It must be caught here, because a partial_length of
  // 0 is also what a search that is not partial passes below.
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

int compare_records(const MemoryKey* key, const uint8_t* a, const uint8_t* b) {
  CompareBlock block;
  block.first = const_cast<uint8_t*>(a);
  block.second = b;
  block.segment_count = static_cast<uint8_t>(key->segment_count);
  block.segments = key->segments;
  return fm_cmp(&block);
}

// Finds the first entry not below the search key, or above it with greater. False means that no
// such entry exists, so a new entry with this key belongs at the end; out is then left unchanged.
bool search_key(mfb* file, MemoryKey* key, const SearchKey& search, bool greater, MemoryPosition* out) {
  for (mib* block = static_cast<mib*>(key->blocks.first); block; block = next_block(block)) {
    const uint32_t cnt = entries_in(file, key, block);
    // Without this, an empty block would have entries[cnt - 1] read in front of its first entry.
    if (cnt == 0) continue;
    RecordSlot** entries = mib_entries(block);
    const int c = compare_search(key, search, entries[cnt - 1]);
    if (greater ? c < 0 : c <= 0) {
      *out = {block, search_block(key, search, greater, entries, cnt)};
      return true;
    }
  }
  return false;
}

// Looks up the first entry with the slot's key, then walks the equal keys until the pointer itself
// matches. The slot's data must still hold the key it was indexed under, or the search starts in
// the wrong place.
bool find_slot_entry(mfb* file, MemoryKey* key, RecordSlot* slot, MemoryPosition* out) {
  const SearchKey search{slot->data, false, false, 0};
  MemoryPosition pos;
  if (!search_key(file, key, search, false, &pos)) return false;
  for (;;) {
    RecordSlot* entry = entry_at(pos);
    // The walk can step onto an unused entry of the last block, which shows up here as null.
    if (!entry || compare_search(key, search, entry) != 0) return false;
    if (entry == slot) {
      *out = pos;
      return true;
    }
    if (!mm_next_pos(file, &pos)) return false;
  }
}

// Does not look at entry_count: with n 4 and two entries in the last block, a step from index 1
// gives index 2 and true, and entry_at then returns null. False comes only when the chain ends,
// with the block null.
bool mm_next_pos(const mfb* file, MemoryPosition* pos) {
  if (pos->index + 1 < file->n) {
    ++pos->index;
  } else {
    pos->block = next_block(pos->block);
    pos->index = 0;
  }
  return pos->block != nullptr;
}

bool mm_prev_pos(const mfb* file, MemoryPosition* pos) {
  if (pos->index > 0) {
    --pos->index;
  } else {
    pos->block = static_cast<mib*>(pos->block->link.prev);
    // Every block before the last is full, so its entry n - 1 is in use.
    pos->index = file->n - 1;
  }
  return pos->block != nullptr;
}

// Outside kDeleteAll mode every key is maintained. In that mode a key's index is kept up only if a
// stream is on its position list or the key is flagged for it.
bool key_is_maintained(const MemoryKey* key, uint16_t mode) {
  return !(mode & arb_mode::kDeleteAll) || key->positions.first || (key->flags & kKeyFlagMaintained);
}

// Sorts the slots that hold a record and writes them over the existing chain, appending blocks
// when it is too short and freeing those left over. Stream positions are not adjusted.
void mm_build_index(mfb* file, MemoryKey* key) {
  std::vector<RecordSlot*> slots;
  slots.reserve(file->record_count);
  for (uint32_t i = 0; i < file->slots_handed_out; ++i) {
    RecordSlot* slot = slot_at(file, i);
    if (slot && slot->record_id) slots.push_back(slot);
  }
  // Equal keys keep the order of their slots: the order among them is not
  // defined, but it should not change from one rebuild to the next.
  std::stable_sort(slots.begin(), slots.end(), [key](const RecordSlot* a, const RecordSlot* b) {
    return compare_records(key, a->data, b->data) < 0;
  });
  key->entry_count = static_cast<uint32_t>(slots.size());
  key->flags &= static_cast<uint8_t>(~kKeyFlagStale);

  mib* block = static_cast<mib*>(key->blocks.first);
  // With n 4 and 10 slots the chunks are 4, 4 and 2, and the last two entries of the third block
  // become null. The fill matters for reused blocks, which may still hold old pointers.
  for (size_t done = 0; done < slots.size(); done += file->n) {
    if (!block) block = append_block(file, key);
    const size_t chunk = std::min<size_t>(file->n, slots.size() - done);
    RecordSlot** entries = mib_entries(block);
    std::copy(slots.begin() + static_cast<ptrdiff_t>(done), slots.begin() + static_cast<ptrdiff_t>(done + chunk), entries);
    std::fill(entries + chunk, entries + file->n, nullptr);
    block = next_block(block);
  }
  // With no records at all, this frees the whole chain.
  while (block) {
    mib* next = next_block(block);
    ut_remove_from_lst(block, &block->link, &key->blocks);
    mm_free(block);
    block = next;
  }
}

// Puts the slot after all others without comparing keys, so the caller must know that no entry
// sorts above it. No entry shifts, so no stream has to move.
void mm_add_entry(mfb* file, MemoryKey* key, RecordSlot* slot) {
  if (key->entry_count % file->n == 0) append_block(file, key);
  auto* last = static_cast<mib*>(key->blocks.last);
  mib_entries(last)[key->entry_count - (last->sequence - 1) * file->n] = slot;
  ++key->entry_count;
}

void mm_ins_entry(mfb* file, MemoryKey* key, MemoryPosition pos, RecordSlot* slot) {
  // An entry_count that is a multiple of n means there is no free entry. The block must come
  // first: a stream on the last entry may have to step into it, and the shifting loop below ends
  // only at a block with room.
  if (key->entry_count % file->n == 0) append_block(file, key);
  const uint32_t at = ordinal(file, pos);
  for (mpb* s = static_cast<mpb*>(key->positions.first); s; s = next_stream(s)) {
    // These streams go on by their saved key, not by an entry, so there is no position to shift.
    if (s->state == kPosSeekGreater || s->state == kPosSeekAtLeast) continue;
    MemoryPosition p = s->position();
    const uint32_t o = ordinal(file, p);
    if (s->state == kPosRemoved && o == at) {
      s->state = kPosSeekGreater;  // its saved key decides where it goes on
    } else if (o >= at) {
      mm_next_pos(file, &p);
      s->block = p.block;
      s->mpb_ndx = p.index;
    }
  }
  RecordSlot* carry = slot;
  mib* block = pos.block;
  uint32_t i = pos.index;
  // Each full block passes its last entry on to the front of the next. With n 4, inserting C at
  // index 2 of [A B D E] [F] carries E over and gives [A B C D] [E F]. entries_in still works with
  // the old count here.
  for (;;) {
    RecordSlot** entries = mib_entries(block);
    const uint32_t cnt = entries_in(file, key, block);
    if (cnt < file->n) {
      std::memmove(entries + i + 1, entries + i, (cnt - i) * sizeof(RecordSlot*));
      entries[i] = carry;
      break;
    }
    RecordSlot* out = entries[file->n - 1];
    std::memmove(entries + i + 1, entries + i, (file->n - 1 - i) * sizeof(RecordSlot*));
    entries[i] = carry;
    carry = out;
    block = next_block(block);
    i = 0;
  }
  ++key->entry_count;
}

void mm_del_entry(mfb* file, MemoryKey* key, MemoryPosition pos) {
  const uint32_t at = ordinal(file, pos);
  for (mpb* s = static_cast<mpb*>(key->positions.first); s;) {
    // Fetched before mm_fix_pos, so that the walk does not depend on the stream's link after that
    // call.
    mpb* next = next_stream(s);
    if (s->state != kPosSeekGreater && s->state != kPosSeekAtLeast) {
      MemoryPosition p = s->position();
      const uint32_t o = ordinal(file, p);
      if (o == at) {
        mm_fix_pos(file, key, s);
      } else if (o > at) {
        mm_prev_pos(file, &p);
        s->block = p.block;
        s->mpb_ndx = p.index;
      }
    }
    s = next;
  }
  mib* block = pos.block;
  uint32_t i = pos.index;
  // Closes the gap block by block, pulling the first entry of the next block into the freed last
  // place. With n 4, deleting B from [A B C D] [E F] gives [A C D E] [F null].
  for (;;) {
    RecordSlot** entries = mib_entries(block);
    const uint32_t cnt = entries_in(file, key, block);
    std::memmove(entries + i, entries + i + 1, (cnt - 1 - i) * sizeof(RecordSlot*));
    mib* next = next_block(block);
    if (!next) {
      entries[cnt - 1] = nullptr;
      break;
    }
    entries[file->n - 1] = mib_entries(next)[0];
    block = next;
    i = 0;
  }
  --key->entry_count;
  // The last block has just become empty. Freeing it keeps the rule that mm_add_entry and
  // mm_ins_entry rely on: a count divisible by n means a new block is needed.
  if (key->entry_count % file->n == 0) free_last_block(key);
}

// A move is a removal followed by an insertion at the new place: the streams
// that stood on the old entry continue after its old place, and every other
// stream keeps its record whichever way the entry moved.
void mm_move_entry(mfb* file, MemoryKey* key, MemoryPosition old_pos, RecordSlot* slot, const SearchKey& new_key) {
  mm_del_entry(file, key, old_pos);
  MemoryPosition place;
  // Searched only after the removal, which shifts positions. With duplicates the entry goes behind
  // its equal keys.
  if (search_key(file, key, new_key, (key->flags & kKeyFlagDuplicates) != 0, &place))
    mm_ins_entry(file, key, place, slot);
  else
    mm_add_entry(file, key, slot);
}

bool mm_check_mfile(mfb* file) {
  bool ok = true;
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    // The call stands before "&& ok" so that it runs even after an earlier failure.
    ok = ut_lnk_verify(&key->blocks, offsetof(mib, link), nullptr, "Mib list") && ok;
    ok = ut_lnk_verify(&key->positions, offsetof(mpb, position_link), stream_on_key_test, "Mp list") && ok;
    // A stale index need not match the records, so only its lists are checked.
    if (key->flags & kKeyFlagStale) continue;
    if (key->entry_count != file->record_count) {
      sys_err("MM", __LINE__, "entry count %u (records %u)", key->entry_count, file->record_count);
      ok = false;
    }
    uint32_t blocks = 0, seen = 0;
    const RecordSlot* previous = nullptr;
    for (mib* block = static_cast<mib*>(key->blocks.first); block; block = next_block(block)) {
      ++blocks;
      const uint32_t cnt = entries_in(file, key, block);
      for (uint32_t i = 0; i < file->n; ++i) {
        const RecordSlot* entry = mib_entries(block)[i];
        // Catches a null among the used entries, a pointer among the unused ones and a slot
        // without a record. It ends the whole check, while other findings let it go on.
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
    for (mpb* s = static_cast<mpb*>(key->positions.first); s; s = next_stream(s)) {
      if (s->mpb_mfb != file) {
        sys_err("MM", __LINE__, "invalid mpb_mfb");
        ok = false;
      }
      if (s->state == kPosSeekGreater || s->state == kPosSeekAtLeast) continue;
      bool listed = false;
      for (mib* block = static_cast<mib*>(key->blocks.first); block; block = next_block(block))
        listed = listed || block == s->block;
      if (!listed) {
        sys_err("MM", __LINE__, "bad mib pointer (%d)", s->state);
        // Only the last block can have unused entries, so only there is the index compared with
        // the count.
        ok = false;
      } else if (s->block == key->blocks.last && s->mpb_ndx >= entries_in(file, key, s->block)) {
        sys_err("MM", __LINE__, "mpb_ndx beyond eof: %d (max %d)", static_cast<int>(s->mpb_ndx),
                static_cast<int>(entries_in(file, key, s->block)));
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace vorn
