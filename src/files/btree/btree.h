// B-tree index files: the index layer under the record files.
//
// A keyed record file has one index file "%s.key" (its layout: btree_format.h)
// holding up to 16 indexes. This layer builds keys from records, searches,
// steps in key order, inserts and deletes keys while keeping pages between
// half full and full, reuses freed pages, and lets several running copies
// share the file: insertions, deletions, first-key positioning and steps hold
// the file's whole-file lock, and each access keeps its current page in a
// buffer that it reads again whole only when the page's age has changed.
//
// Every operation answers a record-layer status (BtStatus) and leaves it in
// the access. A damaged file gives 12 and a system-error line; nothing read
// from the file is used before it is checked.
#pragma once

#include <cstdint>
#include <vector>
#include <string>

#include "core/bytes.h"
#include "files/btree/btree_format.h"

namespace vorn {

// Statuses of the record and index layers that this layer produces.
enum BtStatus : uint16_t {
  kBtOk = 0,
  kBtNotInUse = 1,      // the access is not in use
  kBtNoFile = 3,        // open: no such file, or no valid header (a new file)
  kBtWriteFailed = 4,
  kBtShortRead = 5,
  kBtDenied = 5,        // open: access denied (the record layer's number for it)
  kBtSeekFailed = 6,
  kBtEnd = 8,           // no further key
  kBtNotFound = 9,
  kBtDuplicate = 10,
  kBtNoMemory = 11,
  kBtDamaged = 12,      // damaged page or index in the wrong format
  kBtNewIndex = 18,     // the key definition was added as a new index
  kBtNoIndex = 19,      // no such index, too many indexes or segments
  kBtLockFailed = 20,
  kBtNoSpace = 22,
  kBtTooManyFiles = 23,
  kBtOpenError = 24,
};

// Search operations of bt_find_rec (bits: 2 equal, 4 greater).
constexpr int kBtOpEqual = 2;
constexpr int kBtOpGreater = 4;
constexpr int kBtOpGreaterEqual = 6;

// Position states.
constexpr uint8_t kBtOnEqual = 2;    // on a key equal to the one searched
constexpr uint8_t kBtOnGreater = 4;  // on the first key greater than it

constexpr int kBtCreate = 4;              // bt_open flag: create a missing file
constexpr int kBtPrivate = 8;             // bt_open flag: a file created is 0640, not 0666
constexpr int kBtReadOnly = 16;           // bt_open flag: open only for reading
constexpr uint16_t kBtInUse = 0x8000;     // access flag
constexpr int kBtWholeRecord = 32767;     // key-source length of a whole record

// Buffer kinds of page reads and writes.
enum BtBufferKind : uint8_t { kBufHeader = 2, kBufPage = 3, kBufPageHeader = 4 };

// A buffer and what it holds: the age tells whether the copy is still current.
struct bt_buffer {
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  int64_t seek = -1;  // seek of the buffered page, -1 none
  uint16_t age = 0;   // 0: nothing buffered
  uint8_t kind = 0;
};

// One open index file.
struct bt_file {
  int slot = -1;  // descriptor-cache slot
  uint32_t access_count = 0;
  uint8_t header[keyfile::kHeaderUsed] = {};
  bt_buffer header_buf;
};

// One record-file access to the index file: selected index, position and the
// current page buffer.
struct bt_access {
  bt_file* file = nullptr;
  int32_t index = -1;      // selected index, -1 none
  int32_t pos_index = -1;  // index the position belongs to, -1 none
  uint8_t pos_state = 0;   // kBtOnEqual or kBtOnGreater
  uint16_t status = 0;
  uint16_t flags = 0;      // kBtInUse; the low byte is the caller word
  int64_t cur_page = -1;   // page of the current key
  int16_t cur_slot = -1;
  int64_t cur_rec = -1;    // record seek of the current key
  uint8_t cur_key[256] = {};
  uint8_t page[keyfile::kPageSize] = {};
  bt_buffer page_buf;
  // Set while the record layer reads without the file's lock and checks
  // the journal's change number afterwards
  // (files/record_file/record_file_read.cpp): steps take no lock, nothing is
  // written (a lagging root stays as found), and what looks damaged is not
  // reported (it may be a change half seen; the read is done again under the
  // lock).
  bool lock_free = false;
  // Set while the record layer's change (its journal) is under way: only
  // then may a step that reads write (a lagging root is made the recorded
  // one); outside a change the write would not move the journal's change
  // number, and a reader without the lock could take a half-written header.
  bool in_change = false;
};

// The next key after the access's position when it lies on the same leaf,
// as the access's page buffer holds it (no read), for a caller that knows no
// process has changed the file since the buffer was read (the record layer
// checks its journal's change number). False when the buffer does not hold
// the position's leaf, the step would leave it, or the keys there are out of
// order: then bt_next, which reads, climbs and reports. Nothing changes until
// bt_take_leaf_step moves the position there.
struct bt_leaf_step {
  int16_t slot = -1;
  int64_t record = -1;            // the next key's record seek
  const uint8_t* key = nullptr;   // the next key, in the page buffer
  int key_length = 0;
  // The record seek of the key distance places after the next one on the
  // page, -1 when the page has none: a hint for reading ahead only.
  int64_t ahead = -1;
  // The index's definition as the peek found it (for bt_step_record_has_key).
  const uint8_t* index_def = nullptr;
  int segments = 0;
};
bool bt_peek_next_on_leaf(const bt_access* access, int distance, bt_leaf_step* step);
void bt_take_leaf_step(bt_access* access, const bt_leaf_step& step);
// The entries of the access's leaf from its position on, as its page buffer
// holds them, for a caller that holds the index file's lock (nothing changes
// the page meanwhile): the current entry first, then every next one that
// bt_peek_next_on_leaf would step to in turn (the same checks, the index's
// shape looked up once for the whole run). False when the buffer does not
// hold the position's leaf as it was left: the caller takes the current
// entry alone and steps by bt_next. Entry i's record seek is record(i), its
// key key(i), both in the page buffer.
struct bt_leaf_run {
  const uint8_t* entries = nullptr;  // the current entry's place on the page
  int stride = 0;                    // from one entry to the next: key length + 8
  int key_length = 0;
  int count = 0;  // at least 1, the current entry
  uint32_t record(int i) const { return get_u32(entries, static_cast<size_t>(i) * static_cast<size_t>(stride)); }
  const uint8_t* key(int i) const { return entries + i * stride + 4; }
};
bool bt_leaf_run_from_position(const bt_access* access, bt_leaf_run* run);
// Moves the position to the run's last entry, as its count - 1 leaf steps
// would.
void bt_take_leaf_run(bt_access* access, const bt_leaf_run& run);
// bt_record_has_key for the step's key, by the index definition the peek
// looked up (no second look at the header).
bool bt_step_record_has_key(const bt_leaf_step& step, const uint8_t* record, uint32_t length);

// A key description handed to bt_add_keydef.
struct bt_segment {
  uint8_t type = 0;  // comparison type (btree_format.h)
  uint8_t length = 0;
  uint16_t offset = 0;  // in the record
};
struct bt_keydef {
  uint8_t segment_count = 0;
  bt_segment segments[keyfile::kMaxSegments];
  uint16_t key_length = 0;  // out: the sum of the segment lengths
  int32_t number = -1;      // out: the index found or added
};

// Reads VORN_PART_SEG: when set, a segment cut by the end of a partial search
// key is taken whole from the key argument instead of zero-filled past its end.
void bt_init();

// Opens the index file read-write (kBtCreate: creating it when missing). The
// status is 0, or 3 when the file holds no valid header yet (a new file);
// null with 3 (missing), 23, 22, 24 or 11 on failure.
bt_file* bt_open(uint16_t* status, const char* path, int flags);
// Closes and frees the file when no access remains; false otherwise.
bool bt_close(bt_file* file);
// True while the file has no valid header on disk (new or damaged).
bool bt_header_is_new(const bt_file* file);
// The key of a stored index definition (72 bytes, btree_format.h).
bt_keydef bt_definition(const uint8_t* def);
// The index definitions of the file, in index-number order, for rebuilding
// its indexes: those of its header, or, when the header did not pass its
// checks, those that stand in the file. False when they cannot be known (an
// empty or cut-short header, an index count or a definition that is not
// whole): nothing may then be rebuilt, or every index would be lost.
bool bt_stored_definitions(const bt_file* file, std::vector<bt_keydef>* defs);

// Reads the header again; when it is still not valid (a new or damaged
// index file), writes a new header without indexes over it. Status 0 or the
// write's status.
uint16_t bt_renew_header(bt_access* access);

bt_access* baccess(uint16_t* status, bt_file* file, uint16_t caller_word);
// Frees the access; -1 when its in-use bit is clear.
int bt_free_access(bt_access* access);

// Selects an index, to which the position then belongs; a position of
// another index loses its slot and record seek.
uint16_t bt_slct_key(bt_access* access, int index);

// Finds the index with the same segments (status 0) or, with create, adds it
// as a new index with an empty root page (status 18); 19 when not found
// without create, with 16 indexes already, or for a bad description. The
// index is selected and its number returned in keydef.
uint16_t bt_add_keydef(bt_access* access, bt_keydef* keydef, bool create);

// Builds the search key from key (a packed key with packed set, else a
// record) of length bytes and searches the selected index: op 0 or 2 equal,
// 4 greater, 6 greater or equal. Takes no lock.
uint16_t bt_find_rec(bt_access* access, int op, const uint8_t* key, int length, bool packed);

// Positions on the first key; steps to the next key (8 at the end).
uint16_t bt_first(bt_access* access);
uint16_t bt_next(bt_access* access);

// Inserts, deletes or replaces the selected index's key of a record.
uint16_t bt_add(bt_access* access, const uint8_t* record, uint32_t record_seek);
uint16_t bt_del(bt_access* access, const uint8_t* record, uint32_t record_seek);
uint16_t bt_replace(bt_access* access, const uint8_t* old_record, const uint8_t* new_record,
                    uint32_t record_seek);

// Fills the selected index, which holds no key yet, with count keys (each
// of the index's key length, as bt_mkkey builds them, one after another)
// and their records' seeks. The keys come in the index's order, each
// greater than the one before (10 otherwise: the caller sorts them and
// names the duplicate); the pages are filled left to right.
uint16_t bt_fill(bt_access* access, const uint8_t* keys, const uint32_t* record_seeks, size_t count);

// Builds index's key from source into key_out (256 bytes); returns the
// number of segments built (those that begin inside length).
int bt_mkkey(const bt_file* file, int index, const uint8_t* source, int length, uint8_t* key_out,
             bool packed);

// Whether index's key of a record of length bytes (the bytes a segment
// finds past the end read as zeros) is key: what bt_mkkey and a compare of
// the index's key length would say, without building the key.
bool bt_record_has_key(const bt_file* file, int index, const uint8_t* record, uint32_t length,
                       const uint8_t* key);

// Whether two whole records give index the same key because every byte its
// segments take is the same in both: when it says so, their bt_mkkey keys
// are equal, without building either. False for an index the file does not
// define, and wherever a segment's bytes differ (the keys may still compare
// equal then: the caller builds them).
bool bt_same_key_bytes(const bt_file* file, int index, const uint8_t* a, const uint8_t* b);

// The length of index's keys; 0 for an index the file does not define.
int bt_key_length(const bt_file* file, int index);

// Compares two keys of index over their first segments: -1, 0 or 1.
int bkeycmp(const bt_file* file, int index, const uint8_t* search_key, const uint8_t* page_key,
            int segments);

}  // namespace vorn
