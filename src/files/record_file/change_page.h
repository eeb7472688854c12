// The change page "%s.lck": one page beside a data file, shared through a
// mapping by every running copy that writes the file, so that what they
// must agree on between two changes costs no system call.
//
//   - The queue for the writer lock: a robust process-shared mutex
//     (platform/shared_mutex.h) taken before the writer lock's byte lock
//     and given up after it. The byte lock (files/descriptors/record_locks.h)
//     stays the lock that decides: copies that cannot share the page (one open
//     only for reading, one on a network filesystem, one that found the page
//     made by another C library) take the byte lock alone, and a dead writer's
//     change is found by whoever holds the byte lock next, as before. The
//     queue only keeps the copies that share the page from waiting for the
//     byte lock in the kernel, where every release wakes every waiter.
//   - The sizes the last change left: the writer that commits a change
//     writes the sizes of the data file, the index file and the journal it
//     knows exactly, with the change number of the commit, before the
//     commit. A copy that finds the journal's number moved since it last
//     looked takes the sizes from here when they carry that number, instead
//     of asking each file with fstat; any other number (a recovery, a copy
//     without the page) means ask.
//
// Layout (little-endian; the rest of the page is zeros):
//
//   offset width  field
//        0 8      "VORNLCK1", written last when the page is made
//        8 u32    the mutex's size in bytes in the layout of the copy that
//                 made it (kSharedMutexBytes); a copy with another layout
//                 does not use the page
//       12 u32    zero
//       16 u64    the change number the sizes belong to; 0: none, or being
//                 written (a reader that loads another number after the
//                 sizes than before them discards them)
//       24 u64    the data file's size
//       32 u64    the index file's size (0 without an index)
//       40 u64    the journal's size
//       64 ...    the mutex
//
// Locks of the page file's bytes (open-file-description locks, as every
// lock of the engine): byte 0 while a copy makes or checks the page; byte 1
// shared by every copy that has the page open, for as long as it does.
// The page is sound when it is of this layout and its mutex's bytes are
// such as this C library makes and leaves them (shared_mutex_sound): a
// damaged or crafted page's mutex is never handed to the library, which
// trusts those bytes. A copy that finds byte 1 free of others is alone: it
// makes a page that is not sound afresh and gives a sound page a fresh
// mutex unless it is free (one held by a copy of before the machine went
// down is not taken over); the others use the page as made when it is
// sound, and go without it when not (they cannot tell a damaged mutex from
// one a live copy holds, so only a copy alone remakes the page).
// The file is never cut, so a mapping stays valid for as long as it is held.
#pragma once

#include <cstdint>

namespace vorn {

struct ChangePage;

// The sizes a change left, in the order of the layout.
struct ChangeSizes {
  uint64_t data = 0, index = 0, journal = 0;
};

// Opens (creating it with mode, less the umask) and maps the change page at
// path; it keeps a descriptor open for the presence lock. Null when it
// cannot be shared (a network filesystem, no descriptor or room, a page of
// another layout or a damaged one in use, VORN_CHANGE_PAGE=0): the caller
// goes on without.
ChangePage* change_page_open(const char* path, int mode);
void change_page_close(ChangePage* page);

// The queue's mutex, for the writer lock's slot (fd_set_lock_queue).
void* change_page_queue(ChangePage* page);

// With the writer lock held, before the commit numbered number: the sizes
// the files have when the change is committed.
void change_page_publish(ChangePage* page, uint64_t number, const ChangeSizes& sizes);

// The sizes written with number; false when the page holds others (or none).
bool change_page_sizes(const ChangePage* page, uint64_t number, ChangeSizes* sizes);

// Whether the change page at path says that its data file has an index
// file: the sizes of a change committed name one. The page is only read (no
// mapping, no lock), for a caller that has nothing but the file's name.
bool change_page_names_index(const char* path);

}  // namespace vorn
