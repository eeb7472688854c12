// Record files: the records of one physical file in its data file "%s.dat"
// (layout: record_file_format.h), indexed for keyed files in the index file
// "%s.key" (files/btree/btree.h).
//
// This layer assigns record numbers and seeks, reuses the space of deleted
// records by exact length, keeps every index in step with each add, rewrite
// and delete (putting back what it changed when an index refuses), locks
// records through the one-byte locks of files/descriptors/record_locks.h,
// serves a whole file from memory for one sequential pass (preload), and
// upgrades data files of the two older formats. The native driver is its
// caller inside the engine; the flat-file utilities and the analyser use it
// directly.
//
// Every operation answers a record-file status (BrfStatus) and leaves it in
// the access. Several running copies share the files: adds and deletes (and
// a rewrite that moves its record) hold the data file's whole-file lock and
// read the header again under it. Every change is one atomic step of the
// rollback journal (rollback_journal.h) and holds the index file's lock from
// its first write to its end; reads through an index find the key and read
// its record under that lock, so they never see a change half done, and a
// hold that must be waited for is checked again once granted (the record
// must still carry the key that named it). Reads in file order take no lock.
// A damaged record answers 17 and leaves a system-error line naming the
// file and the seek.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "files/btree/btree.h"
#include "files/record_file/record_batch.h"
#include "files/record_file/record_file_format.h"

namespace vorn {

struct RollbackJournal;

// Statuses of the record and index layers (the index layer's share is
// BtStatus, with the same numbers). The native driver maps them onto
// file-manager statuses.
// (Plain constants, so that they mix with the uint16_t statuses returned.)
constexpr uint16_t kBrfOk = 0;
constexpr uint16_t kBrfNotInUse = 1;       // the index access is not in use
constexpr uint16_t kBrfExists = 2;         // exclusive create: the file exists already
constexpr uint16_t kBrfNoFile = 3;         // open: no such file; create: the data file was created
constexpr uint16_t kBrfWriteFailed = 4;
constexpr uint16_t kBrfDenied = 5;         // open: access denied; index: a short read
constexpr uint16_t kBrfSeekFailed = 6;
constexpr uint16_t kBrfUnavailable = 7;    // open: resource temporarily unavailable
constexpr uint16_t kBrfEnd = 8;            // no further record or key
constexpr uint16_t kBrfNotFound = 9;
constexpr uint16_t kBrfDuplicate = 10;
constexpr uint16_t kBrfNoMemory = 11;
constexpr uint16_t kBrfBadIndex = 12;      // damaged index page, or an index in the wrong format
constexpr uint16_t kBrfWrongFormat = 12;   // open: the data file's record length is not the caller's
constexpr uint16_t kBrfHoldsLock = 15;     // this access already holds a record lock
constexpr uint16_t kBrfDeleted = 16;       // the record is deleted (or not a live record)
constexpr uint16_t kBrfDamaged = 17;       // damaged record: short read, zero length, bad trailer
constexpr uint16_t kBrfNewIndex = 18;      // the key definition was added as a new index
constexpr uint16_t kBrfNoIndex = 19;
constexpr uint16_t kBrfLockFailed = 20;
constexpr uint16_t kBrfNoSpace = 22;
constexpr uint16_t kBrfTooManyFiles = 23;
constexpr uint16_t kBrfOpenError = 24;

// brf_open flags.
constexpr int kBrfCreate = 4;      // create the files when missing
constexpr int kBrfNoIndexFile = 16;  // no index file
constexpr int kBrfExclusive = 32;  // create new files only (exclusive open); 2 when one exists
// Files created get mode 0640 instead of 0666 (both less the umask): the
// system files of "0SA", which hold the users and their passwords.
constexpr int kBrfPrivate = 64;
// Both files opened only for reading: a root its user may read but not write.
// Locks taken are shared; a change a dead writer left cannot be put back and
// fails the open.
constexpr int kBrfReadOnly = 128;
// The opener means to read (though it may still write, as a format check's
// upgrade does): the change page (change_page.h) is not opened. Its queue
// and published sizes pay for themselves in a file changed often; an open
// that reads a few design records pays more for the page (an open, four
// locks, a mapping: eight system calls) than it saves. Without the page the
// byte locks decide alone and sizes are asked of the files, as for a copy
// on a filesystem that cannot share the page.
constexpr int kBrfReads = 256;

// brf_access flags.
constexpr uint32_t kBrfLockNext = 2;  // lock the record on the next read
constexpr uint32_t kBrfLocked = 4;    // a record is locked (at locked_seek)
constexpr uint32_t kBrfWait = 8;      // wait for record locks

// Search operations of brf_read_key.
constexpr int kBrfOpEqual = 0;
constexpr int kBrfOpGreater = 4;
constexpr int kBrfOpGreaterEqual = 6;

// The header fields kept in memory.
struct brf_header {
  uint16_t flags = 0;
  uint16_t version = 0;
  uint32_t record_length = 0;
  uint32_t free_list = 0;
  uint32_t end_of_file = 0;
};

// One open data file.
struct brf_file {
  uint32_t access_count = 0;
  int slot = -1;               // descriptor-cache slot of the data file
  bool bare = false;           // fixed-length without index: no header, no record headers
  bool read_only = false;      // opened with kBrfReadOnly
  uint32_t record_length = 0;  // 0: variable-length
  brf_header header;
  bt_file* index = nullptr;    // absent for a file without index
  RollbackJournal* journal = nullptr;  // "%s.jnl" (rollback_journal.h)
  // Per index: the key of the file's null record, when that index leaves
  // such records out (empty: the index holds every record).
  std::vector<uint8_t> null_keys[keyfile::kMaxIndexes];
  // Bytes a shorter rewrite of a variable-length record is padded with (the
  // file's record image; empty: zeros). The native driver sets it.
  std::vector<uint8_t> pad_image;
  // A rewrite's copy of the record it replaces (its old keys, or the data a
  // moved record leaves), kept from one rewrite to the next: a batch
  // rewrites every record of a file, and each took and freed its own.
  std::vector<uint8_t> replaced;
  char path[256] = {};         // without ".dat", for reports
  // Set while a read runs without the index file's lock (record_file_read.cpp):
  // what looks damaged then is not reported, the read is done again under it.
  // The repair's first look for damaged records sets it too: the salvage
  // that follows reads them again and reports them.
  bool reading_unlocked = false;
};

// One stream's access to a data file.
struct brf_access {
  brf_file* file = nullptr;
  bt_access* index = nullptr;  // absent without index
  uint32_t flags = 0;          // kBrfLockNext, kBrfLocked, kBrfWait
  uint32_t status = 0;         // the last BrfStatus
  uint32_t caller = 0;
  int32_t cur_recno = -1;      // current record number, -1 none
  int32_t last_recno = -1;     // record last read or written
  int64_t last_seek = -1;      // its seek
  int64_t locked_seek = -1;    // seek of the locked record, -1 none
  // The age of the record space when the lock was taken: a space freed and
  // handed out again has another age, so a hold never passes to a newcomer.
  uint8_t locked_age = 0;
  uint8_t last_age = 0;        // the age of the record last read
  // In file order, after a damaged record: the seek the next read-next goes
  // on from (the next sound record, brf_next_sound_record); -1 none.
  int64_t resume_seek = -1;
  bool packed = false;         // key arguments are packed keys, not records
  // The journal's change number of this access's last read without lock
  // that stood (0: none, or it was put back). While the journal still shows
  // it no process has written either file since, so the index position and
  // page buffer that read left are current (brf_read_next's short step).
  uint64_t stood_number = 0;
  // Preload (a whole data file without index in memory for one pass).
  std::vector<uint8_t> preload;
  uint32_t preload_cursor = 0;
};

// An index access's position, saved around a read by record address.
struct brf_position {
  int32_t index = -1;
  int32_t pos_index = -1;
  uint8_t pos_state = 0;
  int64_t page = -1;
  int16_t slot = -1;
  int64_t record = -1;
  uint8_t key[256] = {};
};

// Reads VORN_PRELOAD_MAX and starts the index layer.
void brf_init();

// Opens (kBrfCreate: creating when missing) the data file path + ".dat" and,
// unless kBrfNoIndexFile, its index file path + ".key". record_length is 0
// for variable-length records; with kBrfNoIndexFile and a record length the
// file is a bare array. Status 0, or 3 when the data file was created; null
// with 3, 5, 7, 22, 23, 24 or 11 (and 2 with kBrfExclusive) on failure, 17
// for a damaged header, and 12 when the header's record length is not the
// one given (a record length of 0 opens a file of any length).
[[nodiscard]] brf_file* brf_open(uint16_t* status, const char* path, int flags, uint32_t record_length);
// brf_open for a caller that only reads: when opening for writing too is
// refused (the user may read the files but not write them), both files are
// opened only for reading.
[[nodiscard]] brf_file* brf_open_to_read(uint16_t* status, const char* path, int flags, uint32_t record_length);

// Creates a new pair of files under a numbered name: path (a NUL-terminated
// buffer of path_size bytes) ends with the number, which rises (ss_next_seq)
// until a name is found whose files no one has, each claimed exclusively so
// that two processes never share one. path is left naming the files made.
[[nodiscard]] brf_file* brf_create_numbered(uint16_t* status, char* path, size_t path_size, int flags,
                              uint32_t record_length);

// Closes the file when no access remains (false otherwise).
[[nodiscard]] bool brf_close(brf_file* file);

[[nodiscard]] brf_access* brfaccess(uint16_t* status, brf_file* file, uint32_t caller_word);
void brf_free_access(brf_access* access);

// The header block: read again (17 and a new header with version 65535 when
// the file holds none), written, or made new for a record length.
uint16_t brf_read_hdr(brf_file* file);
uint16_t brf_write_hdr(brf_file* file);
void brf_init_hdr(brf_header* header, uint32_t record_length);

// Reads the record at the current position (the selected index's current
// key, else the current record number) into buffer of size bytes; *length
// gets the bytes copied. A record another process holds is still read, with
// 20.
[[nodiscard]] uint16_t brf_read(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length);
[[nodiscard]] uint16_t brf_read_first(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length);
// The next record in key order, or in file order without index (deleted
// records, free-record blocks and half-added records skipped); 8 at the end.
// A damaged record answers 17 (reported) and the next call goes on past it.
[[nodiscard]] uint16_t brf_read_next(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length);
uint16_t brf_read_key(brf_access* access, int op, const uint8_t* key, int key_length, uint8_t* buffer,
                      uint32_t size, uint32_t* length);

// Reads the record this access holds (its lock) again: 16 when the space
// no longer holds the record the lock was taken for (deleted, or freed and
// handed out again).
uint16_t brf_read_held(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length);

// Adds a record (a fixed-length file takes its record length of bytes).
[[nodiscard]] uint16_t brf_add(brf_access* access, const uint8_t* record, uint32_t length);
// Adds the records in their order. Into a file that holds none yet, as one
// change and in bulk (each index filled from its keys in order): all or
// nothing. A file with records takes them one by one, as brf_add does,
// and keeps those added before a failure. *failed is the place of the
// record that was refused (a duplicate key, a bad length), SIZE_MAX when
// the failure was no record's own.
[[nodiscard]] uint16_t brf_add_all(brf_access* access, const RecordBatch& records, size_t* failed);
// Writes the record last read over it. A variable-length record that became
// shorter is padded to its stored length with the file's pad image; one that
// became longer moves to new space under the file lock, its keys following
// it, and the access's current record then names it.
[[nodiscard]] uint16_t brf_rewrite(brf_access* access, const uint8_t* record, uint32_t length);
// Deletes the locked record (record: its image, for the keys). When an index
// refuses to give up a key, the keys already removed are put back and the
// index's status is returned.
[[nodiscard]] uint16_t brf_delete(brf_access* access, const uint8_t* record);

// Past damage met at seek: the seek of the first sound record after it (its
// header holds together, its trailer repeats its length, and another such
// record or the end of the records follows it), or the end-of-file seek
// when none is left. A read in file order that meets a damaged record
// answers 17 and goes on from there at its next read-next.
int64_t brf_next_sound_record(const brf_file* file, int64_t seek);

// Selects the index used by reads (-1: reads go by record number).
uint16_t brf_slct_key(brf_access* access, int index);
// Hands each entry of an index, in key order, to visit: its key (the
// index's key length) and its record's number, with no record read. The
// walk holds the index file's lock throughout, so it sees no change half
// done and none during it; a non-zero answer of visit ends it with that
// status. The access's selected index and position are as before. 19 for
// a file whose record numbers are not told by their place (variable-length
// records, a file without index) or an index it does not define.
using IndexEntryVisit = std::function<uint16_t(const uint8_t* key, int key_length, uint32_t recno)>;
uint16_t brf_walk_index(brf_access* access, int index, const IndexEntryVisit& visit);
// The same walk handing out the entries a run at a time (the rest of a
// leaf, or one entry), for a visitor whose work an entry is a few
// instructions: entry i's key at keys + i * key_stride, its record's number
// recnos[i]. The keys lie in the access's page buffer: valid during the
// visit only, and the visit must not use the access. A non-zero answer ends
// the walk, wherever in the run the visitor stopped.
struct IndexEntries {
  const uint8_t* keys = nullptr;
  int key_stride = 0;
  int key_length = 0;
  const uint32_t* recnos = nullptr;
  int count = 0;
};
using IndexEntriesVisit = std::function<uint16_t(const IndexEntries& entries)>;
uint16_t brf_walk_index_runs(brf_access* access, int index, const IndexEntriesVisit& visit);

// Finds the index of keydef or, with create, adds it and fills it from the
// records already in the file (18). With save, records whose key equals
// null_record's are left out of the index.
uint16_t brf_add_key(brf_access* access, bt_keydef* keydef, bool create, bool save, const uint8_t* null_record,
                     uint32_t null_length);
// Whether the record (length bytes) has index's null key, so that the
// index leaves it out (false when the index leaves no key out).
bool brf_key_is_null(const brf_file* file, int index, const uint8_t* record, uint32_t length);

uint16_t brf_lock_rec(brf_access* access, int64_t seek);
void brf_unlock_rec(brf_access* access);
void brf_save_pos(const bt_access* index, brf_position* saved);
void brf_restore_pos(bt_access* index, const brf_position& saved);

// Repairs a file whose index or records a failure left behind (one change):
// records whose add never completed are freed (*freed counts them), and
// every index is made again from the live records, with the same
// definitions and numbers. 0, or 10 when records share a key of an index
// that allows none (such a record stays out of that index); 12, with
// nothing changed, when the index definitions cannot be read from the index
// file (bt_stored_definitions) and known gives none. With known, the
// indexes are made with those definitions instead of the stored ones (a
// file whose description the engine holds itself). Run it while no
// other process has the file open: their buffered pages would not know.
uint16_t brf_repair(brf_access* access, uint32_t* freed, const std::vector<bt_keydef>* known = nullptr);

// The seeks of the free-record blocks, following the chain from the header.
// False, with *broken the seek where the chain breaks, when a block lies
// outside the records, cannot be read, or comes round again.
bool brf_free_blocks(const brf_file* file, std::set<int64_t>* blocks, int64_t* broken);

// Gives an index file that holds no valid header (a new one, or one whose
// header was lost) a header without indexes, as a change; 0 when it has a
// valid header by now. A file open only for reading is only read again.
uint16_t brf_renew_index_header(brf_access* access);

// The lock every change of the file holds from its first write to its end
// (waiting; nested holds count): the index file's whole-file lock for a
// keyed file (which reads through an index take too), the journal's for a
// file without index. Who holds it, and finds the journal hot, knows that
// the journal's writer is gone.
bool brf_writer_lock(const brf_file* file, bool lock);

// The journal's change number when no change of the file is under way
// (rollback_journal.h, journal_quiet_number): two equal numbers prove that
// no change was committed between them. False when the journal cannot
// tell (none, or not mapped): the caller then proves nothing by it.
bool brf_quiet_change_number(const brf_file* file, uint64_t* number);

// Upgrades a version 0 or 1 file, or writes the first header of a new one.
[[nodiscard]] uint16_t brf_convert(brf_access* access);

// Record numbers and seeks.
uint16_t brf_next_recno(brf_access* access, uint32_t* recno);
uint16_t brf_rec_seek(brf_access* access, int32_t recno, int64_t* seek);

// Preload: the whole data file (without index) into memory when it is no
// larger than VORN_PRELOAD_MAX; reads are then served from it.
void brf_preload(brf_access* access);
uint16_t brf_read_cached(brf_access* access, uint8_t* buffer, uint32_t size, uint32_t* length);

// The file's pad image for shorter rewrites (see brf_file::pad_image).
void brf_set_pad_image(brf_file* file, const uint8_t* image, uint32_t length);

}  // namespace vorn
