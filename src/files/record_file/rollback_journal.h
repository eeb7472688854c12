// The rollback journal "%s.jnl": what makes every change of a native file
// atomic against a process that dies in the middle of it.
//
// A change of a data file and its index file (an add, a rewrite, a delete, a
// page split or merge, a new index) writes several places in both files. A
// process killed between two of those writes would leave the files torn:
// index entries to half-added records, pages both in the tree and on the
// free list, keys lost by a merge. So before any byte of either file is
// overwritten, its original image is written to the journal beside the data
// file; when the change is complete the journal's change number says so
// (the commit). A journal whose number says a change is under way when no
// writer holds the lock is hot: its writer died. The next process that
// takes the file's locks writes the original images back (newest first) and
// cuts both files to their sizes before the change; then the number is made
// even. A recovery interrupted in its turn is simply done again.
//
// Promise: everything that has reached the operating system. A change whose
// call returned is in the files; a change interrupted by a kill is either
// wholly there (the kill came after the commit) or wholly gone. Nothing here
// is forced to the disk: a power failure is not covered.
//
// The journal file is kept from change to change (cutting and growing it
// again each time cost the filesystem more than the writes). Its header
// carries the change number, which says whether a change is under way, and
// every entry carries the number of the change it belongs to, so that
// entries left from earlier changes are never taken for the current one.
//
// Layout (little-endian):
//
//   offset width  field
//        0 8      "VORNJNL2"
//        8 u64    change number: odd from the first write of a change to
//                 its end (left odd by a writer that died: the journal is
//                 hot), even between changes; one higher at each
//   then the entries of the change under way, from offset 16, each a 32-byte
//   head and its bytes:
//        0 u8     kind: 1 original image, 2 original file size
//        1 u8     file: 0 the data file, 1 the index file
//        2 u16    zero
//        4 u32    image: the number of bytes that follow; size: 0
//        8 u64    image: the offset the bytes came from; size: the file's
//                 size before the change
//       16 u64    the change number the entry belongs to
//       24 u64    check: entry_check() of the head's first 24 bytes and the
//                 image's bytes
//       32 ...    the image's bytes
//
// An entry is written whole before the write it guards begins. The entries
// of the change are those from offset 16 on that carry its number and a
// check that holds; the first that does not ends them (an entry of an
// earlier change, or one a kill cut short, whose write never began). A
// file's size entry comes before its first image entry; bytes at or beyond
// that size need no image (the cut removes them). The commit is the change
// number made even; the bytes after the header stay. A journal that grew
// past kJournalKept is cut back to its header at a commit. A new header's
// number is even, taken from the clock, and never 0 (see below).
//
// The change number is stored through a shared mapping of the journal's
// first page as one atomic store, so that readers in other processes can
// load it atomically: a read that found the number even, and the same after
// it, saw no change under way (journal_read_begin, journal_read_valid).
//
// The journals of the previous layout ("VORNJNL1": a 16-byte header, then
// 16-byte heads without number and check, hot while the file holds any
// bytes, cut to zero length at every commit) are still put back; the next
// writer then writes the header of this layout. A writer still running the
// previous layout writes its header (magic, then zeros) over this one; the
// readers without a lock check the magic along with the number.
//
// Locks: a writer holds the file's writer lock for the whole change (the
// index file's whole-file lock for a keyed file, the journal's own for a
// file without index; brf_writer_lock in record_file.h). Readers of keyed
// files take the index file's lock or check the change number around their
// read, so they never see a change half done; whoever holds the writer lock
// and finds the journal hot knows its writer is gone and recovers it.
// Every write to the guarded files other than a recovery's is made inside a
// change (asserted), so that the change number moves with every write a
// reader without a lock could see.
#pragma once

#include <cstdint>

namespace vorn {

struct RollbackJournal;

// Opens (creating it with mode, less the umask) the journal path, which
// guards the writes to data_slot and index_slot (-1: none). Null with the
// last system error set when the journal cannot be opened. read_only opens an
// existing journal only for reading (to see whether it is hot) and creates
// none: null with the last error no_such_file (ENOENT) when there is none, which such a caller may go on without;
// every call below takes that null as an empty journal. A writer also opens
// the change page page_path (change_page.h; null: none) when it can be
// shared: its queue goes in front of the writer lock, and the commits write
// the files' sizes to it.
RollbackJournal* journal_open(const char* path, int mode, int data_slot, int index_slot, bool read_only = false,
                              const char* page_path = nullptr);
void journal_close(RollbackJournal* journal);

// The journal's own lock (waiting); true when held. Nested holds count.
bool journal_lock(RollbackJournal* journal, bool lock);

// True when the journal holds entries of a change that is not this
// process's own change under way.
bool journal_is_hot(const RollbackJournal* journal);

// True when the journal has this layout's header and its number shows no
// change under way (false without a journal). Read without any lock: a
// journal that a dead writer left hot keeps its odd number until someone
// holding the writer lock puts it back, so a settled journal needs neither
// a recovery nor a header, whatever live writers do next.
bool journal_settled(const RollbackJournal* journal);

// Writes a hot journal's images back, cuts the files, and empties it. The
// caller holds the lock that excludes writers. False (reported) when the
// files could not be restored; the journal then stays hot.
bool journal_roll_back(RollbackJournal* journal);

// A change begins (nested begins count); the writes to the guarded files
// are journaled until the outermost change ends. commit false puts back
// what the change wrote (a change that failed half way). False when the
// change could not be committed or the images written back; a journal that
// could not be cut back after a commit is only reported.
void journal_begin(RollbackJournal* journal);
bool journal_end(RollbackJournal* journal, bool commit);

// Whether a change of this journal is under way in this process.
bool journal_in_change(const RollbackJournal* journal);

// Within a change: the change will write count bytes at offset to slot's
// file. Their original bytes are journaled with the entries of the next
// write, in the same journal write, instead of in one of their own when
// that write comes. (Announcing a write that does not come costs only the
// bytes saved.)
void journal_will_write(RollbackJournal* journal, int slot, uint64_t offset, uint64_t count);

// With the writer lock held and no change hot: a writer gives a journal
// without a header its header, and the journal is mapped for
// journal_read_begin when it is not yet.
void journal_prepare(RollbackJournal* journal);

// With a lock held that keeps writers out (and any hot change put back):
// when another process changed the files since this process last looked
// (the change number moved, or there is no journal to tell), the descriptor
// cache learns the sizes of data_slot and index_slot (-1: none) again
// before it serves reads from their mappings: from the change page when the
// change that moved the number wrote them there, else from the files
// (fd_forget_size). A cut of theirs would otherwise read as zeros where the
// file now ends.
void journal_learn_changes(RollbackJournal* journal, int data_slot, int index_slot);

// Reads without the writer lock: journal_read_begin gives the change number
// when no change is under way (false: a change is, the journal is hot, or
// the journal cannot tell, as without a journal or with a header of the
// previous layout; read under the lock instead); the files' sizes are learnt
// again as journal_learn_changes does. What was read after it stands when
// journal_read_valid finds the same number afterwards.
bool journal_read_begin(RollbackJournal* journal, uint64_t* number);
bool journal_read_valid(const RollbackJournal* journal, uint64_t number);

// The change number as it stands, when it says that no change is under way
// (neither in another process nor in this one) and the journal can tell;
// false otherwise. Only loaded: nothing is learnt, no system call is made.
// Two equal numbers prove that no change was committed in between.
bool journal_quiet_number(const RollbackJournal* journal, uint64_t* number);

// The same for a short read of a caller that already holds a number a read
// stood under: true when the journal shows number (no change under way in
// this process either), read(context) answers true, and the journal still
// shows number afterwards. Nothing is learnt; a number that moved answers
// false before read runs. The loads of the number and every read of a
// mapping that read makes run under one fault guard (mapped_guarded: read
// holds nothing to undo while it reads a mapping), so a step that reads a
// record in place costs one guard, not one a piece.
bool journal_read_unchanged(const RollbackJournal* journal, uint64_t number, bool (*read)(void* context),
                            void* context);
template <typename Read>
bool journal_read_unchanged(const RollbackJournal* journal, uint64_t number, Read& read) {
  return journal_read_unchanged(journal, number, [](void* context) { return (*static_cast<Read*>(context))(); },
                                &read);
}

// A read that met a change under way in another process watches the number
// for a few microseconds (a change holds it odd for about as long) rather
// than giving the processor away at once: true when no change is under way
// any more, false when one still is (or the journal cannot tell).
bool journal_wait_quiet(const RollbackJournal* journal);

// Journals that grow past this many bytes are cut back at the commit.
constexpr uint64_t kJournalKept = uint64_t{4} << 20;

}  // namespace vorn
