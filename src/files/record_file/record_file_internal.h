// Shared pieces of the record-file layer's own files (not for callers).
#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "files/record_file/record_file.h"

namespace vorn::recfile {

using namespace datafile;

// --- I/O (record_file_open.cpp) ---

// Largest data file preloaded (VORN_PRELOAD_MAX, read by brf_init);
// UINT64_MAX: no limit.
uint64_t preload_limit();

// Reads length bytes at seek: 0, 6 (seek failed) or 17 (short).
uint16_t read_at(const brf_file* f, int64_t seek, uint8_t* buffer, uint32_t length);
// Writes length bytes at seek: 0, 6, 22 (no space) or 4.
uint16_t write_at(const brf_file* f, int64_t seek, const uint8_t* buffer, uint32_t length);
// Current size of the data file (-1 when it cannot be had).
int64_t file_size(const brf_file* f);

// Reports a damaged record of f at seek and answers 17.
uint16_t damaged(const brf_file* f, int line, const char* what, int64_t seek);

inline uint16_t finish(brf_access* a, uint16_t status) {
  a->status = status;
  return status;
}

// The record length of a fixed-length file, 0 for variable-length records.
inline uint32_t fixed_length(const brf_file* f) { return f->bare ? f->record_length : f->header.record_length; }
// Reads the header again for an operation that changes the file: 0 for a
// sound header or none yet (a new file), 17 (reported) for a damaged one.
uint16_t load_header(brf_file* f);

// A record header as read.
struct RecordHead {
  uint8_t flags = 0;
  uint8_t age = 0;
  uint16_t length = 0;
  uint32_t seek = 0;
  uint32_t recno = 0;
};
uint16_t read_head(const brf_file* f, int64_t seek, RecordHead* head);
uint16_t write_head(const brf_file* f, int64_t seek, const RecordHead& head);
void pack_head(const RecordHead& head, uint8_t* bytes);
RecordHead unpack_head(const uint8_t* bytes);


// --- changes (record_file_change.cpp) ---

// Opens the file's journal (with the change page when with_page) and puts
// back a change a dead writer left.
uint16_t open_journal(brf_file* f, int mode, bool with_page);

// One change of the files, atomic against a kill: from construction to
// end() it holds the writer lock (brf_writer_lock), and every write to
// either file is journaled first. A hot journal found on the way
// in is put back first. Nested changes join the outer one.
class Change {
 public:
  explicit Change(brf_access* a);
  ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  bool held() const { return held_; }
  // Ends the change: kept when ok, else put back as it was. Returns status,
  // or 4 when the change could not be kept (it is then put back).
  uint16_t end(uint16_t status, bool ok);
  uint16_t end(uint16_t status) { return end(status, status == kBrfOk); }

 private:
  brf_access* a_;
  bool held_ = false;
  bool ended_ = false;
  bool index_locked_ = false;
  bool outer_ = false;  // the index access's in_change before this change
};

// The index file's lock for a read through an index, with a hot journal
// put back first (its writer is gone: a live one would hold the lock).
class IndexReadLock {
 public:
  explicit IndexReadLock(brf_access* a);
  ~IndexReadLock();
  IndexReadLock(const IndexReadLock&) = delete;
  IndexReadLock& operator=(const IndexReadLock&) = delete;
  bool held() const { return held_; }

 private:
  brf_access* a_;
  bool held_;
};

// --- space (record_file_space.cpp) ---

// New space for a record of length bytes: a deleted record of that length
// (with reuse) or the end of the file. The record header is written with
// flags 2 (not yet live), except in a bare file. header_held: the caller
// has read the file header under the lock and writes it itself. With data
// (length bytes), a record appended at the end of the file is written with
// its data, header and trailer in one write, and *data_written says so; the
// caller writes the data of reused space itself.
uint16_t alloc_rec(brf_access* a, uint32_t length, RecordHead* head, int64_t* seek, bool reuse, bool header_held,
                   const uint8_t* data = nullptr, bool* data_written = nullptr);
// Frees the record at seek onto the free-record blocks.
uint16_t free_rec(brf_access* a, int64_t seek, bool header_held);

// --- keys (record_file_keys.cpp) ---

// Number of indexes of the file (0 without index file).
int index_count(const brf_file* f);
// A record buffer long enough for every key segment of the file's indexes:
// record itself, or a zero-padded copy when it is shorter.
class KeySource {
 public:
  KeySource(const brf_file* f, const uint8_t* record, uint32_t length);
  const uint8_t* bytes() const { return p_; }

 private:
  std::vector<uint8_t> copy_;
  const uint8_t* p_;
};
// Finds or adds (and fills) the index of keydef, leaving out the records
// whose key is null_key (empty: none).
uint16_t add_index_leaving_out(brf_access* access, bt_keydef* keydef, const std::vector<uint8_t>& null_key);
// Whether record's key for index equals that index's null key.
bool key_is_null(const brf_file* f, int index, const uint8_t* record);
// Whether the record (data, length bytes) has key in index.
bool record_has_key(const brf_file* f, int index, const uint8_t* data, uint32_t length, const uint8_t* key);
// Inserts the record's keys into every index; on failure the keys inserted
// are removed again.
uint16_t add_keys(brf_access* a, const uint8_t* record, uint32_t seek);
// Removes the record's keys from every index; on failure the keys removed
// are put back.
uint16_t del_keys(brf_access* a, const uint8_t* record, uint32_t seek);
// Brings every index from old (at old_seek) to new (at new_seek); on
// failure every index handled is put back.
uint16_t upd_keys(brf_access* a, const uint8_t* old_record, const uint8_t* new_record, uint32_t old_seek,
                  uint32_t new_seek);

// --- reads (record_file_read.cpp) ---

// Reads the record at seek (header, data, trailer) into buffer; sets the
// access's record numbers. Locks it first when the access asks. With key,
// a record that does not have that key in the index of the access's
// position answers 16, as a deleted one does.
uint16_t read_record_at(brf_access* a, int64_t seek, uint8_t* buffer, uint32_t size, uint32_t* length,
                        const uint8_t* key = nullptr);

// Walks the records of a file with record headers from seek 512 up to end,
// calling visit(seek, head, data) for each, data being L bytes. 0 at the
// end; 17 (reported) at a record that cannot be read; visit's non-zero
// status stops the walk and is returned.
template <typename Visit>
uint16_t walk_records(const brf_file* f, int64_t end, bool with_data, Visit visit);

}  // namespace vorn::recfile

#include "files/record_file/record_file_walk.h"
