// Memory-resident files: the blocks of the driver and its internal
// operations (shared by the driver's source files and its tests).
//
// A memory file keeps a whole keyed or unkeyed record file in pool memory.
// It lives in two pools: its data pool, named after the file (application and
// file name) at the file's level, holding the record bytes and the key
// indexes; and an unnamed page pool at the system level holding the record
// pages. Its block (mfb) comes from the driver's system pool. The data pool
// names the mfb as its owner, so a later allocation of the same name and level
// finds the same file, and freeing the data pool (its level ends) frees the
// page pool and the mfb with it.
//
// Every record lives in a slot of a record page; pages never move and an
// owned record's bytes are a full record image taken once (from a chunk of
// the data pool, memory_file_images.cpp), so a record keeps
// its address for as long as it exists (callers keep pointers to records read
// in locate mode). Each key has an index: a chain of index blocks (mib) of
// slot pointers in key order (n, at most 128, a block with a size hint, growing with the
// index without one), with a directory of the blocks for a binary search
// (memory_file_index_blocks.cpp describes the layout). Every
// stream has a position block (mpb); the index operations move the positions
// of all streams on a key whenever an entry of that key is added, removed or
// moved.
#pragma once

#include <cstdint>

#include "core/lists.h"
#include "core/pool_memory.h"
#include "files/driver_interface/access_block.h"
#include "files/driver_interface/file_blocks.h"
#include "files/keys/key_shape.h"
#include "files/keys/key_structures.h"

namespace vorn {

constexpr uint32_t kMaxRecordsPerPage = 500;
constexpr uint32_t kDefaultRecordsPerPage = 25;
// Flags of a memory file's key: the kdb's flags and one of the driver's own.
constexpr uint8_t kKeyFlagDuplicates = 0x1;  // equal keys allowed
constexpr uint8_t kKeyFlagMaintained = 0x2;  // the index is always kept current
constexpr uint8_t kKeyFlagStale = 0x8;       // the index must be rebuilt before use

// One record place of a page.
struct RecordSlot {
  uint32_t record_id = 0;        // 0: empty
  uint32_t slot_index = 0;       // page number * n + place in the page
  uint8_t* data = nullptr;       // the record's bytes
  RecordSlot* next_free = nullptr;
  uint16_t logical_length = 0;   // the length the caller wrote
  uint16_t stored_length = 0;    // variable length: bytes kept after trimming
  uint16_t capacity = 0;         // bytes the data block holds
  uint8_t owns_data = 0;         // 0: the data is a caller's buffer taken over in locate mode
};

// Record page (page pool): this head, then n slots.
struct RecordPage {
  RecordPage* next = nullptr;
  uint32_t number = 0;
};
inline RecordSlot* page_slots(RecordPage* page) { return reinterpret_cast<RecordSlot*>(page + 1); }

// Index block (data pool): this head, then capacity slot pointers, then the
// capacity key prefixes of those entries (memory_file_key_prefix.cpp).
// Entries [0, count) are in use; a block in an index is never empty. The
// capacity is n in a file with a size hint and grows with the index in one
// without (memory_file_index_blocks.cpp).
struct mib {
  ListLink link;
  uint32_t sequence = 0;  // place in the key's chain and directory: 1 for the first block
  uint32_t count = 0;     // entries in use
  uint32_t capacity = 0;  // entries the block has room for
};
inline RecordSlot** mib_entries(mib* block) { return reinterpret_cast<RecordSlot**>(block + 1); }
inline uint64_t* mib_prefixes(mib* block) { return reinterpret_cast<uint64_t*>(mib_entries(block) + block->capacity); }

// One block of a key's directory: the block and the key prefix of its last
// entry, so that a search finds its block without touching the others.
struct IndexDirectoryEntry {
  mib* block = nullptr;
  uint64_t last_prefix = 0;
};

// Key descriptor: one per key, in the physical file's key order.
struct MemoryKey {
  uint32_t entry_count = 0;
  ListAnchor blocks;     // mib chain, in key order
  IndexDirectoryEntry* directory = nullptr;  // the chain's blocks in order (data pool)
  uint32_t block_count = 0;
  uint32_t directory_capacity = 0;
  ListAnchor positions;  // mpbs positioned by this key (mpb::position_link)
  // A block that left the index, kept for the next one that joins it: a
  // message list emptied after every record of a batch run would otherwise
  // give its only block back and take a new one for every message.
  mib* spare = nullptr;
  uint8_t key_number = 0;
  uint8_t key_length = 0;
  uint8_t flags = 0;     // kKeyFlagDuplicates, kKeyFlagMaintained, kKeyFlagStale
  bool prefix_is_key = false;  // the key prefix holds the whole key (prefix_holds_key)
  // A key of one field with a form in the prefix: the form worked out once
  // (set_single_field_form), so that each prefix of it is a load and a
  // shift. single_field_bytes 0: any other key, which takes the general way.
  uint8_t single_field_bytes = 0;      // bytes of the form: the integer's width, at most eight of a text
  bool single_field_integer = false;   // little-endian integer (else bytes, big-endian)
  bool single_field_descending = false;
  uint32_t single_field_sign = 0;      // the sign bit a signed integer flips
  uint16_t segment_count = 0;
  const CompareSegment* segments = nullptr;
};

// Memory file block.
struct mfb {
  Pool* data_pool = nullptr;
  Pool* page_pool = nullptr;
  const uint8_t* initial = nullptr;  // default record image, or null
  uint32_t n = 0;                    // records per page; entries per index block (at most 128) with a size hint
  uint32_t record_count = 0;
  uint16_t record_length = 0;
  uint16_t min_stored_length = 0;
  uint8_t key_count = 0;
  uint8_t created = 0;
  uint8_t fixed_length = 1;
  uint8_t index_blocks_grow = 0;     // no size hint: index blocks grow with the index
  uint8_t exact_images = 0;          // variable length: each image holds only its record (fdb::exact_images)
  uint16_t open_count = 0;
  uint16_t key_map_length = 0;
  uint8_t* key_map = nullptr;        // key number -> index into keys
  RecordPage* first_page = nullptr;
  RecordPage* last_page = nullptr;
  RecordSlot* free_slots = nullptr;
  uint32_t next_record_id = 1;
  uint32_t slots_handed_out = 0;
  ListAnchor holds;                  // mpbs holding a record (mpb::hold_link)
  MemoryKey* keys = nullptr;
  CompareSegment* segments = nullptr;
  RecordPage** page_directory = nullptr;  // page number -> page (page pool)
  uint32_t page_count = 0;
  uint32_t page_directory_capacity = 0;
  // Record images, from chunks of the data pool (memory_file_images.cpp).
  uint8_t* free_images = nullptr;    // given back, each holding the next one's address
  uint8_t* chunk_next = nullptr;     // the newest chunk's next unused image
  uint32_t chunk_images_left = 0;
  uint32_t images_in_chunks = 0;
};

// Position states of a stream.
enum PositionState : uint8_t {
  kPosNone = 0,         // not positioned
  kPosFirst = 1,        // start at the first record of the recorded key
  kPosBefore = 2,       // before the entry at the position
  kPosOn = 3,           // on the record last read
  kPosRemoved = 4,      // the entry was removed, its successor slid into its place
  kPosSeekGreater = 5,  // look again for the first key above the saved key
  kPosSeekAtLeast = 6,  // look again for the first key at or above the saved key
  kPosHoldFailed = 7,   // the last read found the record held by another stream
};

// Hold kinds.
constexpr uint8_t kHoldNone = 0;
constexpr uint8_t kHoldPlain = 1;
constexpr uint8_t kHoldShareable = 2;
constexpr uint8_t kHoldShared = 3;

// A place in an index (block and entry) or, in a file without keys, the
// slot index of a record (block null). An index place always names a live
// entry of its block, except for a moment inside an index change.
struct MemoryPosition {
  mib* block = nullptr;
  uint32_t index = 0;
};

// Memory position block: one per stream.
struct mpb {
  mfb* mpb_mfb = nullptr;
  arb* access = nullptr;
  uint8_t hold = kHoldNone;
  uint8_t on_key = 0;
  uint8_t key_number = 0;
  uint8_t state = kPosFirst;
  mib* block = nullptr;
  uint32_t mpb_ndx = 0;
  RecordSlot* held = nullptr;
  uint16_t saved_copy_length = 0;
  uint8_t* saved_copy = nullptr;     // the held record before another stream rewrote it
  uint16_t saved_key_length = 0;
  uint8_t saved_key[255] = {};       // key form, partial when shorter than the key
  // Where the access block's position points after a read or write:
  // {u32 record id, u32 slot index}. The stream's own, so that another
  // file's operation (the front may make some within one call) leaves it
  // as the read or write set it.
  uint8_t record_position[8] = {};
  ListLink hold_link;
  ListLink position_link;
  MemoryPosition position() const { return {block, mpb_ndx}; }
};

// The key of a search: key form or record form, whole or a leading part.
struct SearchKey {
  const uint8_t* bytes = nullptr;
  bool key_form = false;
  bool partial = false;
  uint8_t length = 0;  // key bytes that count when partial
  // The key prefix of a whole search key, worked out once for the key it
  // searches (with_prefix) rather than at every comparison that needs it.
  bool has_prefix = false;
  uint64_t prefix = 0;
};

// ---- blocks, pages and slots (memory_file_blocks.cpp)
Pool* mm_find_fi(const char* name, uint32_t level);
void memory_file_pool_name(const lfb* file, char name[kPoolNameLen]);
mfb* memory_file_of(Pool* data_pool);
void adopt_data_pool(mfb* file, Pool* data_pool);
RecordSlot* take_slot(mfb* file);
void free_slot(mfb* file, RecordSlot* slot, bool free_data);
RecordSlot* slot_at(const mfb* file, uint32_t slot_index);
uint32_t records_per_page(uint32_t size_hint);

// ---- record images (memory_file_images.cpp)
// A record image for a record of length bytes that owns its bytes, and the
// bytes it holds in *capacity: a full record image, or just the record's
// own length in a file of exact images. Null when the pool has no memory.
uint8_t* take_record_image(mfb* file, uint16_t length, uint16_t* capacity);
void give_back_record_image(mfb* file, uint8_t* image);
// The data pool the images came from is going (or gone): none is left.
void forget_record_images(mfb* file);

// ---- key prefixes (memory_file_key_prefix.cpp)
// The first key bytes of a record (or of a key in key form) turned into a
// number whose order is the key's order as far as it reaches: a smaller
// prefix means a smaller key; equal prefixes decide nothing.
uint64_t key_prefix(const MemoryKey* key, const uint8_t* bytes, bool key_form);
// Whether the prefix holds the whole key, so that equal prefixes are equal
// keys (integer and byte segments of eight bytes' form at most).
bool prefix_holds_key(const MemoryKey* key);
// Works out the form of a key of one field (none for any other key).
void set_single_field_form(MemoryKey* key);
// The search key with its key prefix for this key (a whole search key only).
SearchKey with_prefix(const MemoryKey* key, SearchKey search);
// The key prefix of a whole search key.
uint64_t search_prefix(const MemoryKey* key, const SearchKey& search);

// ---- index blocks and the block directory (memory_file_index_blocks.cpp)
mib* first_block(const MemoryKey* key);
mib* last_block(const MemoryKey* key);
mib* next_block(mib* block);
mib* previous_block(mib* block);
// Room for one more entry at pos (an entry place, or a block's count): a
// full block is split first, and pos follows its entry into the new block.
bool make_room(mfb* file, MemoryKey* key, MemoryPosition* pos);
// Puts the entry at pos in a block with room, the entries from pos on one place up.
void place_entry(mfb* file, MemoryKey* key, MemoryPosition pos, RecordSlot* slot, uint64_t prefix);
// Takes the entry at pos out of its block; an emptied block leaves the
// index, a block that fits into a neighbour merges with it. Streams on the
// block must already stand on live entries or at its count.
void take_entry(mfb* file, MemoryKey* key, MemoryPosition pos);
// Appends a new empty block after the key's last one (or as its first).
mib* append_block(mfb* file, MemoryKey* key);
// Fills a block of a chain with count entries (a rebuild).
void set_block_entries(mfb* file, MemoryKey* key, mib* block, RecordSlot* const* slots, const uint64_t* prefixes,
                       uint32_t count);
void free_index_blocks_after(mfb* file, MemoryKey* key, mib* keep_last);
void reset_index(MemoryKey* key);
bool check_directory(const mfb* file, const MemoryKey* key);

// ---- key indexes (memory_file_index.cpp)
MemoryKey* key_of(mfb* file, uint8_t key_number);
uint32_t entries_in(const mfb* file, const MemoryKey* key, mib* block);
RecordSlot* entry_at(const MemoryPosition& pos);
// True when pos stands on the key's last entry.
bool is_last_entry(const MemoryKey* key, const MemoryPosition& pos);
int compare_search(const MemoryKey* key, const SearchKey& search, const RecordSlot* slot);
// Whether the entry at pos (null at a block's count) holds the search key;
// decided by the prefix alone where it holds the whole key.
bool entry_has_key(const mfb* file, const MemoryKey* key, const SearchKey& search, const MemoryPosition& pos);
int compare_records(const MemoryKey* key, const uint8_t* a, const uint8_t* b);
// First entry not less than the key (strictly greater with greater); false
// when every entry is below it.
bool search_key(mfb* file, MemoryKey* key, const SearchKey& search, bool greater, MemoryPosition* out);
// The entry of this very slot: where the stream stands when it stands on it
// in this key (after a keyed read or a read-next, with the hold a delete or
// rewrite needs), else found through the record's key. stream may be null.
bool find_slot_entry(mfb* file, MemoryKey* key, RecordSlot* slot, const mpb* stream, MemoryPosition* out);
void mm_build_index(mfb* file, MemoryKey* key);
void mm_add_entry(mfb* file, MemoryKey* key, RecordSlot* slot);
void mm_ins_entry(mfb* file, MemoryKey* key, MemoryPosition pos, RecordSlot* slot);
void mm_del_entry(mfb* file, MemoryKey* key, MemoryPosition pos);
void mm_move_entry(mfb* file, MemoryKey* key, MemoryPosition old_pos, RecordSlot* slot, const SearchKey& new_key);
bool mm_next_pos(const mfb* file, MemoryPosition* pos);
bool mm_prev_pos(const mfb* file, MemoryPosition* pos);
// A read-next in key order goes to the entry's slot and from there to the
// record's bytes, both in no order in memory: two cache misses, one waiting
// for the other, on every record of a scan. The scan asks for both early:
// the slot of the entry kSlotsFetchedAhead places after pos, and the bytes
// of the entry kBytesFetchedAhead places after it, whose slot an earlier
// read-next asked for.
constexpr uint32_t kSlotsFetchedAhead = 16;
constexpr uint32_t kBytesFetchedAhead = 8;
void prefetch_entries_ahead(const MemoryPosition& pos);
bool key_is_maintained(const MemoryKey* key, uint16_t mode);
bool mm_check_mfile(mfb* file);

// ---- positions (memory_file_positions.cpp)
bool get_pos(arb* access, mpb* stream, MemoryPosition* out);
void mm_set_pos(mpb* stream, uint8_t state, MemoryPosition pos, uint8_t key_number);
void mm_set_saved_key(mpb* stream, const uint8_t* key, uint16_t length);
void mm_leave_key(mpb* stream);
void mm_fix_pos(mfb* file, MemoryKey* key, mpb* stream);
void save_record_key(const MemoryKey* key, const RecordSlot* slot, mpb* stream);

// ---- holds (memory_file_holds.cpp)
bool mm_hold(arb* access, mpb* stream, RecordSlot* slot);
void release_hold(mpb* stream);
bool shared_copy_changed(const mpb* stream);
void save_shared_copies(mpb* changer, RecordSlot* slot);
void release_holds_of(mfb* file, RecordSlot* slot);

// ---- record bytes (memory_file_records.cpp)
bool put_rec(mfb* file, RecordSlot* slot, arb* access);
void get_rec(mfb* file, mpb* stream, RecordSlot* slot, arb* access);
void set_record_position(arb* access, mpb* stream, const RecordSlot* slot);
uint16_t logical_record(const mfb* file, const RecordSlot* slot, uint8_t* out);

// The stream block of a stream (null when none is attached).
inline mpb* stream_block(STRM* stream) { return stream ? static_cast<mpb*>(stream->driver_block) : nullptr; }

}  // namespace vorn
