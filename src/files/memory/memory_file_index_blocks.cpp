// Memory files: the index blocks of a key and their directory.
//
// A key's index is a chain of index blocks (mib), each holding up to its
// capacity of entries in key order: a slot pointer and, in a parallel array,
// the key prefix of that slot's record. A block in the chain holds at least one
// entry. The directory lists the chain's blocks in order with the prefix of
// each block's last entry, so a search halves the directory and then the
// block; a block's sequence number is its place in the directory (1 for the
// first) and is renumbered when a block joins or leaves before it.
//
// A full block that takes another entry splits: its upper half moves to a
// new block after it (an entry added after the last entry of the index opens
// a new last block instead, so an index filled in key order has full blocks).
// A block that loses its last entry leaves the chain; one that loses another
// takes in its successor's entries if they fit into it, else moves its own
// into its predecessor if they fit there. Streams standing on entries that
// move between blocks move with them. The key keeps one block that left its
// chain for the next block it needs, when that has the same capacity.
//
// The capacity of a block: in a file with a size hint, n (the hint), at
// most 128. In a file without one, a new block holds about a sixteenth of
// the key's entries, at least n (25) and at most 128, and never less than
// the block it splits from. A small file keeps small blocks, and a large one
// a short directory: a split moves and renumbers the directory entries after
// the block, about a microsecond at 5,000 blocks of 25 (the blocks of a
// 100,000-entry index), a fraction of that at the 1,000 it has this way.
// Blocks of 500 made the directory shorter still, but every insert and
// delete moved half a block, 4 KB of entries and prefixes on average.
// A block keeps its capacity; blocks of several capacities share an index.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "core/error_report.h"
#include "files/memory/memory_file.h"

namespace vorn {

namespace {

mpb* next_stream(mpb* stream) { return static_cast<mpb*>(stream->position_link.next); }

// Streams in states 5 and 6 look their key up again; their block means nothing.
bool stands_in_index(const mpb* stream) {
  return stream->state != kPosSeekGreater && stream->state != kPosSeekAtLeast;
}

mpb* first_stream(const MemoryKey* key) { return static_cast<mpb*>(key->positions.first); }

constexpr uint32_t kMaxBlockEntries = 128;
constexpr uint32_t kEntriesPerGrownBlock = 16;  // the key's entries for each entry of a grown block

// The capacity of every block of a file with a size hint.
uint32_t hinted_block_capacity(const mfb* file) { return std::min(file->n, kMaxBlockEntries); }

// The capacity of a block that joins the key's index after `after` (null:
// as its first block).
uint32_t new_block_capacity(const mfb* file, const MemoryKey* key, const mib* after) {
  if (!file->index_blocks_grow) return hinted_block_capacity(file);
  const uint32_t wanted = std::clamp(key->entry_count / kEntriesPerGrownBlock, file->n, kMaxBlockEntries);
  return after ? std::max(wanted, after->capacity) : wanted;
}

size_t block_size(uint32_t capacity) { return sizeof(mib) + capacity * (sizeof(RecordSlot*) + sizeof(uint64_t)); }

// An empty block of the capacity: the key's spare when it has that
// capacity, else one from the data pool.
mib* new_block(mfb* file, MemoryKey* key, uint32_t capacity) {
  const size_t size = block_size(capacity);
  uint8_t* raw = nullptr;
  if (key->spare && key->spare->capacity == capacity) {
    raw = reinterpret_cast<uint8_t*>(key->spare);
    key->spare = nullptr;
  } else {
    raw = static_cast<uint8_t*>(mm_alloc(file->data_pool, static_cast<uint32_t>(size)));
  }
  if (!raw) return nullptr;
  std::memset(raw, 0, size);
  mib* block = new (raw) mib{};
  block->capacity = capacity;
  return block;
}

void renumber_from(MemoryKey* key, uint32_t at) {
  for (uint32_t i = at; i < key->block_count; ++i) key->directory[i].block->sequence = i + 1;
}

bool grow_directory(mfb* file, MemoryKey* key) {
  if (key->block_count < key->directory_capacity) return true;
  const uint32_t capacity = key->directory_capacity ? key->directory_capacity * 2 : 8;
  auto* grown = static_cast<IndexDirectoryEntry*>(
      mm_alloc(file->data_pool, static_cast<uint32_t>(capacity * sizeof(IndexDirectoryEntry))));
  if (!grown) return false;
  if (key->directory) {
    std::memcpy(grown, key->directory, key->block_count * sizeof(IndexDirectoryEntry));
    mm_free(key->directory);
  }
  key->directory = grown;
  key->directory_capacity = capacity;
  return true;
}

void refresh_last_prefix(const mfb* file, MemoryKey* key, mib* block) {
  if (block->count) key->directory[block->sequence - 1].last_prefix = mib_prefixes(block)[block->count - 1];
}

// Links a new block into the chain and the directory right after `after`
// (first when after is null).
mib* insert_block_after(mfb* file, MemoryKey* key, mib* after) {
  if (!grow_directory(file, key)) return nullptr;
  mib* block = new_block(file, key, new_block_capacity(file, key, after));
  if (!block) return nullptr;
  const uint32_t at = after ? after->sequence : 0;
  std::memmove(key->directory + at + 1, key->directory + at, (key->block_count - at) * sizeof(IndexDirectoryEntry));
  key->directory[at] = {block, 0};
  ++key->block_count;
  renumber_from(key, at);
  if (!after) {
    ut_add_to_lst(block, &block->link, &key->blocks);
  } else {
    block->link = {after, nullptr};
    ut_add_to_lst(block, &block->link, nullptr);
    if (key->blocks.last == after) key->blocks.last = block;
  }
  return block;
}

void remove_block(MemoryKey* key, mib* block) {
  const uint32_t at = block->sequence - 1;
  std::memmove(key->directory + at, key->directory + at + 1, (key->block_count - at - 1) * sizeof(IndexDirectoryEntry));
  --key->block_count;
  renumber_from(key, at);
  ut_remove_from_lst(block, &block->link, &key->blocks);
  if (key->spare) mm_free(block);
  else key->spare = block;
}

// Moves the entries [from, count) of src to the end of dst, with the streams
// that stand on them.
void move_tail(mfb* file, MemoryKey* key, mib* src, uint32_t from, mib* dst) {
  const uint32_t moved = src->count - from;
  const uint32_t at = dst->count;
  assert(at + moved <= dst->capacity);
  std::memcpy(mib_entries(dst) + at, mib_entries(src) + from, moved * sizeof(RecordSlot*));
  std::memcpy(mib_prefixes(dst) + at, mib_prefixes(src) + from, moved * sizeof(uint64_t));
  std::memset(mib_entries(src) + from, 0, moved * sizeof(RecordSlot*));
  for (mpb* s = first_stream(key); s; s = next_stream(s)) {
    if (!stands_in_index(s) || s->block != src || s->mpb_ndx < from) continue;
    s->block = dst;
    s->mpb_ndx = s->mpb_ndx - from + at;
  }
  src->count = from;
  dst->count = at + moved;
  refresh_last_prefix(file, key, src);
  refresh_last_prefix(file, key, dst);
}

}  // namespace

mib* first_block(const MemoryKey* key) { return static_cast<mib*>(key->blocks.first); }
mib* last_block(const MemoryKey* key) { return static_cast<mib*>(key->blocks.last); }
mib* next_block(mib* block) { return static_cast<mib*>(block->link.next); }
mib* previous_block(mib* block) { return static_cast<mib*>(block->link.prev); }

mib* append_block(mfb* file, MemoryKey* key) { return insert_block_after(file, key, last_block(key)); }

bool make_room(mfb* file, MemoryKey* key, MemoryPosition* pos) {
  mib* block = pos->block;
  if (block->count < block->capacity) return true;
  if (pos->index == block->capacity) {
    // After the last entry of a full block: the entry opens the next block.
    mib* added = insert_block_after(file, key, block);
    if (!added) return false;
    *pos = {added, 0};
    return true;
  }
  mib* upper = insert_block_after(file, key, block);
  if (!upper) return false;
  const uint32_t half = block->capacity / 2;
  move_tail(file, key, block, half, upper);
  // With n = 1 everything moved up and the entry goes into the emptied block.
  if (half != 0 && pos->index >= half) *pos = {upper, pos->index - half};
  return true;
}

void place_entry(mfb* file, MemoryKey* key, MemoryPosition pos, RecordSlot* slot, uint64_t prefix) {
  mib* block = pos.block;
  const uint32_t i = pos.index;
  if (block->count >= block->capacity || i > block->count) {
    sys_err("MM", __LINE__, "copying one too many pointers");
    return;
  }
  for (mpb* s = first_stream(key); s; s = next_stream(s))
    if (stands_in_index(s) && s->block == block && s->mpb_ndx >= i) ++s->mpb_ndx;
  RecordSlot** entries = mib_entries(block);
  uint64_t* prefixes = mib_prefixes(block);
  std::memmove(entries + i + 1, entries + i, (block->count - i) * sizeof(RecordSlot*));
  std::memmove(prefixes + i + 1, prefixes + i, (block->count - i) * sizeof(uint64_t));
  entries[i] = slot;
  prefixes[i] = prefix;
  ++block->count;
  if (i + 1 == block->count) refresh_last_prefix(file, key, block);
}

void take_entry(mfb* file, MemoryKey* key, MemoryPosition pos) {
  mib* block = pos.block;
  const uint32_t i = pos.index;
  for (mpb* s = first_stream(key); s; s = next_stream(s))
    if (stands_in_index(s) && s->block == block && s->mpb_ndx > i) --s->mpb_ndx;
  RecordSlot** entries = mib_entries(block);
  uint64_t* prefixes = mib_prefixes(block);
  std::memmove(entries + i, entries + i + 1, (block->count - i - 1) * sizeof(RecordSlot*));
  std::memmove(prefixes + i, prefixes + i + 1, (block->count - i - 1) * sizeof(uint64_t));
  entries[--block->count] = nullptr;
  // A stream left before the removed entry's successor finds it at the
  // start of the next block when the entry was its block's last.
  mib* next = next_block(block);
  for (mpb* s = first_stream(key); s && next; s = next_stream(s)) {
    if (!stands_in_index(s) || s->block != block || s->mpb_ndx < block->count) continue;
    s->block = next;
    s->mpb_ndx = 0;
  }
  if (block->count == 0) {
    remove_block(key, block);
    return;
  }
  refresh_last_prefix(file, key, block);
  // Merges fill the block that stays: its capacity decides.
  if (next && block->count + next->count <= block->capacity) {
    move_tail(file, key, next, 0, block);
    remove_block(key, next);
    return;
  }
  mib* previous = previous_block(block);
  if (previous && previous->count + block->count <= previous->capacity) {
    move_tail(file, key, block, 0, previous);
    remove_block(key, block);
  }
}

void free_index_blocks_after(mfb*, MemoryKey* key, mib* keep_last) {
  mib* block = keep_last ? next_block(keep_last) : first_block(key);
  while (block) {
    mib* next = next_block(block);
    remove_block(key, block);
    block = next;
  }
}

void set_block_entries(mfb* file, MemoryKey* key, mib* block, RecordSlot* const* slots, const uint64_t* prefixes,
                       uint32_t count) {
  std::memcpy(mib_entries(block), slots, count * sizeof(RecordSlot*));
  assert(count <= block->capacity);
  std::memset(mib_entries(block) + count, 0, (block->capacity - count) * sizeof(RecordSlot*));
  std::memcpy(mib_prefixes(block), prefixes, count * sizeof(uint64_t));
  block->count = count;
  refresh_last_prefix(file, key, block);
}

void reset_index(MemoryKey* key) {
  key->entry_count = 0;
  key->blocks = {};
  key->directory = nullptr;
  key->block_count = 0;
  key->directory_capacity = 0;
  key->spare = nullptr;
}

bool check_directory(const mfb* file, const MemoryKey* key) {
  uint32_t place = 0;
  for (mib* block = first_block(key); block; block = next_block(block), ++place) {
    if (place >= key->block_count || key->directory[place].block != block || block->sequence != place + 1) {
      sys_err("MM", __LINE__, "block %u out of the directory (sequence %u)", place + 1, block->sequence);
      return false;
    }
    if (block->count == 0 || block->count > block->capacity) {
      sys_err("MM", __LINE__, "block %u holds %u entries", place + 1, block->count);
      return false;
    }
    if (file->index_blocks_grow ? block->capacity < file->n || block->capacity > kMaxBlockEntries
                                : block->capacity != hinted_block_capacity(file)) {
      sys_err("MM", __LINE__, "block %u has room for %u entries (n %u)", place + 1, block->capacity, file->n);
      return false;
    }
    const uint64_t* prefixes = mib_prefixes(block);
    for (uint32_t i = 0; i < block->count; ++i) {
      if (prefixes[i] != key_prefix(key, mib_entries(block)[i]->data, false)) {
        sys_err("MM", __LINE__, "stale key prefix at entry %u of block %u", i, place + 1);
        return false;
      }
    }
    if (key->directory[place].last_prefix != prefixes[block->count - 1]) {
      sys_err("MM", __LINE__, "stale directory prefix of block %u", place + 1);
      return false;
    }
  }
  if (place != key->block_count) {
    sys_err("MM", __LINE__, "directory of %u blocks for a chain of %u", key->block_count, place);
    return false;
  }
  return true;
}

}  // namespace vorn
