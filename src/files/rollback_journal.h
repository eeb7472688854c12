// The rollback journal "%s.jnl": what makes every change of a native file
// atomic against a process that dies in the middle of it.
//
// A change of a data file and its index file (an add, a rewrite, a delete, a
// page split or merge, a new index) writes several places in both files. A
// process killed between two of those writes would leave the files torn:
// index entries to half-added records, pages both in the tree and on the
// free list, keys lost by a merge. So before any byte of either file is
// overwritten, its original image is appended to the journal beside the data
// file; when the change is complete the journal is cut to zero length (the
// commit). A journal that holds entries when no change is under way is hot:
// its writer died. The next process that takes the file's locks writes the
// original images back (newest first) and cuts both files to their sizes
// before the change; then the journal is cut. A recovery interrupted in its
// turn is simply done again.
//
// Promise: everything that has reached the operating system. A change whose
// call returned is in the files; a change interrupted by a kill is either
// wholly there (the kill came after the commit) or wholly gone. Nothing here
// is forced to the disk: a power failure is not covered.
//
// Layout (little-endian), written only by appending:
//
//   offset width  field
//        0 8      "VORNJNL1"
//        8 8      zero
//   then entries, each a 16-byte head and its bytes:
//        0 u8     kind: 1 original image, 2 original file size
//        1 u8     file: 0 the data file, 1 the index file
//        2 u16    zero
//        4 u32    image: the number of bytes that follow; size: 0
//        8 u64    image: the offset the bytes came from; size: the file's
//                 size before the change
//       16 ...    the image's bytes
//
// An entry is written whole before the write it guards begins, so an entry
// cut short by the end of the journal was never followed by its write and is
// ignored with everything after it. A file's size entry comes before its
// first image entry; bytes at or beyond that size need no image (the cut
// removes them).
//
// Locks: a writer holds the file's writer lock for the whole change (the
// index file's whole-file lock for a keyed file, the journal's own for a
// file without index; brf_writer_lock in record_file.h). Readers of keyed
// files take the index file's lock, so they never see a change half done;
// whoever holds the writer lock and finds the journal hot knows its writer
// is gone and recovers it.
#pragma once

#include <cstdint>

namespace vorn {

struct RollbackJournal;

// Opens (creating it with mode, less the umask) the journal path, which
// guards the writes to data_slot and index_slot (-1: none). Null with errno
// set when the journal cannot be opened. read_only opens an existing journal
// only for reading (to see whether it is hot) and creates none: null with
// errno ENOENT when there is none, which such a caller may go on without;
// every call below takes that null as an empty journal.
RollbackJournal* journal_open(const char* path, int mode, int data_slot, int index_slot, bool read_only = false);
void journal_close(RollbackJournal* journal);

// The journal's own lock (waiting); true when held. Nested holds count.
bool journal_lock(RollbackJournal* journal, bool lock);

// True when the journal holds entries of a change that is not this
// process's own change under way.
bool journal_is_hot(const RollbackJournal* journal);

// Writes a hot journal's images back, cuts the files, and empties it. The
// caller holds the lock that excludes writers. False (reported) when the
// files could not be restored; the journal then stays hot.
bool journal_roll_back(RollbackJournal* journal);

// A change begins (nested begins count); the writes to the guarded files
// are journaled until the outermost change ends. commit false puts back
// what the change wrote (a change that failed half way). False when the
// journal could not be cut or the images written back.
void journal_begin(RollbackJournal* journal);
bool journal_end(RollbackJournal* journal, bool commit);

// Whether a change of this journal is under way in this process.
bool journal_in_change(const RollbackJournal* journal);

}  // namespace vorn
